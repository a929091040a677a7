// React views inside node views. A node view hands the editor's portal layer
// an element and a React node; the layer (EditorPortals, inside the editor's
// React tree) draws it there, so the view has the application's contexts.
import type { ReactNode } from "react";
import { createObservable } from "@/app/kit/observable";
import type { EditorRuntime } from "../runtime";
import { whenNearViewport } from "./nearViewport";

export interface PortalHandle {
  /** Replaces what the portal shows. */
  set(content: ReactNode): void;
  remove(): void;
}

let counter = 0;

/** Draws React content into `area` through the runtime's portal layer. */
export function openPortal(runtime: EditorRuntime, area: HTMLElement, content: ReactNode): PortalHandle {
  const value = createObservable<ReactNode>(content);
  const remove = runtime.portals.add(`p${(counter++).toString(36)}`, { area, content: value });
  return { set: (next) => value.set(next), remove };
}

/**
 * A portal opened only once `area` comes within 1200 px of what the scroll
 * container around `within` (the editor) shows;
 * until then `set` only remembers the latest content.
 */
export function lazyPortal(
  runtime: EditorRuntime,
  area: HTMLElement,
  content: () => ReactNode,
  within: Element | null = null,
): PortalHandle & { refresh(): void } {
  let handle: PortalHandle | null = null;
  let removed = false;
  const cancel = whenNearViewport(area, () => {
    if (!removed) handle = openPortal(runtime, area, content());
  }, within);
  return {
    set(next) {
      handle?.set(next);
    },
    refresh() {
      handle?.set(content());
    },
    remove() {
      removed = true;
      cancel();
      handle?.remove();
      handle = null;
    },
  };
}
