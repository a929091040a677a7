// Shape outlines and inside tests.
import { rectCorners } from "./geometry";
import type { Point, Rect, ShapeKind } from "./types";

const ELLIPSE_POINTS = 96;

/** The closed outline of a shape in its box. */
export function shapeOutline(kind: ShapeKind, r: Rect): Point[] {
  switch (kind) {
    case "rect":
    case "rounded":
      return rectCorners(r);
    case "ellipse": {
      const cx = r.x + r.w / 2;
      const cy = r.y + r.h / 2;
      const out: Point[] = [];
      for (let i = 0; i < ELLIPSE_POINTS; i++) {
        const a = (i / ELLIPSE_POINTS) * Math.PI * 2;
        out.push({ x: cx + (Math.cos(a) * r.w) / 2, y: cy + (Math.sin(a) * r.h) / 2 });
      }
      return out;
    }
    case "diamond":
      return [
        { x: r.x + r.w / 2, y: r.y },
        { x: r.x + r.w, y: r.y + r.h / 2 },
        { x: r.x + r.w / 2, y: r.y + r.h },
        { x: r.x, y: r.y + r.h / 2 },
      ];
    case "triangle":
      return [
        { x: r.x + r.w / 2, y: r.y },
        { x: r.x + r.w, y: r.y + r.h },
        { x: r.x, y: r.y + r.h },
      ];
  }
}

/** Even-odd rule. */
export function pointInPolygon(p: Point, poly: readonly Point[]): boolean {
  let inside = false;
  for (let i = 0, j = poly.length - 1; i < poly.length; j = i++) {
    const a = poly[i];
    const b = poly[j];
    if (a.y > p.y !== b.y > p.y && p.x < ((b.x - a.x) * (p.y - a.y)) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

/** Whether p lies inside the shape; a shape without width or height holds nothing. */
export function pointInShape(kind: ShapeKind, r: Rect, p: Point): boolean {
  if (r.w <= 0 || r.h <= 0) return false;
  switch (kind) {
    case "rect":
      return p.x >= r.x && p.x <= r.x + r.w && p.y >= r.y && p.y <= r.y + r.h;
    case "rounded": {
      if (p.x < r.x || p.x > r.x + r.w || p.y < r.y || p.y > r.y + r.h) return false;
      const rad = Math.min(12, r.w / 2, r.h / 2);
      const cx = Math.min(Math.max(p.x, r.x + rad), r.x + r.w - rad);
      const cy = Math.min(Math.max(p.y, r.y + rad), r.y + r.h - rad);
      return (p.x - cx) ** 2 + (p.y - cy) ** 2 <= rad * rad;
    }
    case "ellipse": {
      const rx = r.w / 2;
      const ry = r.h / 2;
      const dx = p.x - (r.x + rx);
      const dy = p.y - (r.y + ry);
      return (dx / rx) ** 2 + (dy / ry) ** 2 <= 1;
    }
    case "diamond":
    case "triangle":
      return pointInPolygon(p, shapeOutline(kind, r));
  }
}
