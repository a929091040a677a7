// The canvas view: the focusable host with its grid, world and overlay layers, input routing and panels.
import { FILE_DROP_TARGET_ATTR } from "@/platform/types";
import { useCompositedLayers } from "@/platform/compositing";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import type * as Y from "yjs";
import type { HostCallbacks } from "@/editor";
import type { EditorPresence } from "@/editor/hostCallbacks";
import { ensurePageNote } from "../writes/insert";
import { seedEmptyPage } from "@/content/blocks/pageContent";
import { growRect, rectsIntersect } from "../geometry";
import { surfaceOf } from "../parse";
import { createCanvasUndoManager, createCanvasUndoManagerInSteps, type CanvasUndoManager } from "../undo";
import { afterNextFrame } from "@/platform/idle";
import { runInSlices } from "@/platform/slices";
import { PAGE_NOTE_ID, type Rect } from "../types";
import { CameraController, pinchCamera, readCameraMemory, sameCamera, worldViewport, writeCameraMemory, zoomAround, type Camera } from "./camera";
import { CanvasObserver } from "./observer";
import { CanvasStore } from "./store";
import { CanvasContext, useCanvas, useCanvasChanges, type CanvasRuntime, type NoticeAction } from "./runtime";
import { CanvasInput, type PointerInfo } from "./interaction";
import { canvasKeyAction, isMac } from "./keys";
import { allBounds, runCanvasAction } from "./actions";
import { MountedElementView } from "./mounted-element";
import { heldMountStep, MOUNT_PER_FRAME, mountStep, nextMountLimit } from "./mount-batch";
import { CAMERA_REST_MS, LiveEditorBudget, type EditorRequest } from "./live-budget";
import { CanvasOverlay } from "./overlay";
import { DragLines } from "./drag-lines";
import { publishCanvasPresence } from "./presence";
import { flashCanvasElement } from "./focus-flash";
import { cancelCanvasExport } from "./export-image";
import { RemoteCanvasPresence } from "./presence-overlay";
import { ImageUploadBadges } from "./image-view";
import { CanvasToolbar, ZoomControls } from "./toolbar";
import { installCanvasClipboard } from "./clipboard-events";
import { insertCanvasFiles } from "./insert-files";
import { StyleBar } from "./style-bar";
import { elementLabel } from "./labels";
import { CanvasContextMenu } from "./context-menu";
import { FrameShownInPage } from "./frame-block";
import { hitTestCanvas } from "../hit";
import { canvasFrameList } from "../frame-list";

/** The desktop shell's announcement of files dropped from another program. */
export const NATIVE_FILE_DROP = "norvane-native-file-drop";

export interface CanvasViewProps {
  doc: Y.Doc;
  pageId: string;
  pageTitle: string;
  readOnly: boolean;
  userId: string;
  /** Local storage key of the camera memory; none keeps no memory. */
  cameraKey: string | null;
  editorProps: HostCallbacks;
  notify(text: string, action?: NoticeAction): void;
  /** Switches the page to page mode at a block. */
  onShowBlock?: (blockId: string) => void;
  /** An element to show and select first. */
  focusElementId?: string | null;
  /** A block of the focused note to flash. */
  focusBlockId?: string | null;
  /** A database row's page: an empty body gets one empty paragraph on open (outside the undo history). */
  seedWhenOpen?: boolean;
  /** The page note's heading (the page title's editor while the note is edited). */
  pageHeading?: (editing: boolean) => React.ReactNode;
  /** The page's presence: this view publishes its pointer and selection and shows other people's. */
  presence?: EditorPresence | null;
  /** Drawn in the camera layer, over the elements, in canvas coordinates. */
  sceneOverlay?: (boundsOf: (id: string) => Rect | undefined) => React.ReactNode;
}

const AUTO_FIT_MS = 1500;
const LIVE_ZOOM = 0.35;
const CULL_MS = 100;
const GRID_STYLE: React.CSSProperties = {
  backgroundImage: "radial-gradient(circle, color-mix(in srgb, var(--foreground) 18%, transparent) 1px, transparent 1px)",
};


function isTypingTarget(t: EventTarget | null): boolean {
  if (!(t instanceof HTMLElement)) return false;
  return t.isContentEditable || t.tagName === "INPUT" || t.tagName === "TEXTAREA" || t.tagName === "SELECT";
}

function leftAlone(t: EventTarget | null): boolean {
  return t instanceof Element && !!t.closest("[data-canvas-chrome], [data-editing], [data-canvas-textfield]");
}

function pointerInfo(e: PointerEvent): PointerInfo {
  const samples = typeof e.getCoalescedEvents === "function" ? e.getCoalescedEvents().map((s) => ({ clientX: s.clientX, clientY: s.clientY, pressure: s.pressure })) : undefined;
  return {
    clientX: e.clientX,
    clientY: e.clientY,
    button: e.button,
    pointerId: e.pointerId,
    pointerType: e.pointerType || "mouse",
    pressure: e.pressure,
    shiftKey: e.shiftKey,
    altKey: e.altKey,
    ctrlKey: e.ctrlKey,
    metaKey: e.metaKey,
    samples,
  };
}

/** Boards with more entries than this build their observer and undo scope in slices before they are shown. */
const SLICED_FROM = 400;
/** Entries taken into a big board's undo scope per step. */
const UNDO_SCOPE_STEP = 64;

interface Prepared {
  doc: Y.Doc;
  observer: CanvasObserver;
  /** Absent for a read-only view. */
  undo: CanvasUndoManager | null;
}

/**
 * The observer and undo manager of a big board, built in slices across frames from the frame after the
 * view is made ("pending" until then; the task that opened the page does none of it); null for a small
 * board, whose view builds them at once. Decided once per document.
 */
function usePrepared(doc: Y.Doc, readOnly: boolean): Prepared | null | "pending" {
  const big = useMemo(() => surfaceOf(doc).size > SLICED_FROM, [doc]);
  const [ready, setReady] = useState<Prepared | null>(null);
  // The access when the view opened decides whether an undo manager is prepared (the runtime copes with a change).
  const readOnlyAtOpen = useRef(readOnly);
  useEffect(() => {
    if (!big) return;
    const readOnly = readOnlyAtOpen.current;
    let stopped = false;
    const cancelled = () => stopped;
    const cancelStart = afterNextFrame(() => {
      void (async () => {
        const observer = await CanvasObserver.open(doc, { cancelled });
        if (!observer) return;
        const undo = readOnly ? null : await runInSlices(createCanvasUndoManagerInSteps(doc, UNDO_SCOPE_STEP), { cancelled });
        if (stopped || (!readOnly && !undo)) {
          observer.destroy();
          undo?.destroy();
        } else setReady({ doc, observer, undo });
      })();
    });
    return () => {
      stopped = true;
      cancelStart();
    };
  }, [doc, big]);
  if (!big) return null;
  return ready?.doc === doc ? ready : "pending";
}

export function CanvasView(props: CanvasViewProps) {
  // Composited, the engine paints the view in tiles on its painting threads, so the repaint of a
  // pan, a zoom or a mounted batch leaves the page's thread free.
  useCompositedLayers();
  const prepared = usePrepared(props.doc, props.readOnly);
  if (prepared === "pending")
    return (
      <div className="relative min-h-0 flex-1 overflow-hidden bg-background" aria-busy="true" data-canvas-loading="">
        <div className="pointer-events-none absolute inset-0" style={{ ...GRID_STYLE, backgroundSize: "24px 24px" }} />
        <span role="status" className="sr-only">
          Loading canvas…
        </span>
      </div>
    );
  return <CanvasViewBody {...props} prepared={prepared} />;
}

function CanvasViewBody(props: CanvasViewProps & { prepared: Prepared | null }) {
  const { doc, readOnly } = props;
  // What was prepared serves the first runtime of the view only (a runtime destroys its observer and undo manager).
  const preparedFor = useRef<Prepared | null>(props.prepared);
  const hostRef = useRef<HTMLDivElement>(null);
  const worldRef = useRef<HTMLDivElement>(null);
  const overlayRef = useRef<HTMLDivElement>(null);
  const gridRef = useRef<HTMLDivElement>(null);
  const latest = useRef(props);
  latest.current = props;
  const camera = useRef<Camera>({ x: 0, y: 0, zoom: 1 });
  const size = useRef({ w: 0, h: 0 });
  const [cullTick, setCullTick] = useState(0);
  // When the camera last moved or wheel input last came (even where the zoom is at its limit): the
  // mounted set holds still until the camera has rested, then follows again.
  const movedAt = useRef(-Infinity);
  const restTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const markMoving = useCallback(() => {
    movedAt.current = performance.now();
    clearTimeout(restTimer.current);
    restTimer.current = setTimeout(() => setCullTick((n) => n + 1), CAMERA_REST_MS + 10);
  }, []);
  // Only the side of the live-editor zoom the camera is on reaches React; the zoom controls and the
  // style bar follow the camera through its listeners.
  const [zoomedOut, setZoomedOut] = useState(false);
  const [ready, setReady] = useState(false);
  const inputRef = useRef<CanvasInput | null>(null);
  const [menuAt, setMenuAt] = useState<{ x: number; y: number } | null>(null);

  const rt = useMemo<CanvasRuntime>(() => {
    if (!readOnly) ensurePageNote(doc, props.userId);
    if (!readOnly && props.seedWhenOpen) seedEmptyPage(doc);
    const prepared = preparedFor.current?.doc === doc ? preparedFor.current : null;
    preparedFor.current = null;
    const observer = prepared?.observer ?? new CanvasObserver(doc);
    const undo = readOnly ? null : (prepared?.undo ?? createCanvasUndoManager(doc));
    if (readOnly) prepared?.undo?.destroy();
    const store = new CanvasStore();
    let written: Camera | null = null;
    let persist: ReturnType<typeof setTimeout> | undefined;
    let cull: ReturnType<typeof setTimeout> | undefined;
    let frame = 0;
    const cameraListeners = new Set<() => void>();
    const write = () => {
      frame = 0;
      const c = camera.current;
      if (written && sameCamera(written, c)) return;
      // The first camera placed is no move.
      if (written) markMoving();
      written = { ...c };
      // The world layer is not marked for transform changes: on this engine the mark makes it a layer
      // of its own, which took 40-70 ms of the page's thread each time it was set (a pan's first frame,
      // a zoom crossing in) and repainted the whole view when it came off, while the painting threads
      // redraw the moved world within a frame.
      const t = `translate(${c.x}px, ${c.y}px) scale(${c.zoom})`;
      for (const layer of [worldRef.current, overlayRef.current]) if (layer) layer.style.transform = t;
      overlayRef.current?.style.setProperty("--canvas-inv-zoom", String(1 / c.zoom));
      const grid = gridRef.current;
      if (grid) {
        let cell = 24 * c.zoom;
        while (cell < 12) cell *= 2;
        grid.style.backgroundSize = `${cell}px ${cell}px`;
        grid.style.backgroundPosition = `${c.x}px ${c.y}px`;
      }
      budget.cameraMoved();
      setZoomedOut(c.zoom < LIVE_ZOOM);
      scheduleCull();
      const key = latest.current.cameraKey;
      if (key) {
        clearTimeout(persist);
        persist = setTimeout(() => writeCameraMemory(key, camera.current), 250);
      }
      for (const l of [...cameraListeners]) l();
    };
    // The visible set follows camera and element changes at most once per CULL_MS, after the first of them.
    const scheduleCull = () => {
      cull ??= setTimeout(() => {
        cull = undefined;
        setCullTick((n) => n + 1);
      }, CULL_MS);
    };
    observer.subscribe(scheduleCull);
    const put = (c: Camera) => {
      camera.current = c;
      if (!frame) frame = requestAnimationFrame(write);
    };
    // Notes draw this page's frame blocks as buttons that show the frame on the canvas.
    let noteProps: { from: HostCallbacks; to: HostCallbacks } | null = null;
    const noteCallbacks = (from: HostCallbacks): HostCallbacks => {
      if (noteProps?.from !== from)
        noteProps = {
          from,
          to: {
            ...from,
            canvasFrames: {
              pageId: props.pageId,
              list: () => canvasFrameList(doc),
              render: (p) => <FrameShownInPage block={p} hostPageId={props.pageId} fallback={from.canvasFrames} />,
            },
          },
        };
      return noteProps.to;
    };
    const controller = new CameraController(() => camera.current, put, () => size.current);
    const budget = new LiveEditorBudget();
    const runtime: CanvasRuntime = {
      doc,
      pageId: props.pageId,
      get pageTitle() {
        return latest.current.pageTitle;
      },
      readOnly,
      userId: props.userId,
      observer,
      store,
      undo,
      controller,
      budget,
      camera: () => camera.current,
      subscribeCamera(listener) {
        cameraListeners.add(listener);
        return () => cameraListeners.delete(listener);
      },
      viewportSize: () => size.current,
      host: () => hostRef.current,
      notify: (t, action) => latest.current.notify(t, action),
      get showBlockInPage() {
        return latest.current.onShowBlock;
      },
      get pageHeading() {
        return latest.current.pageHeading;
      },
      get editorProps() {
        return noteCallbacks(latest.current.editorProps);
      },
      edit(id, at) {
        if (readOnly) return;
        store.set({ selection: [id], editingId: id, editPoint: at ?? null });
      },
      stopEditing() {
        const id = store.state.editingId;
        if (!id) return;
        store.set({ editingId: null, editPoint: null });
        inputRef.current?.editingEnded(id);
        hostRef.current?.focus({ preventScroll: true });
      },
    };
    (runtime as { destroy?: () => void }).destroy = () => {
      if (frame) cancelAnimationFrame(frame);
      clearTimeout(cull);
      clearTimeout(restTimer.current);
      cameraListeners.clear();
      if (persist) {
        clearTimeout(persist);
        const key = latest.current.cameraKey;
        if (key) writeCameraMemory(key, camera.current);
      }
      controller.destroy();
      budget.destroy();
      runtime.undo?.destroy();
      observer.destroy();
    };
    return runtime;
    // One runtime per document and access.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [doc, readOnly]);

  useEffect(() => () => (rt as { destroy?: () => void }).destroy?.(), [rt]);
  // An image export of this view ends when the view closes.
  const rtNow = useRef(rt);
  rtNow.current = rt;
  useEffect(() => () => cancelCanvasExport(rtNow.current), []);

  // The view itself follows only the id set and the drawing order: each mounted element follows its own
  // changes, and the parts drawn from many elements (overlays, style bar, status) follow every change.
  const idsVersion = useSyncExternalStore(rt.observer.subscribeIds, () => rt.observer.idsVersion);
  const orderVersion = useSyncExternalStore(rt.observer.subscribeOrder, () => rt.observer.orderVersion);
  const state = useSyncExternalStore(rt.store.subscribe, rt.store.getSnapshot);

  // An element being edited or selected that disappears leaves the selection and editing.
  useEffect(() => {
    const st = rt.store.state;
    if (st.editingId && !rt.observer.get(st.editingId)) rt.store.set({ editingId: null, editPoint: null });
    const kept = st.selection.filter((id) => rt.observer.get(id));
    if (kept.length !== st.selection.length) rt.store.select(kept);
  }, [rt, idsVersion]);

  // This view's pointer and selection for other people on the page.
  const awareness = props.presence?.awareness ?? null;
  useEffect(() => {
    const host = hostRef.current;
    if (!host || !awareness) return;
    return publishCanvasPresence(rt, awareness, host);
  }, [rt, awareness]);

  // The viewport size, and the first camera once there is one.
  useEffect(() => {
    const host = hostRef.current;
    if (!host) return;
    let placed = false;
    const place = () => {
      size.current = { w: host.clientWidth, h: host.clientHeight };
      if (placed || size.current.w === 0) return;
      placed = true;
      const focus = latest.current.focusElementId;
      const box = focus ? rt.observer.index.boundsOf(focus) : undefined;
      const memory = latest.current.cameraKey ? readCameraMemory(latest.current.cameraKey) : undefined;
      if (box) {
        rt.controller.fit(box, { maxZoom: 2, animate: false, padding: 48 });
        rt.store.select([focus!]);
        firstFocus.current = focus;
      } else if (memory) rt.controller.set(memory);
      else {
        rt.controller.fit(allBounds(rt), { animate: false });
        keepFitting();
      }
      setReady(true);
    };
    // A first fit of everything follows the page note while it settles its
    // height (about 1.5 s), until the user moves the camera or presses a key.
    let stopFitting = () => {};
    const keepFitting = () => {
      const until = Date.now() + AUTO_FIT_MS;
      let height = rt.observer.rectOf(PAGE_NOTE_ID)?.h;
      const off = rt.observer.subscribe(() => {
        if (Date.now() > until) return stopFitting();
        const h = rt.observer.rectOf(PAGE_NOTE_ID)?.h;
        if (h !== height) {
          height = h;
          rt.controller.fit(allBounds(rt), { animate: false });
        }
      });
      const timer = setTimeout(() => stopFitting(), AUTO_FIT_MS);
      const events = ["pointerdown", "wheel", "keydown"] as const;
      stopFitting = () => {
        off();
        clearTimeout(timer);
        for (const e of events) host.removeEventListener(e, stopFitting, true);
        stopFitting = () => {};
      };
      for (const e of events) host.addEventListener(e, stopFitting, true);
    };
    const ro = new ResizeObserver(() => {
      place();
      setCullTick((n) => n + 1);
    });
    ro.observe(host);
    place();
    return () => {
      ro.disconnect();
      stopFitting();
    };
  }, [rt]);

  // An element named by the address: shown, selected and flashed once drawn.
  const firstFocus = useRef<string | null | undefined>(null);
  useEffect(() => {
    const id = props.focusElementId;
    const host = hostRef.current;
    if (!ready || !id || !host) return;
    if (firstFocus.current !== id) {
      const box = rt.observer.index.boundsOf(id);
      if (box) {
        rt.controller.fit(box, { maxZoom: 1.5, padding: 96 });
        rt.store.select([id]);
      }
    }
    firstFocus.current = null;
    return flashCanvasElement(host, id, props.focusBlockId ?? null);
  }, [rt, ready, props.focusElementId, props.focusBlockId]);

  // Pointer, wheel and key input on the host.
  useEffect(() => {
    const host = hostRef.current;
    if (!host) return;
    const input = new CanvasInput(rt);
    inputRef.current = input;
    // Touches, for a two-finger pinch: a second touch cancels the tool and zooms.
    const touches = new Map<number, { x: number; y: number }>();
    let pinch: { camera: Camera; mid: { x: number; y: number }; distance: number } | null = null;
    const local = (e: { clientX: number; clientY: number }) => {
      const r = host.getBoundingClientRect();
      return { x: e.clientX - r.left, y: e.clientY - r.top };
    };
    const spread = () => {
      const [a, b] = [...touches.values()];
      return { mid: { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 }, distance: Math.hypot(a.x - b.x, a.y - b.y) };
    };
    const onTouchDown = (e: PointerEvent): boolean => {
      if (e.pointerType !== "touch") return false;
      touches.set(e.pointerId, local(e));
      if (touches.size !== 2) return pinch !== null;
      input.cancel();
      const s = spread();
      pinch = { camera: rt.camera(), mid: s.mid, distance: s.distance };
      return true;
    };
    const onTouchMove = (e: PointerEvent): boolean => {
      if (e.pointerType !== "touch" || !touches.has(e.pointerId)) return false;
      touches.set(e.pointerId, local(e));
      if (!pinch || touches.size < 2) return false;
      const s = spread();
      rt.controller.set(pinchCamera(pinch.camera, pinch.mid, pinch.distance, s.mid, s.distance));
      return true;
    };
    const onTouchUp = (e: PointerEvent) => {
      touches.delete(e.pointerId);
      if (touches.size < 2) pinch = null;
    };
    // Platforms with gesture events (trackpad pinches) zoom by their scale around the pointer.
    let gestureScale = 1;
    const onGestureStart = (e: Event) => {
      e.preventDefault();
      gestureScale = 1;
    };
    const onGestureChange = (e: Event) => {
      const g = e as Event & { scale?: number; clientX?: number; clientY?: number };
      if (typeof g.scale !== "number" || !(g.scale > 0)) return;
      e.preventDefault();
      rt.controller.set(zoomAround(rt.camera(), local({ clientX: g.clientX ?? 0, clientY: g.clientY ?? 0 }), g.scale / gestureScale));
      gestureScale = g.scale;
    };
    const onDown = (e: PointerEvent) => {
      if (leftAlone(e.target)) return;
      if (onTouchDown(e)) return e.preventDefault();
      e.preventDefault();
      window.getSelection()?.removeAllRanges();
      if (document.activeElement !== host && !(rt.store.state.editingId && host.contains(document.activeElement))) host.focus({ preventScroll: true });
      host.setPointerCapture?.(e.pointerId);
      input.down(pointerInfo(e));
    };
    const onMove = (e: PointerEvent) => {
      if (onTouchMove(e)) return;
      if (!input.active && leftAlone(e.target)) return;
      input.move(pointerInfo(e));
    };
    const onUp = (e: PointerEvent) => {
      onTouchUp(e);
      if (!input.active) return;
      input.up(pointerInfo(e));
    };
    const onCancel = (e: PointerEvent) => {
      onTouchUp(e);
      input.cancel();
    };
    const onWheel = (e: WheelEvent) => {
      if (leftAlone(e.target) && !(e.ctrlKey || e.metaKey)) return;
      const unit = e.deltaMode === 1 ? 16 : e.deltaMode === 2 ? 400 : 1;
      const dx = e.deltaX * unit;
      const dy = e.deltaY * unit;
      if (!(e.ctrlKey || e.metaKey) && scrollsInside(e.target, host, Math.abs(dy) >= Math.abs(dx) ? "y" : "x")) return;
      e.preventDefault();
      markMoving();
      const r = host.getBoundingClientRect();
      const at = { x: e.clientX - r.left, y: e.clientY - r.top };
      if (e.ctrlKey || e.metaKey) {
        const k = e.ctrlKey ? 0.01 : 0.0025;
        rt.controller.set(zoomAround(rt.camera(), at, Math.exp(-Math.max(-60, Math.min(60, dy)) * k)));
      } else if (e.shiftKey && dx === 0) rt.controller.panBy(-dy, 0);
      else rt.controller.panBy(-dx, -dy);
    };
    const onKeyDown = (e: KeyboardEvent) => {
      // Open menus take their own keys.
      if (e.target instanceof Element && e.target.closest("[role=menu]")) return;
      const typing = isTypingTarget(e.target);
      const canvasField = e.target instanceof Element && !!e.target.closest("[data-canvas-textfield]");
      if (e.key === " " && !typing && !(e.ctrlKey || e.metaKey) && !(e.target instanceof HTMLButtonElement)) {
        e.preventDefault();
        rt.store.set({ space: true });
        return;
      }
      const action = canvasKeyAction(e, { typing, canvasField, readOnly: rt.readOnly, mac: isMac() });
      if (!action) return;
      if (action.kind === "escape" && typing && !canvasField && rt.store.state.editingId) return;
      e.preventDefault();
      e.stopPropagation();
      runCanvasAction(rt, action, () => {
        if (!input.active) return false;
        input.cancel();
        return true;
      });
    };
    const onKeyUp = (e: KeyboardEvent) => {
      if (e.key === " ") rt.store.set({ space: false });
    };
    const onBlur = () => rt.store.set({ space: false });
    // The right-button menu; text fields, edited elements and panels keep the system menu.
    const onContextMenu = (e: MouseEvent) => {
      if (leftAlone(e.target) || isTypingTarget(e.target)) return;
      e.preventDefault();
      const p = input.world(e);
      const hit = hitTestCanvas(rt.observer.index, p, 4 / rt.camera().zoom);
      if (hit && !rt.store.state.selection.includes(hit.id)) rt.store.select([hit.id]);
      if (!hit && rt.store.state.selection.length === 0) return setMenuAt(null);
      const r = host.getBoundingClientRect();
      setMenuAt({ x: e.clientX - r.left, y: e.clientY - r.top });
    };
    host.addEventListener("contextmenu", onContextMenu);
    host.addEventListener("gesturestart", onGestureStart);
    host.addEventListener("gesturechange", onGestureChange);
    host.addEventListener("pointerdown", onDown);
    host.addEventListener("pointermove", onMove);
    host.addEventListener("pointerup", onUp);
    host.addEventListener("pointercancel", onCancel);
    host.addEventListener("lostpointercapture", onUp as never);
    host.addEventListener("wheel", onWheel, { passive: false });
    host.addEventListener("keydown", onKeyDown);
    host.addEventListener("keyup", onKeyUp);
    host.addEventListener("blur", onBlur);
    const placeFiles = (files: File[], at: { x: number; y: number }) => void insertCanvasFiles(rt, files, at);
    const uninstallClipboard = installCanvasClipboard(rt, host, () => input.lastWorld, placeFiles);
    // Files dropped by the page's drag and drop, or announced by the desktop shell.
    const dropPoint = (x: number, y: number) => input.world({ clientX: x, clientY: y });
    const onDragOver = (e: DragEvent) => {
      if (rt.readOnly || leftAlone(e.target) || !e.dataTransfer?.types.includes("Files")) return;
      e.preventDefault();
    };
    const onDrop = (e: DragEvent) => {
      if (rt.readOnly || leftAlone(e.target) || !e.dataTransfer?.files.length) return;
      e.preventDefault();
      placeFiles([...e.dataTransfer.files], dropPoint(e.clientX, e.clientY));
    };
    const onNativeDrop = (e: Event) => {
      const d = (e as CustomEvent<{ files: File[]; clientX: number; clientY: number }>).detail;
      if (rt.readOnly || leftAlone(e.target) || !d?.files?.length) return;
      e.preventDefault();
      placeFiles(d.files, dropPoint(d.clientX, d.clientY));
    };
    host.addEventListener("dragover", onDragOver);
    host.addEventListener("drop", onDrop);
    host.addEventListener(NATIVE_FILE_DROP, onNativeDrop);
    host.setAttribute(FILE_DROP_TARGET_ATTR, "");
    return () => {
      host.removeEventListener("pointerdown", onDown);
      host.removeEventListener("pointermove", onMove);
      host.removeEventListener("pointerup", onUp);
      host.removeEventListener("pointercancel", onCancel);
      host.removeEventListener("lostpointercapture", onUp as never);
      host.removeEventListener("wheel", onWheel);
      host.removeEventListener("keydown", onKeyDown);
      host.removeEventListener("keyup", onKeyUp);
      host.removeEventListener("blur", onBlur);
      host.removeEventListener("contextmenu", onContextMenu);
      host.removeEventListener("gesturestart", onGestureStart);
      host.removeEventListener("gesturechange", onGestureChange);
      uninstallClipboard();
      host.removeEventListener("dragover", onDragOver);
      host.removeEventListener("drop", onDrop);
      host.removeEventListener(NATIVE_FILE_DROP, onNativeDrop);
      input.destroy();
      inputRef.current = null;
    };
  }, [rt]);

  // The wanted set: the viewport grown by its size on every side, plus the selection and the edited element;
  // taken again at each cull tick (an element's change schedules one), not on every change: a drag changes
  // the document every frame.
  const wanted = useMemo(() => {
    void cullTick;
    const c = camera.current;
    const view = worldViewport(c, size.current);
    const grown = growRect(view, Math.max(view.w, view.h));
    const ids = new Set(rt.observer.index.query(grown));
    for (const id of state.selection) ids.add(id);
    if (state.editingId) ids.add(state.editingId);
    return [...ids].filter((id) => rt.observer.get(id)).sort();
  }, [rt, cullTick, state.selection, state.editingId]);

  // The mounted set follows the wanted set a batch per frame, nearest the centre first, boxes before
  // connectors, so a big board never holds a frame while it mounts; each batch is sized by how long the
  // frame with the one before took. The selection and the edited element mount at once. While the
  // camera moves the set holds still (the selection and the edited element still come in).
  const [mountState, setMountState] = useState<{ ids: readonly string[]; more: boolean }>({ ids: [], more: false });
  const mountedRef = useRef<readonly string[]>([]);
  const mountLimit = useRef(MOUNT_PER_FRAME);
  // When the last batch was handed to React: its render and commit size the next batch.
  const batchFrom = useRef<number | null>(null);
  const stepMount = useCallback(() => {
    const st = rt.store.state;
    const always = new Set(st.selection);
    if (st.editingId) always.add(st.editingId);
    const view = worldViewport(camera.current, size.current);
    const held = performance.now() - movedAt.current < CAMERA_REST_MS;
    const next = held
      ? heldMountStep(new Set(mountedRef.current), wantedRef.current, always, (id) => !!rt.observer.get(id))
      : mountStep(
          new Set(mountedRef.current),
          wantedRef.current,
          always,
          (id) => rt.observer.rectOf(id),
          { x: view.x + view.w / 2, y: view.y + view.h / 2 },
          mountLimit.current,
          (id) => rt.observer.get(id)?.type === "connector",
        );
    const prev = mountedRef.current;
    const same = prev.length === next.mounted.length && prev.every((id, i) => id === next.mounted[i]);
    if (!same) {
      mountedRef.current = next.mounted;
      batchFrom.current = performance.now();
    }
    setMountState((old) => (same && old.more === next.more ? old : { ids: mountedRef.current, more: next.more }));
  }, [rt]);
  const wantedRef = useRef(wanted);
  wantedRef.current = wanted;
  useLayoutEffect(() => stepMount(), [stepMount, wanted]);
  useLayoutEffect(() => {
    if (batchFrom.current === null) return;
    mountLimit.current = nextMountLimit(mountLimit.current, performance.now() - batchFrom.current);
    batchFrom.current = null;
  }, [mountState]);
  useEffect(() => {
    if (!mountState.more) return;
    const f = requestAnimationFrame(() => stepMount());
    return () => cancelAnimationFrame(f);
  }, [stepMount, mountState]);
  // The mounted ids still present: the same array while they stay the same, so a change that only moves
  // elements asks nothing of what depends on the set.
  const visibleRef = useRef<readonly string[]>([]);
  const visible = useMemo(() => {
    void idsVersion;
    const ids = mountState.ids.filter((id) => rt.observer.get(id));
    const prev = visibleRef.current;
    if (prev.length === ids.length && prev.every((id, i) => id === ids[i])) return prev;
    return (visibleRef.current = ids);
  }, [rt, mountState, idsVersion]);
  // Editors are built once the elements wanted now are all mounted.
  useEffect(() => rt.budget!.mounting(mountState.more), [rt, mountState.more]);

  // Live editors: every mounted note asks while zoomed in enough (the edited one always); the budget
  // grants them one at a time, nearest the centre first, once the camera rests.
  const [live, setLive] = useState<ReadonlySet<string>>(() => rt.budget!.live);
  useEffect(() => {
    rt.budget!.onChange(setLive);
    setLive(rt.budget!.live);
  }, [rt]);
  useEffect(() => {
    const c = camera.current;
    const view = worldViewport(c, size.current);
    const cx = view.x + view.w / 2;
    const cy = view.y + view.h / 2;
    const requests: EditorRequest[] = [];
    for (const id of visible) {
      const el = rt.observer.get(id);
      if (el?.type !== "note") continue;
      const force = state.editingId === id;
      if (zoomedOut && !force) continue;
      const r = rt.observer.rectOf(id)!;
      const onScreen = rectsIntersect(r, view);
      const d = Math.hypot(r.x + r.w / 2 - cx, r.y + r.h / 2 - cy) * c.zoom - (onScreen && state.selection.includes(id) ? 1e9 : 0);
      requests.push({ id, distance: d, force, onScreen });
    }
    rt.budget!.update(requests);
    // The distances are taken again at each cull tick, the last one after the camera rests.
  }, [rt, visible, zoomedOut, state.selection, state.editingId, cullTick]);

  const ranks = useMemo(() => {
    void orderVersion;
    return rt.observer.ranks();
  }, [rt, orderVersion]);

  // Media stops playing when zoomed far out or scrolled out of view (every change schedules a cull tick).
  useEffect(() => {
    const id = state.playing;
    if (!id) return;
    const box = rt.observer.index.boundsOf(id);
    if (zoomedOut || !box || !rectsIntersect(box, worldViewport(camera.current, size.current))) rt.store.set({ playing: null });
  }, [rt, state.playing, zoomedOut, cullTick, idsVersion]);

  const closeMenu = useCallback(() => setMenuAt(null), []);
  const cursor = state.panning ? "grabbing" : state.space || state.tool === "hand" ? "grab" : state.tool === "select" ? "default" : "crosshair";

  return (
    <CanvasContext.Provider value={rt}>
      <div
        ref={hostRef}
        tabIndex={0}
        role="application"
        aria-label="Canvas"
        data-canvas-host=""
        data-readonly={readOnly ? "" : undefined}
        data-tool={state.tool}
        data-ready={ready ? "" : undefined}
        className="relative min-h-0 flex-1 overflow-hidden bg-background outline-none"
        style={{ cursor, touchAction: "none", userSelect: "none", WebkitUserSelect: "none" }}
      >
        <div
          ref={gridRef}
          data-canvas-layer="grid"
          className="pointer-events-none absolute inset-0"
          style={GRID_STYLE}
        />
        <div ref={worldRef} data-canvas-layer="world" className="absolute left-0 top-0" style={{ transformOrigin: "0 0", width: 0, height: 0 }}>
          {visible.map((id) => (
            <MountedElementView
              key={id}
              id={id}
              rank={ranks.get(id) ?? 0}
              editing={state.editingId === id}
              live={live.has(id)}
              erasing={state.erasing.has(id)}
              apart={!!state.drawnApart?.has(id)}
            />
          ))}
        </div>
        <DragLines />
        <div ref={overlayRef} data-canvas-layer="overlay" className="pointer-events-none absolute left-0 top-0" style={{ transformOrigin: "0 0", width: 0, height: 0 }}>
          <FollowingChanges>
            {(version) => (
              <>
                <CanvasOverlay state={state} />
                <ImageUploadBadges ids={visible} />
                {props.presence ? <RemoteCanvasPresence presence={props.presence} tick={cullTick + version} /> : null}
                {props.sceneOverlay?.((id) => rt.observer.index.boundsOf(id))}
              </>
            )}
          </FollowingChanges>
        </div>
        <CanvasToolbar state={state} />
        <FollowingChanges>
          {(version) => (
            <>
              <StyleBar state={state} tick={cullTick + version} />
              <div role="status" aria-live="polite" className="sr-only" data-canvas-status="">
                {state.selection.length > 1
                  ? `${state.selection.length} elements selected`
                  : state.selection.length === 1 && rt.observer.get(state.selection[0])
                    ? `Selected: ${elementLabel(rt.observer.get(state.selection[0])!, props.pageTitle, (id) => rt.observer.get(id))}`
                    : ""}
              </div>
            </>
          )}
        </FollowingChanges>
        <ZoomControls />
        {menuAt ? <CanvasContextMenu at={menuAt} selection={state.selection} close={closeMenu} /> : null}
      </div>
    </CanvasContext.Provider>
  );
}

/** Draws its children again on every change of the canvas, with the change count. */
function FollowingChanges({ children }: { children: (version: number) => React.ReactNode }) {
  const version = useCanvasChanges(useCanvas());
  return <>{children(version)}</>;
}

/** Whether a child between the target and the host scrolls along that axis. */
function scrollsInside(target: EventTarget | null, host: HTMLElement, axis: "x" | "y"): boolean {
  for (let el = target instanceof HTMLElement ? target : null; el && el !== host; el = el.parentElement) {
    const style = getComputedStyle(el);
    const over = axis === "y" ? style.overflowY : style.overflowX;
    if ((over === "auto" || over === "scroll") && (axis === "y" ? el.scrollHeight > el.clientHeight : el.scrollWidth > el.clientWidth)) return true;
  }
  return false;
}

