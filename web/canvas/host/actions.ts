// What the canvas keyboard actions do.
import { readingOrder, unionAll } from "../geometry";
import { alignCanvasElements, distributeCanvasElements, moveCanvasElements } from "../writes/move";
import { deleteCanvasElements } from "../writes/delete";
import { duplicateCanvasElements } from "../writes/duplicate";
import { bringForward, bringToFront, sendBackward, sendToBack } from "../writes/zorder";
import { PAGE_NOTE_ID, type CanvasElement, type Rect } from "../types";
import { parseBlobRef } from "@/store/blob-ref";
import { worldViewport } from "./camera";
import type { CanvasKeyAction } from "./keys";
import type { CanvasRuntime } from "./runtime";
import type { CanvasTool } from "./store";

const EDITABLE = new Set(["note", "text", "shape", "connector", "frame"]);

/** Every element's bounds together. */
export function allBounds(rt: CanvasRuntime): Rect | undefined {
  return unionAll(rt.observer.all().map((el) => rt.observer.index.boundsOf(el.id)!).filter(Boolean));
}

export function setTool(rt: CanvasRuntime, tool: CanvasTool): void {
  const st = rt.store.state;
  if (rt.readOnly && tool !== "select" && tool !== "hand") return;
  if (st.editingId) rt.stopEditing();
  if (tool === "shape" && st.tool === "shape") {
    const kinds = ["rect", "rounded", "ellipse", "diamond", "triangle"] as const;
    rt.store.set({ shapeKind: kinds[(kinds.indexOf(st.shapeKind) + 1) % kinds.length] });
  }
  rt.store.set({ tool, draft: null, anchors: null });
}

/** One undo step around a write. */
function step<T>(rt: CanvasRuntime, write: () => T): T {
  rt.undo?.cut();
  const out = write();
  rt.undo?.cut();
  return out;
}

/**
 * A double press or Enter on a picture opens the image viewer with every
 * picture of the canvas in reading order; on a video or audio element it
 * starts playing. Answers whether it did.
 */
export function openCanvasMedia(rt: CanvasRuntime, el: CanvasElement): boolean {
  if (el.type === "video" || el.type === "audio") {
    rt.store.set({ playing: el.id });
    return true;
  }
  const viewer = rt.editorProps.openImageViewer;
  if (el.type !== "image" || !viewer) return false;
  const shown = rt.observer.all().filter((e) => e.type === "image" && (parseBlobRef(e.src) || /^https?:\/\//i.test(e.src)));
  const byId = new Map(shown.map((e) => [e.id, e]));
  const order = readingOrder(shown.map((e) => ({ ...rt.observer.index.boundsOf(e.id)!, id: e.id })).filter((b) => b.w !== undefined));
  const images = order.map((id) => {
    const img = byId.get(id) as Extract<CanvasElement, { type: "image" }>;
    return { key: id, src: img.src, alt: img.alt };
  });
  const index = images.findIndex((i) => i.key === el.id);
  if (index < 0) return false;
  viewer({
    images,
    index,
    where: "canvas",
    onDelete: rt.readOnly
      ? undefined
      : (key: string) => {
          if (rt.observer.get(key)?.type === "image") step(rt, () => deleteCanvasElements(rt.doc, [key], rt.observer.measured));
        },
  });
  return true;
}

export function deleteSelection(rt: CanvasRuntime): void {
  const sel = rt.store.state.selection;
  if (sel.includes(PAGE_NOTE_ID)) rt.notify("The page itself can't be deleted here");
  const gone = step(rt, () => deleteCanvasElements(rt.doc, sel, rt.observer.measured));
  if (rt.store.state.editingId && gone.includes(rt.store.state.editingId)) rt.stopEditing();
  rt.store.select(rt.store.state.selection.filter((id) => !gone.includes(id)));
}

export function runCanvasAction(rt: CanvasRuntime, a: CanvasKeyAction, cancelPress: () => boolean): void {
  const { store, observer, doc, controller } = rt;
  const sel = store.state.selection;
  const writable = !rt.readOnly;
  const size = rt.viewportSize();
  switch (a.kind) {
    case "zoomIn":
      return controller.step(1);
    case "zoomOut":
      return controller.step(-1);
    case "zoomReset":
      return controller.zoomTo(1);
    case "zoomFit":
      return controller.fit(allBounds(rt));
    case "escape": {
      if (cancelPress()) return;
      if (store.state.playing) return store.set({ playing: null });
      if (store.state.editingId) return rt.stopEditing();
      if (store.state.tool === "select") return store.select([]);
      return setTool(rt, "select");
    }
    case "undo":
      rt.undo?.undo();
      return;
    case "redo":
      rt.undo?.redo();
      return;
    case "selectAll":
      return store.select(observer.all().map((el) => el.id));
    case "next":
    case "previous": {
      const order = readingOrder(observer.all().map((el) => ({ id: el.id, ...observer.index.boundsOf(el.id)! })));
      if (order.length === 0) return;
      let i: number;
      if (sel.length === 1 && order.includes(sel[0])) {
        const at = order.indexOf(sel[0]);
        i = (at + (a.kind === "next" ? 1 : order.length - 1)) % order.length;
      } else i = a.kind === "next" ? 0 : order.length - 1;
      const id = order[i];
      store.select([id]);
      const r = observer.index.boundsOf(id)!;
      const c = rt.camera();
      const view = worldViewport(c, size);
      const m = 48 / c.zoom;
      let x = c.x;
      let y = c.y;
      if (r.w + 2 * m > view.w) x = size.w / 2 - (r.x + r.w / 2) * c.zoom;
      else if (r.x < view.x + m) x = -(r.x - m) * c.zoom;
      else if (r.x + r.w > view.x + view.w - m) x = size.w - (r.x + r.w + m) * c.zoom;
      if (r.h + 2 * m > view.h) y = size.h / 2 - (r.y + r.h / 2) * c.zoom;
      else if (r.y < view.y + m) y = -(r.y - m) * c.zoom;
      else if (r.y + r.h > view.y + view.h - m) y = size.h - (r.y + r.h + m) * c.zoom;
      controller.animateTo({ x, y, zoom: c.zoom });
      return;
    }
    case "enter": {
      if (sel.length !== 1) return;
      const el = observer.get(sel[0]);
      if (el && openCanvasMedia(rt, el)) return;
      if (el && writable && EDITABLE.has(el.type)) rt.edit(el.id);
      return;
    }
    case "duplicate": {
      const ids = sel.filter((id) => id !== PAGE_NOTE_ID);
      if (ids.length === 0) return;
      const copies = step(rt, () => duplicateCanvasElements(doc, ids, rt.userId, { x: 24, y: 24 }, observer.measured));
      return store.select(copies);
    }
    case "delete":
      return deleteSelection(rt);
    case "nudge":
      step(rt, () => moveCanvasElements(doc, sel, a.dx, a.dy, observer.measured));
      return;
    case "order": {
      const fn = { forward: bringForward, backward: sendBackward, front: bringToFront, back: sendToBack }[a.order];
      step(rt, () => fn(doc, sel));
      return;
    }
    case "align":
      if (sel.length >= 2) step(rt, () => alignCanvasElements(doc, sel, a.edge, observer.measured));
      return;
    case "distribute":
      if (sel.length >= 2) step(rt, () => distributeCanvasElements(doc, sel, a.axis === "h" ? "horizontal" : "vertical", observer.measured));
      return;
    case "tool":
      return setTool(rt, a.tool);
  }
}
