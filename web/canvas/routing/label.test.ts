import { describe, expect, it } from "vitest";
import { element, link } from "../testing/builder";
import { boardOf } from "../testing/board";
import { connectorGeometry, type ConnectorGeometry } from "./geometry";
import { arrowHead, connectorBox, connectorLabelBox, connectorPathData, labelPosAt } from "./label";

const line = (points: { x: number; y: number }[]): ConnectorGeometry => ({
  start: points[0],
  end: points[points.length - 1],
  points,
  startDir: { x: -1, y: 0 },
  endDir: { x: 1, y: 0 },
});

describe("curves", () => {
  const a = element("shape", "a", { x: 0, y: 0, w: 100, h: 100 });
  const b = element("shape", "b", { x: 300, y: 0, w: 100, h: 100 });

  it("builds the control points from the end directions and samples 33 points", () => {
    const c = link("c", "a", "b", { mode: "curve" });
    const { rectOf, ports } = boardOf([a, b, c]);
    const g = connectorGeometry(c, rectOf, ports);
    expect(g.curve).toEqual([
      { x: 100, y: 50 },
      { x: 180, y: 50 },
      { x: 220, y: 50 },
      { x: 300, y: 50 },
    ]);
    expect(g.points).toHaveLength(33);
    expect(g.points[16]).toEqual({ x: 200, y: 50 });
    expect(g.startDir).toEqual({ x: -1, y: 0 });
    expect(g.endDir).toEqual({ x: 1, y: 0 });
    expect(connectorPathData(g)).toBe("M 100 50 C 180 50 220 50 300 50");
  });

  it("shifts parallel curves sideways by their lane offsets", () => {
    const c1 = link("c1", "a", "b", { mode: "curve" });
    const c2 = link("c2", "b", "a", { mode: "curve" });
    const { rectOf, ports } = boardOf([a, b, c1, c2]);
    // The ports split the shared sides (y 37.5 and 62.5); offsets -6 and +6 then push the handles further apart.
    expect(connectorGeometry(c1, rectOf, ports).curve![1]).toEqual({ x: 180, y: 31.5 });
    expect(connectorGeometry(c2, rectOf, ports).curve![1]).toEqual({ x: 220, y: 68.5 });
  });

  it("keeps at least 30 units of handle for close ends", () => {
    const near = element("shape", "n", { x: 110, y: 0, w: 100, h: 100 });
    const c = link("c", "a", "n", { mode: "curve" });
    const { rectOf, ports } = boardOf([a, near, c]);
    expect(connectorGeometry(c, rectOf, ports).curve![1]).toEqual({ x: 130, y: 50 });
  });
});

describe("path data and arrowheads", () => {
  it("writes M and L with coordinates rounded to two decimals", () => {
    expect(connectorPathData(line([{ x: 0.004, y: -0.001 }, { x: 10.126, y: 5 }, { x: 20, y: 5.5 }]))).toBe("M 0 0 L 10.13 5 L 20 5.5");
  });

  it.each([
    ["none", undefined],
    ["dot", { kind: "dot", center: { x: 10, y: 0 }, radius: 2 }],
    ["arrow", { kind: "arrow", points: [{ x: 6, y: 2 }, { x: 10, y: 0 }, { x: 6, y: -2 }] }],
    ["triangle", { kind: "triangle", points: [{ x: 6, y: 2 }, { x: 10, y: 0 }, { x: 6, y: -2 }] }],
  ])("a %s head", (kind, head) => {
    expect(arrowHead(kind, { x: 10, y: 0 }, { x: 1, y: 0 }, 4)).toEqual(head);
  });
});

describe("labels", () => {
  const g = line([{ x: 0, y: 0 }, { x: 100, y: 0 }, { x: 100, y: 100 }]);

  it("has no box for an empty or blank label", () => {
    expect(connectorLabelBox(g, "", "s", 0.5)).toBeUndefined();
    expect(connectorLabelBox(g, "   ", "s", 0.5)).toBeUndefined();
  });

  it("centres the measured label plus its margin on the point at labelPos", () => {
    // "ab" at 12: width ceil(2 × 12 × 0.58) = 14, height ceil(12 × 1.3) = 16, plus 8 each.
    expect(connectorLabelBox(g, "ab", "s", 0.5)).toEqual({ x: 89, y: -12, w: 22, h: 24 });
    expect(connectorLabelBox(g, "ab", "s", 0.75)).toEqual({ x: 89, y: 38, w: 22, h: 24 });
    expect(connectorBox(g, connectorLabelBox(g, "ab", "s", 0.5))).toEqual({ x: 0, y: -12, w: 111, h: 112 });
  });

  it("finds the fraction of the path at the projection of a point", () => {
    expect(labelPosAt(g.points, { x: 130, y: 50 })).toBe(0.75);
    expect(labelPosAt(g.points, { x: -50, y: 10 })).toBe(0);
    expect(labelPosAt([{ x: 1, y: 1 }, { x: 1, y: 1 }], { x: 5, y: 5 })).toBe(0);
  });
});
