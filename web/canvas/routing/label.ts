// Path data, arrowheads, the label box and the stored connector box.
import { boundsOfPoints, measureCanvasText, unionRects } from "../geometry";
import { LABEL_SIZES, type Point, type Rect, type SizeWord } from "../types";
import type { ConnectorGeometry } from "./geometry";

export const LABEL_MARGIN = 8;

const num = (v: number): string => {
  const r = Math.round(v * 100) / 100;
  return String(Object.is(r, -0) ? 0 : r);
};

/** SVG path data: "M" and "C" for a curve, else "M" and "L" per further point, two decimals. */
export function connectorPathData(g: ConnectorGeometry): string {
  if (g.curve) {
    const [a, b, c, d] = g.curve;
    return `M ${num(a.x)} ${num(a.y)} C ${num(b.x)} ${num(b.y)} ${num(c.x)} ${num(c.y)} ${num(d.x)} ${num(d.y)}`;
  }
  const parts = g.points.map((p, i) => `${i === 0 ? "M" : "L"} ${num(p.x)} ${num(p.y)}`);
  return parts.join(" ");
}

export type ArrowHead = { kind: "dot"; center: Point; radius: number } | { kind: "arrow" | "triangle"; points: [Point, Point, Point] };

/** The head at an end: nothing, a dot, or three points around the tip. */
export function arrowHead(kind: string, tip: Point, direction: Point, size: number): ArrowHead | undefined {
  if (kind === "dot") return { kind, center: { x: tip.x, y: tip.y }, radius: size / 2 };
  if (kind !== "arrow" && kind !== "triangle") return undefined;
  const base = { x: tip.x - direction.x * size, y: tip.y - direction.y * size };
  const perp = { x: -direction.y, y: direction.x };
  return {
    kind,
    points: [
      { x: base.x + (perp.x * size) / 2, y: base.y + (perp.y * size) / 2 },
      { x: tip.x, y: tip.y },
      { x: base.x - (perp.x * size) / 2, y: base.y - (perp.y * size) / 2 },
    ],
  };
}

function polylineLength(points: readonly Point[]): number {
  let len = 0;
  for (let i = 1; i < points.length; i++) len += Math.hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
  return len;
}

/** The point at a fraction of a polyline's length. */
export function pointAtFraction(points: readonly Point[], t: number): Point {
  if (points.length === 0) return { x: 0, y: 0 };
  let left = polylineLength(points) * t;
  for (let i = 1; i < points.length; i++) {
    const a = points[i - 1];
    const b = points[i];
    const seg = Math.hypot(b.x - a.x, b.y - a.y);
    if (left <= seg && seg > 0) {
      const f = left / seg;
      return { x: a.x + (b.x - a.x) * f, y: a.y + (b.y - a.y) * f };
    }
    left -= seg;
  }
  const last = points[points.length - 1];
  return { x: last.x, y: last.y };
}

/** The label's box centred on the point at labelPos of the path, or undefined for a blank label. */
export function connectorLabelBox(g: ConnectorGeometry, label: string, labelSize: SizeWord, labelPos: number): Rect | undefined {
  if (label.trim() === "") return undefined;
  const size = measureCanvasText(label, LABEL_SIZES[labelSize] ?? LABEL_SIZES.s, 0);
  const w = size.w + LABEL_MARGIN;
  const h = size.h + LABEL_MARGIN;
  const c = pointAtFraction(g.points, labelPos);
  return { x: c.x - w / 2, y: c.y - h / 2, w, h };
}

/** The fraction of the polyline's length at the projection of the point (0 for a path without length). */
export function labelPosAt(points: readonly Point[], p: Point): number {
  const total = polylineLength(points);
  if (total === 0) return 0;
  let best = Infinity;
  let bestAt = 0;
  let walked = 0;
  for (let i = 1; i < points.length; i++) {
    const a = points[i - 1];
    const b = points[i];
    const dx = b.x - a.x;
    const dy = b.y - a.y;
    const len2 = dx * dx + dy * dy;
    const t = len2 === 0 ? 0 : Math.max(0, Math.min(1, ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2));
    const d = Math.hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
    const seg = Math.sqrt(len2);
    if (d < best) {
      best = d;
      bestAt = walked + t * seg;
    }
    walked += seg;
  }
  return bestAt / total;
}

/** The union of the path's bounding box and the label box. */
export function connectorBox(g: ConnectorGeometry, labelBox: Rect | undefined): Rect {
  const b = boundsOfPoints(g.points);
  return labelBox ? unionRects(b, labelBox) : b;
}
