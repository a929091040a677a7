import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { element, link } from "../testing/builder";
import { boardOf } from "../testing/board";
import type { Point, Rect, Side } from "../types";
import { autoElbow, elbowCandidates, fallbackPath, stubLength, type ElbowEnd } from "./elbow";
import { connectorGeometry, elbowEnds } from "./geometry";
import { sideMidpoint, SIDE_VECTORS } from "./sides";

const end = (box: Rect, side: Side): ElbowEnd => ({ point: sideMidpoint(box, side), dir: SIDE_VECTORS[side], box });
const R = (x: number, y: number, w = 100, h = 100): Rect => ({ x, y, w, h });
const pts = (...xy: number[]): Point[] => xy.flatMap((v, i) => (i % 2 ? [] : [{ x: v, y: xy[i + 1] }]));

function winner(a: ElbowEnd, b: ElbowEnd, o = 0): number {
  const cands = elbowCandidates(a, b, o);
  let best = -1;
  cands.forEach((c, i) => {
    if (c.valid && (best < 0 || c.cost! < cands[best].cost!)) best = i;
  });
  return best;
}

describe("stubs", () => {
  it.each<[string, ElbowEnd, ElbowEnd, number]>([
    ["facing boxes 30 apart", end(R(0, 0), "right"), end(R(130, 0), "left"), 15],
    ["facing boxes 48 apart", end(R(0, 0), "right"), end(R(148, 0), "left"), 24],
    ["facing vertically 20 apart", end(R(0, 0), "bottom"), end(R(0, 120), "top"), 10],
    ["opposite but turned away", end(R(0, 0), "left"), end(R(130, 0), "right"), 24],
    ["not opposite", end(R(0, 0), "right"), end(R(130, 0), "top"), 24],
    ["an end without box", end(R(0, 0), "right"), { point: { x: 130, y: 50 }, dir: { x: -1, y: 0 } }, 24],
  ])("%s", (_n, a, b, len) => {
    expect(stubLength(a, b)).toBe(len);
  });
});

describe("elbow candidates", () => {
  it.each<[string, ElbowEnd, ElbowEnd, number, Point[]]>([
    ["a Z through the middle x", end(R(0, 0), "right"), end(R(300, 200), "left"), 0, pts(100, 50, 200, 50, 200, 250, 300, 250)],
    ["a Z through the middle y", end(R(0, 0), "bottom"), end(R(200, 300), "top"), 1, pts(50, 100, 50, 200, 250, 200, 250, 300)],
    ["an L over the end's stub x", end(R(0, 0), "right"), end(R(300, 300), "top"), 2, pts(100, 50, 350, 50, 350, 300)],
    ["an L over the start's stub x", end(R(0, 0), "bottom"), end(R(300, 300), "left"), 3, pts(50, 100, 50, 350, 300, 350)],
    [
      "over the top when the sides face away",
      end(R(0, 0), "left"),
      end(R(200, 0), "right"),
      6,
      pts(0, 50, -24, 50, -24, -24, 324, -24, 324, 50, 300, 50),
    ],
  ])("%s", (_n, a, b, index, path) => {
    expect(winner(a, b)).toBe(index);
    expect(autoElbow(a, b, 0)).toEqual(path);
  });

  it("places every candidate's corners from the stubs, the middle lines and the detour lines", () => {
    const a = end(R(0, 0), "right");
    const b = end(R(300, 200), "left");
    const o = 12;
    // s1 = (124, 50), s2 = (276, 250); the product of the differences is positive, so m = -1.
    const corners = elbowCandidates(a, b, o).map((c) => c.raw.slice(2, -2));
    expect(corners).toEqual([
      pts(188, 50, 188, 250),
      pts(124, 138, 276, 138),
      pts(276, 50),
      pts(124, 250),
      pts(-24 + o, 50, -24 + o, 250),
      pts(424 + o, 50, 424 + o, 250),
      pts(124, -24 + o, 276, -24 + o),
      pts(124, 324 + o, 276, 324 + o),
    ]);
    // Left and right lines run back against the stubs.
    expect(elbowCandidates(a, b, o).map((c) => c.valid)).toEqual([true, true, true, true, false, false, true, true]);
  });

  it("refuses candidates that pass through a grown end box", () => {
    // B lies beside A: running along A's stub line would cut through it.
    const a = end(R(0, 0), "right");
    const b = end(R(200, 20), "top");
    const cands = elbowCandidates(a, b, 0);
    expect(cands[2].valid).toBe(false);
    expect(cands[3].valid).toBe(true);
  });

  it.each<[string, ElbowEnd, ElbowEnd, Point[]]>([
    ["both horizontal", { point: { x: 0, y: 0 }, dir: { x: 1, y: 0 } }, { point: { x: 10, y: 40 }, dir: { x: -1, y: 0 } }, pts(0, 0, 5, 0, 5, 40, 10, 40)],
    ["both vertical", { point: { x: 0, y: 0 }, dir: { x: 0, y: 1 } }, { point: { x: 40, y: 10 }, dir: { x: 0, y: -1 } }, pts(0, 0, 0, 5, 40, 5, 40, 10)],
    ["horizontal then vertical", { point: { x: 0, y: 0 }, dir: { x: 1, y: 0 } }, { point: { x: 40, y: 10 }, dir: { x: 0, y: -1 } }, pts(0, 0, 40, 0, 40, 10)],
    ["vertical then horizontal", { point: { x: 0, y: 0 }, dir: { x: 0, y: 1 } }, { point: { x: 40, y: 10 }, dir: { x: 1, y: 0 } }, pts(0, 0, 0, 10, 40, 10)],
  ])("falls back on the end points when %s", (_n, a, b, path) => {
    expect(fallbackPath(a, b)).toEqual(path);
  });

  it("does not let a stub cut through the other box", () => {
    // Both enter from the top, B stacked right above A: A's stub would run through B.
    const a = end(R(0, 0), "top");
    const b = end(R(0, -110), "top");
    expect(elbowCandidates(a, b, 0).some((c) => c.valid)).toBe(false);
  });

  it("falls back when the boxes nearly touch", () => {
    const a = end(R(0, 0), "right");
    const b = end(R(104, 40), "left");
    expect(elbowCandidates(a, b, 0).some((c) => c.valid)).toBe(false);
    expect(autoElbow(a, b, 0)).toEqual(pts(100, 50, 102, 50, 102, 90, 104, 90));
  });
});

describe("elbow paths (properties)", () => {
  const side = fc.constantFrom<Side | undefined>("top", "right", "bottom", "left", undefined);
  const rect = fc.record({
    x: fc.integer({ min: -400, max: 400 }),
    y: fc.integer({ min: -400, max: 400 }),
    w: fc.integer({ min: 1, max: 200 }),
    h: fc.integer({ min: 1, max: 200 }),
  });

  const inside = (p: Point, q: Point, r: Rect) => {
    // Whether the segment passes through the open inside of the box.
    const x0 = Math.min(p.x, q.x);
    const x1 = Math.max(p.x, q.x);
    const y0 = Math.min(p.y, q.y);
    const y1 = Math.max(p.y, q.y);
    return Math.max(x0, r.x) < Math.min(x1, r.x + r.w) - 1e-9 && Math.max(y0, r.y) < Math.min(y1, r.y + r.h) - 1e-9
      ? true
      : x0 === x1
        ? x0 > r.x && x0 < r.x + r.w && Math.max(y0, r.y) < Math.min(y1, r.y + r.h)
        : y0 > r.y && y0 < r.y + r.h && Math.max(x0, r.x) < Math.min(x1, r.x + r.w);
  };

  it("are orthogonal, end on their ports and avoid both end boxes whenever a candidate exists", () => {
    fc.assert(
      fc.property(rect, rect, side, side, fc.integer({ min: 0, max: 3 }), (ra, rb, sa, sb, parallel) => {
        const a = element("shape", "a", ra);
        const b = element("shape", "b", rb);
        const links = Array.from({ length: parallel + 1 }, (_, i) =>
          link(`c${i}`, sa ? { id: "a", side: sa } : "a", sb ? { id: "b", side: sb } : "b", { mode: "elbow" }),
        );
        const { rectOf, ports } = boardOf([a, b, ...links]);
        for (const c of links) {
          const g = connectorGeometry(c, rectOf, ports);
          const p = g.points;
          expect(p[0]).toEqual(g.start);
          expect(p[p.length - 1]).toEqual(g.end);
          const port = (k: "from" | "to") => ports.ports.get(`${c.id}:${k}`)!.point;
          expect(g.start).toEqual(port("from"));
          expect(g.end).toEqual(port("to"));
          for (let i = 1; i < p.length; i++) {
            expect(Math.abs(p[i].x - p[i - 1].x) < 1e-9 || Math.abs(p[i].y - p[i - 1].y) < 1e-9).toBe(true);
          }
          const [ea, eb] = elbowEnds(c, rectOf, ports);
          const o = ports.lanes.get(c.id) ?? 0;
          const routable = elbowCandidates(ea, eb, o).some((x) => x.valid) || elbowCandidates(ea, eb, 0).some((x) => x.valid);
          if (!routable) continue;
          for (let i = 1; i < p.length; i++) {
            expect(inside(p[i - 1], p[i], ra)).toBe(false);
            expect(inside(p[i - 1], p[i], rb)).toBe(false);
          }
        }
      }),
      { numRuns: 400 },
    );
  });
});
