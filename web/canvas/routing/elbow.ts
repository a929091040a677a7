// The orthogonal router: stubs out of the end boxes, eight candidate paths, cost and fallback.
import { EPS } from "../geometry";
import type { Point, Rect } from "../types";

export const STUB = 24;
export const CLEARANCE = 8;
export const DETOUR = 24;
export const BEND_COST = 40;

/** One end of an orthogonal path: its point, outward unit direction and element box (when it has one). */
export interface ElbowEnd {
  point: Point;
  dir: Point;
  box?: Rect;
}

const isOpposite = (a: Point, b: Point) => a.x === -b.x && a.y === -b.y;

/** Both stubs: 24, or half the gap when two facing boxes are less than 48 apart. */
export function stubLength(a: ElbowEnd, b: ElbowEnd): number {
  if (!a.box || !b.box || !isOpposite(a.dir, b.dir)) return STUB;
  const A = a.box;
  const B = b.box;
  let gap: number;
  if (a.dir.x > 0) gap = B.x - (A.x + A.w);
  else if (a.dir.x < 0) gap = A.x - (B.x + B.w);
  else if (a.dir.y > 0) gap = B.y - (A.y + A.h);
  else gap = A.y - (B.y + B.h);
  return gap > 0 && gap < 2 * STUB ? gap / 2 : STUB;
}

/** The point the stub length beyond the box edge, in line with the end point; an end without box is its own. */
export function stubPoint(e: ElbowEnd, len: number): Point {
  const r = e.box;
  if (!r) return { x: e.point.x, y: e.point.y };
  if (e.dir.x > 0) return { x: r.x + r.w + len, y: e.point.y };
  if (e.dir.x < 0) return { x: r.x - len, y: e.point.y };
  if (e.dir.y > 0) return { x: e.point.x, y: r.y + r.h + len };
  return { x: e.point.x, y: r.y - len };
}

const same = (a: Point, b: Point) => Math.abs(a.x - b.x) <= EPS && Math.abs(a.y - b.y) <= EPS;

/** Drops repeated points and points between two collinear neighbours. */
export function simplifyPath(points: readonly Point[]): Point[] {
  const out: Point[] = [];
  for (const p of points) {
    if (out.length > 0 && same(out[out.length - 1], p)) continue;
    while (out.length >= 2) {
      const a = out[out.length - 2];
      const b = out[out.length - 1];
      const col = (Math.abs(a.x - b.x) <= EPS && Math.abs(b.x - p.x) <= EPS) || (Math.abs(a.y - b.y) <= EPS && Math.abs(b.y - p.y) <= EPS);
      if (!col) break;
      out.pop();
    }
    out.push({ x: p.x, y: p.y });
  }
  return out;
}

export function pathCost(points: readonly Point[]): number {
  let len = 0;
  for (let i = 1; i < points.length; i++) len += Math.abs(points[i].x - points[i - 1].x) + Math.abs(points[i].y - points[i - 1].y);
  return len + BEND_COST * Math.max(0, points.length - 2);
}

function strictlyInside(p: Point, r: Rect): boolean {
  return p.x > r.x && p.x < r.x + r.w && p.y > r.y && p.y < r.y + r.h;
}

/** Whether an axis-aligned segment passes through the open inside of a box. */
export function segmentThroughBox(a: Point, b: Point, r: Rect): boolean {
  if (Math.abs(a.y - b.y) <= EPS) {
    if (!(a.y > r.y && a.y < r.y + r.h)) return false;
    return Math.max(Math.min(a.x, b.x), r.x) < Math.min(Math.max(a.x, b.x), r.x + r.w);
  }
  if (!(a.x > r.x && a.x < r.x + r.w)) return false;
  return Math.max(Math.min(a.y, b.y), r.y) < Math.min(Math.max(a.y, b.y), r.y + r.h);
}

/**
 * Checks a raw candidate path [start, stub1, ...corners, stub2, end] against
 * the grown end boxes (either may be missing). A stub leaves its own box, so
 * it is only checked against the other one.
 */
export function validCandidate(raw: readonly Point[], a: ElbowEnd, b: ElbowEnd, obstacles: readonly (Rect | undefined)[]): boolean {
  const n = raw.length;
  const stub1 = raw[1];
  const stub2 = raw[n - 2];
  const [oa, ob] = obstacles;
  if (oa && (strictlyInside(stub1, oa) || strictlyInside(stub2, oa))) return false;
  if (ob && (strictlyInside(stub1, ob) || strictlyInside(stub2, ob))) return false;
  let px = 0;
  let py = 0;
  let first = true;
  for (let i = 0; i < n - 1; i++) {
    const p = raw[i];
    const q = raw[i + 1];
    const dx = q.x - p.x;
    const dy = q.y - p.y;
    if (Math.abs(dx) < EPS && Math.abs(dy) < EPS) continue;
    let sx: number;
    let sy: number;
    if (Math.abs(dy) <= EPS) {
      sx = Math.sign(dx);
      sy = 0;
    } else if (Math.abs(dx) <= EPS) {
      sx = 0;
      sy = Math.sign(dy);
    } else return false;
    if (first) {
      if (sx !== a.dir.x || sy !== a.dir.y) return false;
      first = false;
    } else if (sx === -px && sy === -py) return false;
    px = sx;
    py = sy;
    if (oa && i !== 0 && segmentThroughBox(p, q, oa)) return false;
    if (ob && i !== n - 2 && segmentThroughBox(p, q, ob)) return false;
  }
  return !first && px === -b.dir.x && py === -b.dir.y;
}

function candidates(s1: Point, s2: Point, extent: Rect, o: number): Point[][] {
  const m = (s2.x - s1.x) * (s2.y - s1.y) > 0 ? -1 : 1;
  const mx = (s1.x + s2.x) / 2 + o * m;
  const my = (s1.y + s2.y) / 2 + o * m;
  const left = extent.x - DETOUR + o;
  const right = extent.x + extent.w + DETOUR + o;
  const top = extent.y - DETOUR + o;
  const bottom = extent.y + extent.h + DETOUR + o;
  return [
    [{ x: mx, y: s1.y }, { x: mx, y: s2.y }],
    [{ x: s1.x, y: my }, { x: s2.x, y: my }],
    [{ x: s2.x, y: s1.y }],
    [{ x: s1.x, y: s2.y }],
    [{ x: left, y: s1.y }, { x: left, y: s2.y }],
    [{ x: right, y: s1.y }, { x: right, y: s2.y }],
    [{ x: s1.x, y: top }, { x: s2.x, y: top }],
    [{ x: s1.x, y: bottom }, { x: s2.x, y: bottom }],
  ];
}

function unionBox(rs: Rect[]): Rect {
  const x = Math.min(...rs.map((r) => r.x));
  const y = Math.min(...rs.map((r) => r.y));
  return { x, y, w: Math.max(...rs.map((r) => r.x + r.w)) - x, h: Math.max(...rs.map((r) => r.y + r.h)) - y };
}

export interface ElbowCandidate {
  /** The raw path: start, stub, corners, stub, end. */
  raw: Point[];
  valid: boolean;
  /** The simplified path and its cost, for a valid candidate. */
  path?: Point[];
  cost?: number;
}

interface Frame {
  s1: Point;
  s2: Point;
  obstacles: (Rect | undefined)[];
  extent: Rect;
}

function grown(r: Rect | undefined): Rect | undefined {
  return r && { x: r.x - CLEARANCE, y: r.y - CLEARANCE, w: r.w + 2 * CLEARANCE, h: r.h + 2 * CLEARANCE };
}

/** Stub points, grown obstacles and the extent box of two ends. */
function frameOf(a: ElbowEnd, b: ElbowEnd): Frame {
  const len = stubLength(a, b);
  const s1 = stubPoint(a, len);
  const s2 = stubPoint(b, len);
  const boxes = [a.box, b.box].filter((r): r is Rect => r !== undefined);
  const extent = boxes.length > 0 ? unionBox(boxes) : unionBox([{ x: s1.x, y: s1.y, w: 0, h: 0 }, { x: s2.x, y: s2.y, w: 0, h: 0 }]);
  return { s1, s2, obstacles: [grown(a.box), grown(b.box)], extent };
}

/** The eight candidates for two ends and a lane offset, in the order they are tried. */
export function elbowCandidates(a: ElbowEnd, b: ElbowEnd, o: number): ElbowCandidate[] {
  const { s1, s2, obstacles, extent } = frameOf(a, b);
  return candidates(s1, s2, extent, o).map((corners) => {
    const raw = [a.point, s1, ...corners, s2, b.point];
    if (!validCandidate(raw, a, b, obstacles)) return { raw, valid: false };
    const path = simplifyPath(raw);
    return { raw, valid: true, path, cost: pathCost(path) };
  });
}

function route(a: ElbowEnd, b: ElbowEnd, o: number, frame: Frame): Point[] | undefined {
  const { s1, s2, obstacles, extent } = frame;
  let best: Point[] | undefined;
  let bestCost = Infinity;
  for (const corners of candidates(s1, s2, extent, o)) {
    const raw = [a.point, s1, ...corners, s2, b.point];
    if (!validCandidate(raw, a, b, obstacles)) continue;
    const path = simplifyPath(raw);
    const cost = pathCost(path);
    if (cost < bestCost) {
      bestCost = cost;
      best = path;
    }
  }
  return best;
}

/** The path built from the end points alone when no candidate is valid. */
export function fallbackPath(a: ElbowEnd, b: ElbowEnd): Point[] {
  const s = a.point;
  const e = b.point;
  const hA = a.dir.y === 0;
  const hB = b.dir.y === 0;
  if (hA && hB) {
    const mx = (s.x + e.x) / 2;
    return simplifyPath([s, { x: mx, y: s.y }, { x: mx, y: e.y }, e]);
  }
  if (!hA && !hB) {
    const my = (s.y + e.y) / 2;
    return simplifyPath([s, { x: s.x, y: my }, { x: e.x, y: my }, e]);
  }
  return simplifyPath([s, hA ? { x: e.x, y: s.y } : { x: s.x, y: e.y }, e]);
}

/** The automatic orthogonal path between two ends with a lane offset. */
export function autoElbow(a: ElbowEnd, b: ElbowEnd, offset: number): Point[] {
  const frame = frameOf(a, b);
  return route(a, b, offset, frame) ?? (offset !== 0 ? route(a, b, 0, frame) : undefined) ?? fallbackPath(a, b);
}
