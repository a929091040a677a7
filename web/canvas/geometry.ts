// Boxes of elements and the plain rectangle and polyline helpers every canvas module uses.
import {
  FRAME_TITLE_HEIGHT,
  NO_MEASURES,
  type CanvasElement,
  type FrameElement,
  type MeasuredSizes,
  type Point,
  type Rect,
} from "./types";

export const EPS = 1e-9;

export function rectRight(r: Rect): number {
  return r.x + r.w;
}
export function rectBottom(r: Rect): number {
  return r.y + r.h;
}
export function rectCenter(r: Rect): Point {
  return { x: r.x + r.w / 2, y: r.y + r.h / 2 };
}

/** Whether two boxes meet; touching edges count. */
export function rectsIntersect(a: Rect, b: Rect): boolean {
  return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}

/** Whether `inner` lies wholly inside `outer`, edges included. */
export function rectContains(outer: Rect, inner: Rect): boolean {
  return (
    inner.x >= outer.x &&
    inner.y >= outer.y &&
    inner.x + inner.w <= outer.x + outer.w &&
    inner.y + inner.h <= outer.y + outer.h
  );
}

export function pointInRect(p: Point, r: Rect): boolean {
  return p.x >= r.x && p.x <= r.x + r.w && p.y >= r.y && p.y <= r.y + r.h;
}

export function growRect(r: Rect, by: number): Rect {
  return { x: r.x - by, y: r.y - by, w: r.w + 2 * by, h: r.h + 2 * by };
}

export function unionRects(a: Rect, b: Rect): Rect {
  const x = Math.min(a.x, b.x);
  const y = Math.min(a.y, b.y);
  return { x, y, w: Math.max(a.x + a.w, b.x + b.w) - x, h: Math.max(a.y + a.h, b.y + b.h) - y };
}

/** The union of boxes, or undefined for none. */
export function unionAll(rects: Iterable<Rect>): Rect | undefined {
  let out: Rect | undefined;
  for (const r of rects) out = out ? unionRects(out, r) : r;
  return out;
}

export function boundsOfPoints(points: readonly Point[]): Rect {
  let x0 = Infinity;
  let y0 = Infinity;
  let x1 = -Infinity;
  let y1 = -Infinity;
  for (const p of points) {
    if (p.x < x0) x0 = p.x;
    if (p.y < y0) y0 = p.y;
    if (p.x > x1) x1 = p.x;
    if (p.y > y1) y1 = p.y;
  }
  if (x0 === Infinity) return { x: 0, y: 0, w: 0, h: 0 };
  return { x: x0, y: y0, w: x1 - x0, h: y1 - y0 };
}

export function distance(a: Point, b: Point): number {
  return Math.hypot(a.x - b.x, a.y - b.y);
}

/** Distance from p to the segment a-b. */
export function distanceToSegment(p: Point, a: Point, b: Point): number {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const len2 = dx * dx + dy * dy;
  if (len2 === 0) return distance(p, a);
  const t = Math.max(0, Math.min(1, ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2));
  return Math.hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

/** Distance from p to a polyline (closed: the last point joins the first). */
export function distanceToPolyline(p: Point, points: readonly Point[], closed = false): number {
  if (points.length === 0) return Infinity;
  if (points.length === 1) return distance(p, points[0]);
  let best = Infinity;
  const n = points.length;
  const last = closed ? n : n - 1;
  for (let i = 0; i < last; i++) {
    const d = distanceToSegment(p, points[i], points[(i + 1) % n]);
    if (d < best) best = d;
  }
  return best;
}

function segmentsCross(a: Point, b: Point, c: Point, d: Point): boolean {
  const o = (p: Point, q: Point, r: Point) => (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
  const onSeg = (p: Point, q: Point, r: Point) =>
    Math.min(p.x, q.x) <= r.x && r.x <= Math.max(p.x, q.x) && Math.min(p.y, q.y) <= r.y && r.y <= Math.max(p.y, q.y);
  const o1 = o(a, b, c);
  const o2 = o(a, b, d);
  const o3 = o(c, d, a);
  const o4 = o(c, d, b);
  if (((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0))) return true;
  return (
    (o1 === 0 && onSeg(a, b, c)) || (o2 === 0 && onSeg(a, b, d)) || (o3 === 0 && onSeg(c, d, a)) || (o4 === 0 && onSeg(c, d, b))
  );
}

/** Whether the segment a-b crosses or lies in the box (edges included). */
export function segmentTouchesRect(a: Point, b: Point, r: Rect): boolean {
  if (pointInRect(a, r) || pointInRect(b, r)) return true;
  if (Math.max(a.x, b.x) < r.x || Math.min(a.x, b.x) > r.x + r.w) return false;
  if (Math.max(a.y, b.y) < r.y || Math.min(a.y, b.y) > r.y + r.h) return false;
  const c = [
    { x: r.x, y: r.y },
    { x: r.x + r.w, y: r.y },
    { x: r.x + r.w, y: r.y + r.h },
    { x: r.x, y: r.y + r.h },
  ];
  for (let i = 0; i < 4; i++) if (segmentsCross(a, b, c[i], c[(i + 1) % 4])) return true;
  return false;
}

/** Whether a polyline (closed or open) crosses or lies in the box. */
export function polylineTouchesRect(points: readonly Point[], r: Rect, closed = false): boolean {
  const n = points.length;
  if (n === 0) return false;
  if (n === 1) return pointInRect(points[0], r);
  const last = closed ? n : n - 1;
  for (let i = 0; i < last; i++) if (segmentTouchesRect(points[i], points[(i + 1) % n], r)) return true;
  return false;
}

/** The outline of a box as a closed polyline (corners clockwise from the top left). */
export function rectCorners(r: Rect): Point[] {
  return [
    { x: r.x, y: r.y },
    { x: r.x + r.w, y: r.y },
    { x: r.x + r.w, y: r.y + r.h },
    { x: r.x, y: r.y + r.h },
  ];
}

/**
 * The element's box: a text element uses its measured width (unless it
 * wraps) and measured height, a note its measured height; others their stored box.
 */
export function elementRect(element: CanvasElement, measured: MeasuredSizes = NO_MEASURES): Rect {
  const { x, y, w, h } = element;
  if (element.type === "text") {
    const mw = element.wrap ? undefined : measured.get(`w:${element.id}`);
    const mh = measured.get(element.id);
    return { x, y, w: mw ?? w, h: mh ?? h };
  }
  if (element.type === "note") return { x, y, w, h: measured.get(element.id) ?? h };
  return { x, y, w, h };
}

/** A frame's box with its title bar above it. */
export function frameWithTitle(frame: Rect): Rect {
  return { x: frame.x, y: frame.y - FRAME_TITLE_HEIGHT, w: frame.w, h: frame.h + FRAME_TITLE_HEIGHT };
}

/** The non-frame elements other than the frame whose box lies wholly inside the frame's box. */
export function frameChildren(
  frame: FrameElement,
  elements: Iterable<CanvasElement>,
  measured: MeasuredSizes = NO_MEASURES,
): CanvasElement[] {
  const box = elementRect(frame, measured);
  const out: CanvasElement[] = [];
  for (const el of elements) {
    if (el.type === "frame" || el.id === frame.id) continue;
    if (rectContains(box, elementRect(el, measured))) out.push(el);
  }
  return out;
}

/** The elements with those ids plus the children of the frames among them, by id. */
export function withFrameChildren(
  all: readonly CanvasElement[],
  ids: Iterable<string>,
  measured: MeasuredSizes = NO_MEASURES,
): Map<string, CanvasElement> {
  const byId = new Map(all.map((el) => [el.id, el]));
  const set = new Map<string, CanvasElement>();
  for (const id of ids) {
    const el = byId.get(id);
    if (!el) continue;
    set.set(id, el);
    if (el.type === "frame") for (const c of frameChildren(el, all, measured)) set.set(c.id, c);
  }
  return set;
}

/** Ids ordered by row (y divided by 24, rounded down), then x, then id. */
export function readingOrder(items: Iterable<{ id: string } & Rect>): string[] {
  return [...items]
    .map((it) => ({ id: it.id, row: Math.floor(it.y / 24), x: it.x }))
    .sort((a, b) => a.row - b.row || a.x - b.x || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0))
    .map((it) => it.id);
}

/** Width and height of text at a font size: 0.58 of the size per character, 1.3 per line. */
export function measureCanvasText(text: string, fontSize: number, minWidth: number): { w: number; h: number } {
  const lines = text.split("\n");
  let longest = 0;
  for (const line of lines) longest = Math.max(longest, [...line].length);
  return {
    w: Math.max(minWidth, Math.ceil(longest * fontSize * 0.58)),
    h: Math.ceil(lines.length * fontSize * 1.3),
  };
}
