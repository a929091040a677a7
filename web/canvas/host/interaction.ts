// Pointer input of a canvas view: panning, the select tool's drags and the drawing tools.
import { seedEmptyPage } from "@/content/blocks";
import { hitTestCanvas, penWidth, selectInRect } from "../hit";
import { pointInShape } from "../shapes";
import { clampLabelPos, compareDrawing } from "../parse";
import { distanceToPolyline, growRect, pointInRect, unionAll } from "../geometry";
import { labelPosAt } from "../routing/label";
import { dragConnectorSegment, segmentSnapTargets, snapToTarget } from "../routing/lanes";
import { penPolyline } from "../hit";
import { penOutlinePath, penStrokeToElement } from "../pen";
import { insertCanvasElements } from "../writes/insert";
import { moveCanvasElements } from "../writes/move";
import { refreshConnectorBounds } from "../routing/bounds";
import { resizeCanvasElement, updateCanvasElement } from "../writes/update";
import { deleteCanvasElements } from "../writes/delete";
import { duplicateCanvasElements } from "../writes/duplicate";
import { isAttached, PAGE_NOTE_ID, type CanvasElement, type ConnectorEnd, type ManualRoute, type Point, type Rect, type Side } from "../types";
import { toWorld, worldViewport } from "./camera";
import { handlePoint, handlesOf, inGrown, nearestSide, resizedBox, segmentHandles, snapMove, type Handle } from "./handles";
import type { CanvasRuntime } from "./runtime";
import { openCanvasMedia } from "./actions";
import { connectorsDrawnApart } from "./drag-lines";
import type { Guide } from "./store";

const DRAG_START = 3;
const DOUBLE_MS = 400;
const DOUBLE_PX = 6;

export interface PointerInfo {
  clientX: number;
  clientY: number;
  button: number;
  pointerId: number;
  pointerType: string;
  pressure: number;
  shiftKey: boolean;
  altKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  samples?: { clientX: number; clientY: number; pressure: number }[];
}

type Press =
  | { kind: "pan"; last: Point }
  | { kind: "select"; start: Point; world: Point; hitId: string | null; dragging: boolean; aloneOnUp: boolean; double: boolean; shift: boolean }
  | {
      kind: "move";
      ids: string[];
      startWorld: Point;
      applied: Point;
      want: Point;
      /** The snap guides of `want`, shown when it is applied. */
      guides: readonly Guide[];
      box: Rect;
      others: Rect[];
      moved: Set<string>;
      release: () => void;
    }
  | { kind: "resize"; id: string; handle: Handle; startWorld: Point; box: Rect; ratio: number; release: () => void; last?: PointerInfo }
  | { kind: "marquee"; start: Point; base: string[] }
  | { kind: "end"; id: string; which: "from" | "to"; release: () => void }
  | { kind: "label"; id: string; release: () => void }
  | { kind: "segment"; id: string; k: number; d: "h" | "v"; offset: number; targets: number[]; route: ManualRoute | undefined; stack: number; release: () => void }
  | { kind: "box"; tool: "shape" | "frame"; start: Point; startClient: Point; dragging: boolean }
  | { kind: "connector"; start: Point; startClient: Point; from: ConnectorEnd; dragging: boolean }
  | { kind: "pen"; points: number[] }
  | { kind: "eraser"; marked: Set<string>; last: Point };

/** A connector end at the point: the topmost box grown by 6 / zoom, its nearest side within 14 / zoom, else a free point. */
export function connectorTarget(rt: CanvasRuntime, p: Point, exclude?: string): { end: ConnectorEnd; id?: string; side?: Side } {
  const z = rt.camera().zoom;
  const ix = rt.observer.index;
  let best: CanvasElement | undefined;
  for (const id of ix.query(growRect({ x: p.x, y: p.y, w: 0, h: 0 }, 20 / z))) {
    const el = ix.get(id);
    if (!el || el.id === exclude || el.type === "connector" || el.type === "pen" || el.type === "frame") continue;
    if (!inGrown(ix.rectOf(id)!, p, 6 / z)) continue;
    if (!best || compareDrawing(el, best) > 0) best = el;
  }
  if (!best) return { end: { x: Math.round(p.x), y: Math.round(p.y) } };
  const side = nearestSide(ix.rectOf(best.id)!, p, 14 / z);
  return { end: side ? { id: best.id, side } : { id: best.id }, id: best.id, side };
}

export class CanvasInput {
  private press: Press | null = null;
  private lastDown: { t: number; x: number; y: number; type: string; count: number } | null = null;
  private frame = 0;
  /** The last pointer position over the canvas, in world units (paste target). */
  lastWorld: Point | null = null;
  /** A text element just made, removed again when left empty. */
  private freshText: { id: string; stack: number } | null = null;

  constructor(private readonly rt: CanvasRuntime) {}

  private local(e: { clientX: number; clientY: number }): Point {
    const host = this.rt.host();
    const r = host?.getBoundingClientRect();
    return { x: e.clientX - (r?.left ?? 0), y: e.clientY - (r?.top ?? 0) };
  }

  world(e: { clientX: number; clientY: number }): Point {
    return toWorld(this.rt.camera(), this.local(e));
  }

  private zoom(): number {
    return this.rt.camera().zoom;
  }

  private clickCount(e: PointerInfo): number {
    const now = performance.now();
    const l = this.lastDown;
    let count = 1;
    if (l && l.type === e.pointerType && now - l.t <= DOUBLE_MS && Math.hypot(e.clientX - l.x, e.clientY - l.y) <= DOUBLE_PX && l.count === 1) count = 2;
    this.lastDown = { t: now, x: e.clientX, y: e.clientY, type: e.pointerType, count };
    return count;
  }

  get active(): boolean {
    return this.press !== null;
  }

  down(e: PointerInfo): void {
    const { store } = this.rt;
    const st = store.state;
    if (e.button === 1 || (e.button === 0 && (st.tool === "hand" || st.space))) {
      this.press = { kind: "pan", last: { x: e.clientX, y: e.clientY } };
      store.set({ panning: true });
      return;
    }
    if (e.button !== 0) return;
    const count = this.clickCount(e);
    const p = this.world(e);
    const writable = !this.rt.readOnly;
    const tool = writable ? st.tool : st.tool === "hand" ? "hand" : "select";
    switch (tool) {
      case "select":
        return this.downSelect(e, p, count);
      case "note":
      case "text":
        return this.makeAt(tool, p);
      case "shape":
      case "frame":
        this.press = { kind: "box", tool, start: p, startClient: { x: e.clientX, y: e.clientY }, dragging: false };
        return;
      case "connector": {
        const t = connectorTarget(this.rt, p);
        this.press = { kind: "connector", start: p, startClient: { x: e.clientX, y: e.clientY }, from: t.end, dragging: false };
        return;
      }
      case "pen":
        this.press = { kind: "pen", points: [p.x, p.y, this.pressure(e)] };
        return;
      case "eraser":
        this.press = { kind: "eraser", marked: new Set(), last: p };
        this.erase(p, p);
        return;
      case "image":
        return;
    }
  }

  private pressure(e: { pressure: number }, type = "mouse"): number {
    if (type === "mouse") return 0.5;
    return e.pressure > 0 ? Math.min(1, e.pressure) : 0.5;
  }

  private downSelect(e: PointerInfo, p: Point, count: number): void {
    const { store, observer } = this.rt;
    const st = store.state;
    const z = this.zoom();
    const ix = observer.index;
    // Handles of the single selected element.
    if (!this.rt.readOnly && st.selection.length === 1 && st.editingId !== st.selection[0]) {
      const el = observer.get(st.selection[0]);
      if (el?.type === "connector") {
        const g = ix.geometryOf(el.id);
        if (g && el.mode === "elbow") {
          const hit = segmentHandles(g.points, ix.labelBoxOf(el.id), z).find((h) => Math.max(Math.abs(h.p.x - p.x), Math.abs(h.p.y - p.y)) <= 8 / z);
          const snap = hit ? segmentSnapTargets(el, ix.rectOf, ix.ports, hit.k) : undefined;
          if (hit && snap) {
            const at = snap.d === "h" ? g.points[hit.k].y : g.points[hit.k].x;
            const stack = this.rt.undo?.manager.undoStack.length ?? 0;
            this.press = { kind: "segment", id: el.id, k: hit.k, d: snap.d, offset: (snap.d === "h" ? p.y : p.x) - at, targets: snap.targets, route: el.route, stack, release: this.hold() };
            return;
          }
        }
        if (g) {
          const near = (q: Point) => Math.hypot(q.x - p.x, q.y - p.y) <= 9 / z;
          const which = near(g.end) ? "to" : near(g.start) ? "from" : null;
          if (which) {
            this.press = { kind: "end", id: el.id, which, release: this.hold() };
            return;
          }
        }
      } else if (el) {
        const r = observer.rectOf(el.id)!;
        for (const h of handlesOf(el)) {
          const hp = handlePoint(r, h);
          if (Math.max(Math.abs(hp.x - p.x), Math.abs(hp.y - p.y)) <= 8 / z) {
            const ratio = el.type === "video" ? el.naturalW / Math.max(1, el.naturalH) : r.w / Math.max(1, r.h);
            this.press = { kind: "resize", id: el.id, handle: h, startWorld: p, box: r, ratio, release: this.hold() };
            return;
          }
        }
      }
    }
    let hit = hitTestCanvas(ix, p, 4 / z);
    if (!hit && count === 2) {
      const shapes = ix
        .query({ x: p.x, y: p.y, w: 0, h: 0 })
        .map((id) => ix.get(id))
        .filter((el): el is CanvasElement => el?.type === "shape" && pointInShape(el.shape, ix.rectOf(el.id)!, p))
        .sort(compareDrawing);
      hit = shapes[shapes.length - 1];
    }
    if (st.editingId && st.editingId !== hit?.id) this.rt.stopEditing();
    if (!hit) {
      const base = e.shiftKey ? [...st.selection] : [];
      if (!e.shiftKey) store.select([]);
      this.press = { kind: "marquee", start: p, base };
      return;
    }
    let aloneOnUp = false;
    if (e.shiftKey) {
      const has = st.selection.includes(hit.id);
      store.select(has ? st.selection.filter((id) => id !== hit.id) : [...st.selection, hit.id]);
    } else if (!st.selection.includes(hit.id)) store.select([hit.id]);
    else if (st.selection.length > 1) aloneOnUp = true;
    this.press = { kind: "select", start: { x: e.clientX, y: e.clientY }, world: p, hitId: hit.id, dragging: false, aloneOnUp, double: count === 2, shift: e.shiftKey };
  }

  private hold(): () => void {
    return this.rt.undo ? this.rt.undo.hold() : () => {};
  }

  private makeAt(tool: "note" | "text", p: Point): void {
    const { doc, userId, store, undo } = this.rt;
    const x = Math.round(p.x);
    const y = Math.round(tool === "text" ? p.y - 12 : p.y);
    undo?.cut();
    const stack = undo?.manager.undoStack.length ?? 0;
    const [id] = insertCanvasElements(doc, [{ type: tool, x, y, w: tool === "note" ? 360 : 200 }], userId, this.rt.observer.measured);
    undo?.cut();
    if (tool === "note") seedEmptyPage(doc, `note:${id}`);
    else this.freshText = { id, stack };
    store.set({ tool: "select", draft: null, anchors: null });
    this.rt.edit(id);
  }

  /** Called when editing of an element ends: an empty new text goes away with its history. */
  editingEnded(id: string): void {
    const el = this.rt.observer.get(id);
    const fresh = this.freshText?.id === id ? this.freshText : null;
    if (this.freshText?.id === id) this.freshText = null;
    if (el?.type !== "text" || el.text.trim() !== "" || this.rt.readOnly) return;
    const undo = this.rt.undo;
    undo?.cut();
    deleteCanvasElements(this.rt.doc, [id], this.rt.observer.measured);
    undo?.cut();
    if (fresh && undo) undo.manager.undoStack.splice(fresh.stack);
    this.rt.store.select(this.rt.store.state.selection.filter((s) => s !== id));
  }

  move(e: PointerInfo): void {
    this.lastWorld = this.world(e);
    const pr = this.press;
    if (!pr) return;
    const p = this.lastWorld;
    const z = this.zoom();
    switch (pr.kind) {
      case "pan": {
        this.rt.controller.panBy(e.clientX - pr.last.x, e.clientY - pr.last.y);
        pr.last = { x: e.clientX, y: e.clientY };
        return;
      }
      case "select": {
        if (Math.hypot(e.clientX - pr.start.x, e.clientY - pr.start.y) < DRAG_START) return;
        const st = this.rt.store.state;
        if (this.rt.readOnly || !pr.hitId || !st.selection.includes(pr.hitId)) return;
        const pressed = this.rt.observer.get(pr.hitId);
        const label = pressed?.type === "connector" ? this.rt.observer.index.labelBoxOf(pressed.id) : undefined;
        if (label && pointInRect(pr.world, label)) {
          this.press = { kind: "label", id: pr.hitId, release: this.hold() };
          return this.move(e);
        }
        let ids = [...st.selection];
        const release = this.hold();
        if (e.altKey) {
          const copies = duplicateCanvasElements(this.rt.doc, ids.filter((id) => id !== PAGE_NOTE_ID), this.rt.userId, { x: 0, y: 0 }, this.rt.observer.measured);
          if (copies.length) {
            ids = copies;
            this.rt.store.select(ids);
          }
        }
        this.startMove(ids, pr.world, release);
        return this.move(e);
      }
      case "move": {
        pr.want = { x: p.x - pr.startWorld.x, y: p.y - pr.startWorld.y };
        // The guides change with the element, once per frame in the flush: pointer moves come faster
        // than frames on a busy board, and each change of the store draws the view again.
        if (!(e.ctrlKey || e.metaKey)) {
          const moved = { ...pr.box, x: pr.box.x + pr.want.x, y: pr.box.y + pr.want.y };
          const snap = snapMove(moved, pr.others, 6 / z);
          pr.want = { x: pr.want.x + snap.dx, y: pr.want.y + snap.dy };
          pr.guides = snap.guides;
        } else pr.guides = [];
        return this.schedule();
      }
      case "resize":
        pr.last = e;
        return this.schedule();
      case "label": {
        const g = this.rt.observer.index.geometryOf(pr.id);
        if (g) updateCanvasElement(this.rt.doc, pr.id, { labelPos: clampLabelPos(labelPosAt(g.points, p)) }, this.rt.observer.measured);
        return;
      }
      case "segment": {
        const el = this.rt.observer.get(pr.id);
        if (el?.type !== "connector") return;
        let c = (pr.d === "h" ? p.y : p.x) - pr.offset;
        const free = e.ctrlKey || e.metaKey;
        if (!free) c = snapToTarget(c, pr.targets, 8 / z);
        const snapped = !free && pr.targets.includes(c);
        const ix = this.rt.observer.index;
        const route = dragConnectorSegment(el, ix.rectOf, ix.ports, pr.k, c);
        updateCanvasElement(this.rt.doc, pr.id, { route }, this.rt.observer.measured);
        const g = ix.geometryOf(pr.id);
        if (snapped && g) {
          const along = g.points.map((q) => (pr.d === "h" ? q.x : q.y));
          const guide = { axis: pr.d === "h" ? ("y" as const) : ("x" as const), pos: c, from: Math.min(...along) - 16 / z, to: Math.max(...along) + 16 / z };
          this.rt.store.set({ guides: [guide] });
        } else this.rt.store.set({ guides: [] });
        return;
      }
      case "end": {
        const other = this.rt.observer.get(pr.id);
        const otherEnd = other?.type === "connector" ? other[pr.which === "from" ? "to" : "from"] : undefined;
        const t = connectorTarget(this.rt, p, otherEnd && isAttached(otherEnd) ? otherEnd.id : undefined);
        this.rt.store.set({ anchors: t.id ? { id: t.id, side: t.side } : null });
        updateCanvasElement(this.rt.doc, pr.id, { [pr.which]: t.end }, this.rt.observer.measured);
        return;
      }
      case "marquee": {
        const r = rectBetween(pr.start, p);
        const picked = selectInRect(this.rt.observer.index, r, "touch").map((el) => el.id);
        this.rt.store.set({ marquee: r, selection: [...new Set([...pr.base, ...picked])] });
        return;
      }
      case "box": {
        if (!pr.dragging && Math.hypot(e.clientX - pr.startClient.x, e.clientY - pr.startClient.y) < DRAG_START) return;
        pr.dragging = true;
        const shape = pr.tool === "frame" ? "frame" : this.rt.store.state.shapeKind;
        this.rt.store.set({ draft: { kind: "box", shape, rect: boxFrom(pr.start, p, e.shiftKey) } });
        return;
      }
      case "connector": {
        if (!pr.dragging && Math.hypot(e.clientX - pr.startClient.x, e.clientY - pr.startClient.y) < DRAG_START) return;
        pr.dragging = true;
        const t = connectorTarget(this.rt, p, isAttached(pr.from) ? pr.from.id : undefined);
        this.rt.store.set({ draft: { kind: "connector", from: endPoint(this.rt, pr.from), to: p }, anchors: t.id ? { id: t.id, side: t.side } : null });
        return;
      }
      case "pen": {
        const samples = e.samples && e.samples.length ? e.samples : [e];
        for (const s of samples) {
          const q = this.world(s);
          pr.points.push(q.x, q.y, this.pressure(s, e.pointerType));
        }
        return this.schedule();
      }
      case "eraser": {
        this.erase(pr.last, p);
        pr.last = p;
        return;
      }
    }
  }

  private startMove(ids: string[], startWorld: Point, release: () => void): void {
    const ob = this.rt.observer;
    const box = unionAll(ids.map((id) => ob.index.boundsOf(id)).filter((r): r is Rect => !!r)) ?? { x: 0, y: 0, w: 0, h: 0 };
    const view = growRect(worldViewport(this.rt.camera(), this.rt.viewportSize()), 64 / this.zoom());
    const moving = new Set(ids);
    const others = ob.index
      .query(view)
      .filter((id) => !moving.has(id) && ob.get(id)?.type !== "connector")
      .map((id) => ob.rectOf(id)!)
      .filter(Boolean);
    this.press = { kind: "move", ids, startWorld, applied: { x: 0, y: 0 }, want: { x: 0, y: 0 }, guides: [], box, others, moved: new Set(), release };
  }

  /** The end of a drag: the connectors of everything it moved get their stored boxes, in the drag's undo step. */
  private endMove(pr: Extract<Press, { kind: "move" }>): void {
    if (pr.moved.size > 0) refreshConnectorBounds(this.rt.doc, [...pr.moved], this.rt.observer.measured);
    pr.release();
    this.rt.store.set({ guides: [], anchors: null, drawnApart: null });
  }

  private schedule(): void {
    if (this.frame) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      this.flush();
    });
  }

  /** Applies the pending drag once. */
  private flush(): void {
    const pr = this.press;
    if (!pr) return;
    const { doc, observer } = this.rt;
    if (pr.kind === "move") {
      const dx = pr.want.x - pr.applied.x;
      const dy = pr.want.y - pr.applied.y;
      if (dx !== 0 || dy !== 0) {
        const before = pr.moved.size;
        for (const id of moveCanvasElements(doc, pr.ids, dx, dy, observer.measured, { deferConnectorBounds: true })) pr.moved.add(id);
        pr.applied = { ...pr.want };
        if (pr.moved.size !== before) this.rt.store.set({ drawnApart: connectorsDrawnApart(observer.index, pr.moved) });
      }
      this.rt.store.set({ guides: pr.guides });
    } else if (pr.kind === "resize" && pr.last) {
      const el = observer.get(pr.id);
      if (!el) return;
      const p = this.world(pr.last);
      const shift = pr.last.shiftKey;
      const keep = el.type === "image" || el.type === "video" ? !shift : (el.type === "shape" || el.type === "frame") && shift;
      const b = resizedBox(el, pr.box, pr.handle, p.x - pr.startWorld.x, p.y - pr.startWorld.y, keep, pr.ratio);
      resizeCanvasElement(doc, pr.id, { x: Math.round(b.x), y: Math.round(b.y), w: Math.round(b.w), h: Math.round(b.h) }, observer.measured);
    } else if (pr.kind === "pen") {
      const st = this.rt.store.state;
      const width = st.pen.highlighter ? st.pen.size * 3 : st.pen.size;
      const pts = pr.points.length > 1200 ? thin(pr.points) : pr.points;
      this.rt.store.set({ draft: { kind: "stroke", path: penOutlinePath(pts, width, st.pen.highlighter), color: st.pen.color, highlighter: st.pen.highlighter } });
    }
  }

  private erase(from: Point, to: Point): void {
    const pr = this.press;
    if (pr?.kind !== "eraser") return;
    const z = this.zoom();
    const step = Math.max(1, 4 / z);
    const n = Math.max(1, Math.ceil(Math.hypot(to.x - from.x, to.y - from.y) / step));
    const ix = this.rt.observer.index;
    for (let i = 0; i <= n; i++) {
      const q = { x: from.x + ((to.x - from.x) * i) / n, y: from.y + ((to.y - from.y) * i) / n };
      for (const id of ix.query(growRect({ x: q.x, y: q.y, w: 0, h: 0 }, 40))) {
        const el = ix.get(id);
        if (el?.type === "pen" && distanceToPolyline(q, penPolyline(el)) <= 4 / z + penWidth(el) / 2) pr.marked.add(id);
      }
    }
    this.rt.store.set({ erasing: new Set(pr.marked) });
  }

  up(e: PointerInfo): void {
    const pr = this.press;
    if (!pr) return;
    if (this.frame) {
      cancelAnimationFrame(this.frame);
      this.frame = 0;
    }
    this.flush();
    this.press = null;
    const { store, doc, userId, observer, undo } = this.rt;
    const p = this.world(e);
    switch (pr.kind) {
      case "pan":
        store.set({ panning: false });
        return;
      case "select": {
        if (pr.aloneOnUp && pr.hitId) store.select([pr.hitId]);
        const el = pr.hitId ? observer.get(pr.hitId) : undefined;
        if (pr.double && el && !pr.shift) {
          if (["note", "text", "shape", "connector", "frame"].includes(el.type)) {
            if (!this.rt.readOnly) this.rt.edit(el.id, { x: e.clientX, y: e.clientY });
          } else openCanvasMedia(this.rt, el);
        }
        return;
      }
      case "move":
        this.endMove(pr);
        return;
      case "resize":
      case "end":
      case "label":
      case "segment":
        pr.release();
        store.set({ guides: [], anchors: null });
        return;
      case "marquee":
        store.set({ marquee: null });
        return;
      case "box": {
        const r = pr.dragging
          ? boxFrom(pr.start, p, e.shiftKey)
          : pr.tool === "frame"
            ? { x: Math.round(pr.start.x - 240), y: Math.round(pr.start.y - 160), w: 480, h: 320 }
            : { x: Math.round(pr.start.x - 80), y: Math.round(pr.start.y - 50), w: 160, h: 100 };
        undo?.cut();
        const fields = pr.tool === "frame" ? { type: "frame" as const, ...r } : { type: "shape" as const, shape: store.state.shapeKind, ...r };
        const [id] = insertCanvasElements(doc, [fields], userId, observer.measured);
        undo?.cut();
        store.set({ draft: null, tool: "select", selection: [id] });
        if (pr.tool === "frame") this.rt.edit(id);
        return;
      }
      case "connector": {
        store.set({ draft: null, anchors: null });
        if (!pr.dragging) return;
        const t = connectorTarget(this.rt, p, isAttached(pr.from) ? pr.from.id : undefined);
        if (!isAttached(pr.from) && !isAttached(t.end) && Math.hypot(pr.from.x - t.end.x, pr.from.y - t.end.y) < 6) return;
        undo?.cut();
        const [id] = insertCanvasElements(doc, [{ type: "connector", from: pr.from, to: t.end }], userId, observer.measured);
        undo?.cut();
        store.set({ tool: "select", selection: [id] });
        return;
      }
      case "pen": {
        store.set({ draft: null });
        const pen = store.state.pen;
        const width = pen.highlighter ? pen.size * 3 : pen.size;
        const stroke = penStrokeToElement(pr.points, width);
        if (!stroke) return;
        undo?.cut();
        insertCanvasElements(doc, [{ type: "pen", ...stroke, color: pen.color, size: pen.size, highlighter: pen.highlighter }], userId, observer.measured);
        undo?.cut();
        return;
      }
      case "eraser": {
        store.set({ erasing: new Set() });
        if (pr.marked.size === 0) return;
        undo?.cut();
        const gone = deleteCanvasElements(doc, [...pr.marked], observer.measured);
        undo?.cut();
        store.select(store.state.selection.filter((id) => !gone.includes(id)));
        return;
      }
    }
  }

  cancel(): void {
    const pr = this.press;
    this.press = null;
    if (this.frame) cancelAnimationFrame(this.frame);
    this.frame = 0;
    // A cancelled segment drag puts the old route back and leaves nothing to undo.
    if (pr?.kind === "segment") {
      pr.release();
      const manager = this.rt.undo?.manager;
      // Undoing the drag's own step restores the route; the step is then forgotten.
      if (manager && manager.undoStack.length > pr.stack) {
        manager.undo();
        manager.redoStack.pop();
      } else updateCanvasElement(this.rt.doc, pr.id, { route: pr.route }, this.rt.observer.measured);
    } else if (pr?.kind === "move") this.endMove(pr);
    else if (pr && "release" in pr) pr.release();
    this.rt.store.set({ draft: null, anchors: null, marquee: null, guides: [], panning: false, erasing: new Set() });
  }

  destroy(): void {
    this.cancel();
  }
}

function rectBetween(a: Point, b: Point): Rect {
  return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), w: Math.abs(b.x - a.x), h: Math.abs(b.y - a.y) };
}

/** The drawn box: Shift makes it square; at least 8 each way; whole units. */
function boxFrom(a: Point, b: Point, square: boolean): Rect {
  let w = Math.abs(b.x - a.x);
  let h = Math.abs(b.y - a.y);
  if (square) w = h = Math.max(w, h);
  w = Math.max(8, Math.round(w));
  h = Math.max(8, Math.round(h));
  const x = Math.round(b.x < a.x ? a.x - w : a.x);
  const y = Math.round(b.y < a.y ? a.y - h : a.y);
  return { x, y, w, h };
}

function endPoint(rt: CanvasRuntime, end: ConnectorEnd): Point {
  if (!isAttached(end)) return end;
  const r = rt.observer.rectOf(end.id);
  return r ? { x: r.x + r.w / 2, y: r.y + r.h / 2 } : { x: 0, y: 0 };
}

/** Every other point of a long stroke, for the preview only. */
function thin(points: number[]): number[] {
  const out: number[] = [];
  const stride = Math.ceil(points.length / 3 / 400);
  for (let i = 0; i < points.length / 3; i += stride) out.push(points[i * 3], points[i * 3 + 1], points[i * 3 + 2]);
  const n = points.length;
  out.push(points[n - 3], points[n - 2], points[n - 1]);
  return out;
}
