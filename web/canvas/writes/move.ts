// Moving elements (frames with their children, each element once), align and distribute.
import type * as Y from "yjs";
import { CANVAS } from "@/content/origins";
import { elementRect, frameChildren, unionAll } from "../geometry";
import { readCanvasElements } from "../parse";
import { refreshBounds } from "../routing/bounds";
import { isAttached, NO_MEASURES, type CanvasElement, type ConnectorEnd, type MeasuredSizes, type Rect } from "../types";
import { SurfaceView } from "../view";

interface Delta {
  dx: number;
  dy: number;
}

const shiftEnd = (end: ConnectorEnd, d: Delta): ConnectorEnd => (isAttached(end) ? end : { x: end.x + d.dx, y: end.y + d.dy });

/** Adds the children of each moving frame with the frame's delta, unless they move themselves. */
function withFrameChildren(view: SurfaceView, moves: Map<string, Delta>): Map<string, Delta> {
  const frames = [...moves.keys()].map((id) => view.get(id)).filter((el) => el?.type === "frame");
  if (frames.length === 0) return moves;
  const all = readCanvasElements(view.doc);
  const out = new Map(moves);
  for (const frame of frames) {
    if (frame?.type !== "frame") continue;
    const d = moves.get(frame.id)!;
    for (const child of frameChildren(frame, all, view.measured)) if (!out.has(child.id)) out.set(child.id, d);
  }
  return out;
}

/** Writes the moves (children already gathered) and, unless deferred, refreshes the connectors around them. */
function applyMoves(view: SurfaceView, moves: Map<string, Delta>, connectors = true): string[] {
  const now = Date.now();
  const moved: string[] = [];
  for (const [id, d] of moves) {
    if (d.dx === 0 && d.dy === 0) continue;
    const el = view.get(id);
    if (!el) continue;
    const entry = view.surface.get(id) as Y.Map<unknown>;
    entry.set("x", el.x + d.dx);
    entry.set("y", el.y + d.dy);
    if (el.type === "connector") {
      if (!isAttached(el.from)) entry.set("from", shiftEnd(el.from, d));
      if (!isAttached(el.to)) entry.set("to", shiftEnd(el.to, d));
      if (el.route) {
        const lanes = el.route.lanes.map((l) => ({ d: l.d, at: l.at + (l.d === "h" ? d.dy : d.dx) }));
        entry.set("route", { ...el.route, lanes });
      }
    }
    entry.set("updatedAt", now);
    view.invalidate(id);
    moved.push(id);
  }
  if (connectors && moved.length > 0) refreshBounds(view, moved);
  return moved;
}

/**
 * Moves the elements by (dx, dy); a frame takes its children along (each
 * element moves once, also when a child is listed too); a connector moves
 * its free ends and its manual route. Answers the moved ids.
 *
 * `deferConnectorBounds` leaves the stored boxes of the attached connectors
 * as they were: a drag writes them once at its end (`refreshConnectorBounds`
 * with every moved id), as each frame of a drag would otherwise re-route and
 * rewrite every connector of the moved elements.
 */
export function moveCanvasElements(
  doc: Y.Doc,
  ids: readonly string[],
  dx: number,
  dy: number,
  measured: MeasuredSizes = NO_MEASURES,
  { deferConnectorBounds = false }: { deferConnectorBounds?: boolean } = {},
): string[] {
  if ((dx === 0 && dy === 0) || !Number.isFinite(dx) || !Number.isFinite(dy)) return [];
  let moved: string[] = [];
  doc.transact(() => {
    const view = new SurfaceView(doc, measured);
    const moves = new Map<string, Delta>();
    for (const id of ids) if (view.get(id)) moves.set(id, { dx, dy });
    moved = applyMoves(view, withFrameChildren(view, moves), !deferConnectorBounds);
  }, CANVAS);
  return moved;
}

/** The selected non-connectors that do not lie inside a selected frame. */
function unitsOf(view: SurfaceView, ids: readonly string[]): CanvasElement[] {
  const selected = [...new Set(ids)].map((id) => view.get(id)).filter((el): el is CanvasElement => !!el && el.type !== "connector");
  const frames = selected.filter((el) => el.type === "frame");
  if (frames.length === 0) return selected;
  const inside = new Set<string>();
  for (const f of frames) if (f.type === "frame") for (const c of frameChildren(f, selected, view.measured)) inside.add(c.id);
  return selected.filter((el) => !inside.has(el.id));
}

export type AlignEdge = "left" | "right" | "hcenter" | "top" | "bottom" | "vcenter";

function alignDelta(r: Rect, box: Rect, edge: AlignEdge): Delta {
  switch (edge) {
    case "left":
      return { dx: box.x - r.x, dy: 0 };
    case "right":
      return { dx: box.x + box.w - (r.x + r.w), dy: 0 };
    case "hcenter":
      return { dx: box.x + box.w / 2 - (r.x + r.w / 2), dy: 0 };
    case "top":
      return { dx: 0, dy: box.y - r.y };
    case "bottom":
      return { dx: 0, dy: box.y + box.h - (r.y + r.h) };
    case "vcenter":
      return { dx: 0, dy: box.y + box.h / 2 - (r.y + r.h / 2) };
  }
}

/** Aligns two or more elements on an edge or centre of their common box; answers the moved ids. */
export function alignCanvasElements(
  doc: Y.Doc,
  ids: readonly string[],
  edge: AlignEdge,
  measured: MeasuredSizes = NO_MEASURES,
): string[] {
  let moved: string[] = [];
  doc.transact(() => {
    const view = new SurfaceView(doc, measured);
    const units = unitsOf(view, ids);
    if (units.length < 2) return;
    const box = unionAll(units.map((u) => elementRect(u, measured)))!;
    const moves = new Map<string, Delta>();
    for (const u of units) moves.set(u.id, alignDelta(elementRect(u, measured), box, edge));
    moved = applyMoves(view, withFrameChildren(view, moves));
  }, CANVAS);
  return moved;
}

/** Spreads three or more elements with equal gaps between the first and the last; answers the moved ids. */
export function distributeCanvasElements(
  doc: Y.Doc,
  ids: readonly string[],
  direction: "horizontal" | "vertical",
  measured: MeasuredSizes = NO_MEASURES,
): string[] {
  let moved: string[] = [];
  doc.transact(() => {
    const view = new SurfaceView(doc, measured);
    const h = direction === "horizontal";
    const units = unitsOf(view, ids).map((el) => {
      const r = elementRect(el, measured);
      return { id: el.id, start: h ? r.x : r.y, size: h ? r.w : r.h };
    });
    if (units.length < 3) return;
    units.sort((a, b) => a.start - b.start || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
    const first = units[0];
    const last = units[units.length - 1];
    const total = units.reduce((s, u) => s + u.size, 0);
    const gap = (last.start + last.size - first.start - total) / (units.length - 1);
    const moves = new Map<string, Delta>();
    let end = first.start + first.size;
    for (const u of units.slice(1, -1)) {
      const at = end + gap;
      moves.set(u.id, h ? { dx: at - u.start, dy: 0 } : { dx: 0, dy: at - u.start });
      end = at + u.size;
    }
    moved = applyMoves(view, withFrameChildren(view, moves));
  }, CANVAS);
  return moved;
}
