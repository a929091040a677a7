// Hit testing a point and selecting with a rectangle.
import type { CanvasIndex } from "./canvasIndex";
import {
  distanceToPolyline,
  growRect,
  pointInRect,
  polylineTouchesRect,
  rectContains,
  rectCorners,
  rectsIntersect,
} from "./geometry";
import { compareDrawing } from "./parse";
import { pointInShape, shapeOutline } from "./shapes";
import { FRAME_TITLE_HEIGHT, FRAME_TITLE_HIT_WIDTH, type CanvasElement, type PenElement, type Point, type Rect } from "./types";

/** Pen stroke width: the size, three times it for a highlighter. */
export function penWidth(pen: PenElement): number {
  return pen.highlighter ? pen.size * 3 : pen.size;
}

/** The pen's points made absolute. */
export function penPolyline(pen: PenElement): Point[] {
  const out: Point[] = [];
  for (let i = 0; i + 2 < pen.points.length; i += 3) out.push({ x: pen.x + pen.points[i], y: pen.y + pen.points[i + 1] });
  return out;
}

export function frameTitleBar(r: Rect): Rect {
  return { x: r.x, y: r.y - FRAME_TITLE_HEIGHT, w: Math.min(r.w, FRAME_TITLE_HIT_WIDTH), h: FRAME_TITLE_HEIGHT };
}

function hits(index: CanvasIndex, el: CanvasElement, p: Point, t: number): boolean {
  const r = index.rectOf(el.id)!;
  switch (el.type) {
    case "note":
    case "text":
    case "image":
    case "video":
    case "audio":
      return pointInRect(p, growRect(r, t));
    case "frame":
      return pointInRect(p, growRect(frameTitleBar(r), t)) || distanceToPolyline(p, rectCorners(r), true) <= t + 4;
    case "shape": {
      const d = distanceToPolyline(p, shapeOutline(el.shape, r), true);
      if (el.fill === "none") return d <= t + 4 + el.strokeWidth / 2;
      return pointInShape(el.shape, r, p) || d <= t;
    }
    case "connector": {
      const g = index.geometryOf(el.id);
      if (!g) return false;
      if (distanceToPolyline(p, g.points) <= t + el.strokeWidth / 2) return true;
      const label = index.labelBoxOf(el.id);
      return label !== undefined && pointInRect(p, label);
    }
    case "pen":
      return distanceToPolyline(p, penPolyline(el)) <= t + penWidth(el) / 2;
  }
}

/** The topmost element at the point within the tolerance, or undefined. */
export function hitTestCanvas(index: CanvasIndex, p: Point, tolerance: number): CanvasElement | undefined {
  const half = tolerance + 12;
  let best: CanvasElement | undefined;
  for (const id of index.query({ x: p.x - half, y: p.y - half, w: 2 * half, h: 2 * half })) {
    const el = index.get(id);
    if (!el || !hits(index, el, p, tolerance)) continue;
    if (!best || compareDrawing(el, best) > 0) best = el;
  }
  return best;
}

function touches(index: CanvasIndex, el: CanvasElement, rect: Rect): boolean {
  const r = index.rectOf(el.id)!;
  switch (el.type) {
    case "pen":
      return rectsIntersect(r, rect) && polylineTouchesRect(penPolyline(el), rect);
    case "connector": {
      const g = index.geometryOf(el.id);
      const bounds = index.boundsOf(el.id)!;
      if (!g || !rectsIntersect(bounds, rect)) return false;
      const label = index.labelBoxOf(el.id);
      return polylineTouchesRect(g.points, rect) || (label !== undefined && rectsIntersect(label, rect));
    }
    case "frame":
      return polylineTouchesRect(rectCorners(r), rect, true) || rectsIntersect(frameTitleBar(r), rect);
    case "shape":
      if (!rectsIntersect(r, rect)) return false;
      return el.fill !== "none" || polylineTouchesRect(shapeOutline(el.shape, r), rect, true);
    default:
      return rectsIntersect(r, rect);
  }
}

export type SelectMode = "contain" | "touch";

/** The elements the rectangle selects, in drawing order. */
export function selectInRect(index: CanvasIndex, rect: Rect, mode: SelectMode): CanvasElement[] {
  const out: CanvasElement[] = [];
  for (const id of index.query(growRect(rect, 1))) {
    const el = index.get(id);
    if (!el) continue;
    const ok = mode === "contain" ? rectContains(rect, index.boundsOf(id)!) : touches(index, el, rect);
    if (ok) out.push(el);
  }
  return out.sort(compareDrawing);
}
