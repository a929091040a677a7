// The runtime shared by a canvas view's parts: document, element store, interaction state, camera, undo.
import { createContext, useContext, useSyncExternalStore, type ReactNode } from "react";
import type * as Y from "yjs";
import type { HostCallbacks } from "@/editor";
import type { CanvasObserver } from "./observer";
import type { CanvasStore } from "./store";
import type { Camera, CameraController } from "./camera";
import type { CanvasUndoManager } from "../undo";
import type { LiveEditorBudget } from "./live-budget";

/** A button on a notice. */
export interface NoticeAction {
  label: string;
  run(): void;
}

export interface CanvasRuntime {
  doc: Y.Doc;
  pageId: string;
  pageTitle: string;
  readOnly: boolean;
  userId: string;
  observer: CanvasObserver;
  store: CanvasStore;
  undo: CanvasUndoManager | null;
  controller: CameraController;
  /** Which notes carry live editors; absent where nothing is edited (previews and exports). */
  budget?: LiveEditorBudget;
  camera(): Camera;
  /** Called after each camera write (absent where the camera never moves). */
  subscribeCamera?: (listener: () => void) => () => void;
  viewportSize(): { w: number; h: number };
  host(): HTMLElement | null;
  notify(text: string, action?: NoticeAction): void;
  /** Shows a block of this page in page mode; absent where the view cannot switch. */
  showBlockInPage?: (blockId: string) => void;
  editorProps: HostCallbacks;
  /** The page note's heading, from the page's screen; a plain title when absent. */
  pageHeading?: (editing: boolean) => ReactNode;
  /** Starts editing an element at a screen point (selects it); nothing on a read-only canvas. */
  edit(id: string, at?: { x: number; y: number }): void;
  stopEditing(): void;
}

export const CanvasContext = createContext<CanvasRuntime | null>(null);

const still = () => () => {};

/** The camera, following its writes (for chrome placed on screen: the zoom controls, the style bar). */
export function useCamera(rt: CanvasRuntime): Camera {
  return useSyncExternalStore(rt.subscribeCamera ?? still, rt.camera);
}

/** The observer's change count, following every change of the canvas (for parts drawn from many elements). */
export function useCanvasChanges(rt: CanvasRuntime): number {
  return useSyncExternalStore(rt.observer.subscribe, () => rt.observer.version);
}

export function useCanvas(): CanvasRuntime {
  const rt = useContext(CanvasContext);
  if (!rt) throw new Error("useCanvas must be used inside a CanvasView");
  return rt;
}
