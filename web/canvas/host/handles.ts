// Resize handles, their limits and the box a handle drag gives; snapping a moved box.
import type { CanvasElement, Point, Rect, Side } from "../types";
import { AUDIO_HEIGHT, SIDES } from "../types";
import { growRect, pointInRect } from "../geometry";
import { sideMidpoint } from "../routing/sides";
import type { Guide } from "./store";

export type Handle = "n" | "s" | "e" | "w" | "ne" | "nw" | "se" | "sw";

const ALL: Handle[] = ["nw", "n", "ne", "e", "se", "s", "sw", "w"];

export function handlesOf(el: CanvasElement): Handle[] {
  switch (el.type) {
    case "shape":
    case "frame":
      return ALL;
    case "note":
    case "text":
    case "audio":
      return ["w", "e"];
    case "image":
    case "video":
      return ["nw", "ne", "se", "sw"];
    default:
      return [];
  }
}

export function handlePoint(r: Rect, h: Handle): Point {
  const x = h.includes("w") ? r.x : h.includes("e") ? r.x + r.w : r.x + r.w / 2;
  const y = h.includes("n") ? r.y : h.includes("s") ? r.y + r.h : r.y + r.h / 2;
  return { x, y };
}

interface Limits {
  minW: number;
  maxW: number;
  minH: number;
}

export function limitsOf(el: CanvasElement): Limits {
  switch (el.type) {
    case "note":
      return { minW: 240, maxW: 1600, minH: 8 };
    case "text":
      return { minW: 24, maxW: 1600, minH: 8 };
    case "audio":
      return { minW: 240, maxW: 960, minH: AUDIO_HEIGHT };
    default:
      return { minW: 8, maxW: 100000, minH: 8 };
  }
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/**
 * The box after dragging a handle by (dx, dy) from the start box. Opposite
 * edges stay put; with `keepRatio` a corner keeps the proportions (`ratio`
 * width over height), driven by the larger relative change. An audio
 * element's height never changes.
 */
export function resizedBox(el: CanvasElement, start: Rect, h: Handle, dx: number, dy: number, keepRatio: boolean, ratio = start.w / Math.max(1, start.h)): Rect {
  const lim = limitsOf(el);
  const fixedH = el.type === "audio" || el.type === "note" || el.type === "text";
  let w = start.w;
  let hh = start.h;
  if (h.includes("e")) w = start.w + dx;
  if (h.includes("w")) w = start.w - dx;
  if (!fixedH && h.includes("s")) hh = start.h + dy;
  if (!fixedH && h.includes("n")) hh = start.h - dy;
  const corner = h.length === 2;
  if (keepRatio && corner && !fixedH) {
    const rw = Math.abs(w - start.w) / Math.max(1, start.w);
    const rh = Math.abs(hh - start.h) / Math.max(1, start.h);
    if (rw >= rh) {
      w = clamp(w, lim.minW, lim.maxW);
      hh = w / ratio;
    } else {
      hh = Math.max(lim.minH, hh);
      w = clamp(hh * ratio, lim.minW, lim.maxW);
      hh = w / ratio;
    }
  } else {
    w = clamp(w, lim.minW, lim.maxW);
    hh = fixedH ? start.h : Math.max(lim.minH, hh);
  }
  const x = h.includes("w") ? start.x + start.w - w : start.x;
  const y = h.includes("n") ? start.y + start.h - hh : start.y;
  return { x, y, w, h: hh };
}

/**
 * Snaps a moved box to the other boxes: per axis the nearest of the
 * left/centre/right (top/middle/bottom) line matches within `tol`; an axis
 * without a match is rounded to whole units. Answers the corrected offset and the guides.
 */
export function snapMove(moved: Rect, others: readonly Rect[], tol: number): { dx: number; dy: number; guides: Guide[] } {
  const lines = (r: Rect, axis: "x" | "y") => (axis === "x" ? [r.x, r.x + r.w / 2, r.x + r.w] : [r.y, r.y + r.h / 2, r.y + r.h]);
  const out = { dx: 0, dy: 0, guides: [] as Guide[] };
  for (const axis of ["x", "y"] as const) {
    let best: { d: number; pos: number } | null = null;
    const mine = lines(moved, axis);
    for (const o of others) for (const a of mine) for (const b of lines(o, axis)) {
      const d = b - a;
      if (Math.abs(d) <= tol && (!best || Math.abs(d) < Math.abs(best.d))) best = { d, pos: b };
    }
    if (!best) {
      const v = axis === "x" ? moved.x : moved.y;
      if (axis === "x") out.dx = Math.round(v) - v;
      else out.dy = Math.round(v) - v;
      continue;
    }
    if (axis === "x") out.dx = best.d;
    else out.dy = best.d;
    const shifted = axis === "x" ? { ...moved, x: moved.x + best.d } : { ...moved, y: moved.y + best.d };
    const sharing = [shifted, ...others.filter((o) => lines(o, axis).some((v) => Math.abs(v - best!.pos) <= 0.01))];
    const from = Math.min(...sharing.map((r) => (axis === "x" ? r.y : r.x)));
    const to = Math.max(...sharing.map((r) => (axis === "x" ? r.y + r.h : r.x + r.w)));
    out.guides.push({ axis, pos: best.pos, from, to });
  }
  return out;
}

/** The side whose midpoint is nearest the point within `within` (later sides win ties), else none. */
export function nearestSide(r: Rect, p: Point, within: number): Side | undefined {
  let best: Side | undefined;
  let bestD = within;
  for (const side of SIDES) {
    const m = sideMidpoint(r, side);
    const d = Math.hypot(m.x - p.x, m.y - p.y);
    if (d <= bestD) {
      bestD = d;
      best = side;
    }
  }
  return best;
}

export const inGrown = (r: Rect, p: Point, by: number) => pointInRect(p, growRect(r, by));

/** A handle in the middle of segment k of an elbow connector's path. */
export interface SegmentHandle {
  k: number;
  p: Point;
}

/**
 * The segment handles of an elbow path: one per segment at its middle, except
 * segments shorter than 18 screen pixels and end segments of 25 units or less.
 * Where the label covers the middle, the handle moves to the middle of the
 * longer uncovered part, or is left out when that part is too short.
 */
export function segmentHandles(points: readonly Point[], labelBox: Rect | undefined, zoom: number): SegmentHandle[] {
  const out: SegmentHandle[] = [];
  const minScreen = 18 / zoom;
  const label = labelBox ? growRect(labelBox, 8 / zoom) : undefined;
  for (let k = 0; k + 1 < points.length; k++) {
    const a = points[k];
    const b = points[k + 1];
    const horizontal = Math.abs(a.y - b.y) <= Math.abs(a.x - b.x);
    const from = horizontal ? Math.min(a.x, b.x) : Math.min(a.y, b.y);
    const to = horizontal ? Math.max(a.x, b.x) : Math.max(a.y, b.y);
    const length = to - from;
    const end = k === 0 || k === points.length - 2;
    if (length < minScreen || (end && length <= 25)) continue;
    const at = horizontal ? a.y : a.x;
    const point = (v: number): Point => (horizontal ? { x: v, y: at } : { x: at, y: v });
    let mid = (from + to) / 2;
    if (label && pointInRect(point(mid), label)) {
      const l0 = horizontal ? label.x : label.y;
      const l1 = horizontal ? label.x + label.w : label.y + label.h;
      const before = Math.max(0, l0 - from);
      const after = Math.max(0, to - l1);
      if (Math.max(before, after) < minScreen) continue;
      mid = before >= after ? (from + Math.min(l0, to)) / 2 : (Math.max(l1, from) + to) / 2;
    }
    out.push({ k, p: point(mid) });
  }
  return out;
}
