// Pen input: stored strokes (simplified, relative points) and their drawable outlines.
import { getStroke } from "perfect-freehand";
import type { Rect } from "./types";

export const MAX_PEN_POINTS = 2000;

const r1 = (v: number) => Math.round(v * 10) / 10;
const r2 = (v: number) => Math.round(v * 100) / 100;

/** Douglas–Peucker over (x, y, pressure) triples; keeps the first and last point. */
function simplify(points: readonly number[], tolerance: number): number[] {
  const n = points.length / 3;
  if (n <= 2) return points.slice();
  const keep = new Uint8Array(n);
  keep[0] = 1;
  keep[n - 1] = 1;
  const stack: [number, number][] = [[0, n - 1]];
  const t2 = tolerance * tolerance;
  while (stack.length > 0) {
    const [a, b] = stack.pop()!;
    const ax = points[a * 3], ay = points[a * 3 + 1];
    const dx = points[b * 3] - ax, dy = points[b * 3 + 1] - ay;
    const len2 = dx * dx + dy * dy;
    let far = -1;
    let farD = t2;
    for (let i = a + 1; i < b; i++) {
      const px = points[i * 3] - ax, py = points[i * 3 + 1] - ay;
      let d: number;
      if (len2 === 0) d = px * px + py * py;
      else {
        const t = Math.max(0, Math.min(1, (px * dx + py * dy) / len2));
        const ex = px - t * dx, ey = py - t * dy;
        d = ex * ex + ey * ey;
      }
      if (d > farD) {
        farD = d;
        far = i;
      }
    }
    if (far >= 0) {
      keep[far] = 1;
      stack.push([a, far], [far, b]);
    }
  }
  const out: number[] = [];
  for (let i = 0; i < n; i++) if (keep[i]) out.push(points[i * 3], points[i * 3 + 1], points[i * 3 + 2]);
  return out;
}

/** At most `MAX_PEN_POINTS` triples: simplified with a doubling tolerance, else sampled evenly. */
export function capPenPoints(points: readonly number[]): number[] {
  let out = points.slice();
  if (out.length / 3 <= 2) return out;
  let tolerance = 0.5;
  for (let i = 0; i < 24 && out.length / 3 > MAX_PEN_POINTS; i++) {
    out = simplify(points, tolerance);
    tolerance *= 2;
  }
  const n = out.length / 3;
  if (n > MAX_PEN_POINTS) {
    const sampled: number[] = [];
    for (let i = 0; i < MAX_PEN_POINTS; i++) {
      const j = Math.round((i * (n - 1)) / (MAX_PEN_POINTS - 1));
      sampled.push(out[j * 3], out[j * 3 + 1], out[j * 3 + 2]);
    }
    out = sampled;
  }
  return out;
}

/** The pen element's box and relative points for absolute (x, y, pressure) triples; none without points. */
export function penStrokeToElement(absolute: readonly number[], width: number): (Rect & { points: number[] }) | undefined {
  if (absolute.length < 3) return undefined;
  const pts = capPenPoints(absolute);
  let minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
  for (let i = 0; i < pts.length; i += 3) {
    minX = Math.min(minX, pts[i]);
    maxX = Math.max(maxX, pts[i]);
    minY = Math.min(minY, pts[i + 1]);
    maxY = Math.max(maxY, pts[i + 1]);
  }
  const half = width / 2;
  const x = r1(minX - half);
  const y = r1(minY - half);
  const points: number[] = [];
  for (let i = 0; i < pts.length; i += 3)
    points.push(r1(pts[i] - x), r1(pts[i + 1] - y), r2(Math.max(0, Math.min(1, pts[i + 2]))));
  return { x, y, w: r1(maxX - minX + width), h: r1(maxY - minY + width), points };
}

/** SVG path data of a stroke's outline; `points` are (x, y, pressure) triples. */
export function penOutlinePath(points: readonly number[], width: number, highlighter: boolean): string {
  const input: [number, number, number][] = [];
  let mouse = true;
  for (let i = 0; i + 2 < points.length; i += 3) {
    input.push([points[i], points[i + 1], points[i + 2]]);
    if (points[i + 2] !== 0.5) mouse = false;
  }
  if (input.length === 0) return "";
  const outline = getStroke(input, {
    size: width,
    thinning: highlighter ? 0 : 0.5,
    smoothing: 0.5,
    streamline: 0.4,
    simulatePressure: mouse && !highlighter,
  });
  if (outline.length === 0) return "";
  const f = (v: number) => String(r2(v));
  let d = `M${f(outline[0][0])},${f(outline[0][1])}Q`;
  for (let i = 0; i < outline.length; i++) {
    const [x0, y0] = outline[i];
    const [x1, y1] = outline[(i + 1) % outline.length];
    d += `${f(x0)},${f(y0)} ${f((x0 + x1) / 2)},${f((y0 + y1) / 2)} `;
  }
  return d.trimEnd() + "Z";
}
