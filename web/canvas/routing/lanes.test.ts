import { describe, expect, it } from "vitest";
import { element, link } from "../testing/builder";
import { boardOf } from "../testing/board";
import type { Point } from "../types";
import { connectorGeometry } from "./geometry";
import { dragConnectorSegment, segmentSnapTargets, snapToTarget } from "./lanes";

const pts = (...xy: number[]): Point[] => xy.flatMap((v, i) => (i % 2 ? [] : [{ x: v, y: xy[i + 1] }]));
const a = element("shape", "a", { x: 0, y: 0, w: 100, h: 100 });
const b = element("shape", "b", { x: 300, y: 200, w: 100, h: 100 });
const setup = (extra: Record<string, unknown> = {}) => {
  const c = link("c", "a", "b", { mode: "elbow", ...extra });
  return { c, ...boardOf([a, b, c]) };
};

describe("manual lanes", () => {
  it("starts from the automatic path", () => {
    const { c, rectOf, ports } = setup();
    expect(connectorGeometry(c, rectOf, ports).points).toEqual(pts(100, 50, 200, 50, 200, 250, 300, 250));
  });

  it.each<[string, number, number, unknown, Point[]]>([
    ["a middle segment moves its own lane", 1, 150, { lanes: [{ d: "v", at: 150 }], from: "right", to: "left" }, pts(100, 50, 150, 50, 150, 250, 300, 250)],
    [
      "the first segment puts a lane in front",
      0,
      20,
      { lanes: [{ d: "h", at: 20 }, { d: "v", at: 200 }], from: "right", to: "left" },
      pts(100, 50, 124, 50, 124, 20, 200, 20, 200, 250, 300, 250),
    ],
    [
      "the last segment puts a lane at the back",
      2,
      280,
      { lanes: [{ d: "v", at: 200 }, { d: "h", at: 280 }], from: "right", to: "left" },
      pts(100, 50, 200, 50, 200, 280, 276, 280, 276, 250, 300, 250),
    ],
    ["back onto the automatic place removes the route", 1, 200, undefined, pts(100, 50, 200, 50, 200, 250, 300, 250)],
  ])("dragging: %s", (_n, k, at, route, path) => {
    const { c, rectOf, ports } = setup();
    const next = dragConnectorSegment(c, rectOf, ports, k, at);
    expect(next).toEqual(route);
    const moved = link("c", "a", "b", { mode: "elbow", ...(next ? { route: next } : {}) });
    expect(connectorGeometry(moved, rectOf, ports).points).toEqual(path);
  });

  it("drops lanes that fold back onto their neighbours", () => {
    const route = { lanes: [{ d: "h", at: 20 }, { d: "v", at: 200 }], from: "right", to: "left" };
    const { c, rectOf, ports } = setup({ route });
    expect(connectorGeometry(c, rectOf, ports).points).toEqual(pts(100, 50, 124, 50, 124, 20, 200, 20, 200, 250, 300, 250));
    // Lanes read off the path: v 124, h 20, v 200. Moving the last one onto x 124 folds the h lane away.
    expect(dragConnectorSegment(c, rectOf, ports, 3, 124.005)).toEqual({ lanes: [{ d: "v", at: 124 }], from: "right", to: "left" });
  });

  it("goes round the element when the lane lies behind it", () => {
    const route = { lanes: [{ d: "v", at: -50 }], from: "right", to: "left" };
    const { c, rectOf, ports } = setup({ route });
    expect(connectorGeometry(c, rectOf, ports).points).toEqual(pts(100, 50, 124, 50, 124, 132, -50, 132, -50, 250, 300, 250));
  });

  it("keeps the current route when nothing can change", () => {
    const route = { lanes: [{ d: "v", at: 150 }] };
    const { c, rectOf, ports } = setup({ route });
    expect(dragConnectorSegment(c, rectOf, ports, 9, 10)).toBe(c.route);
    expect(dragConnectorSegment(c, rectOf, ports, 1, NaN)).toBe(c.route);
    const straight = link("s", "a", "b");
    expect(dragConnectorSegment(straight, rectOf, ports, 0, 10)).toBeUndefined();
    const free = link("f", "a", { x: 500, y: 500 }, { mode: "elbow" });
    expect(dragConnectorSegment(free, rectOf, ports, 0, 10)).toBeUndefined();
  });

  it("is ignored while the connector is not eligible", () => {
    const route = { lanes: [{ d: "v", at: 150 }] };
    const c = link("c", "a", "gone", { mode: "elbow", route, x: 300, y: 200, w: 10, h: 10 });
    const { rectOf, ports } = boardOf([a, c]);
    const p = connectorGeometry(c, rectOf, ports).points;
    expect(p.some((q) => q.x === 150)).toBe(false);
  });
});

describe("snapping", () => {
  it("offers the ends, the element centres and the other segments of the same orientation", () => {
    const route = { lanes: [{ d: "v", at: 150 }, { d: "h", at: 120 }, { d: "v", at: 250 }] };
    const { c, rectOf, ports } = setup({ route });
    const path = connectorGeometry(c, rectOf, ports).points;
    expect(path).toEqual(pts(100, 50, 150, 50, 150, 120, 250, 120, 250, 250, 300, 250));
    expect(segmentSnapTargets(c, rectOf, ports, 1)).toEqual({ d: "v", targets: [100, 300, 50, 350, 250] });
    expect(segmentSnapTargets(c, rectOf, ports, 2)).toEqual({ d: "h", targets: [50, 250, 50, 250] });
    expect(segmentSnapTargets(c, rectOf, ports, 7)).toBeUndefined();
  });

  it.each<[number, number[], number, number]>([
    [104, [100, 300], 5, 100],
    [106, [100, 300], 5, 106],
    [105, [100, 110], 5, 110],
    [105, [], 5, 105],
  ])("snaps %d to %j within %d as %d", (v, targets, t, out) => {
    expect(snapToTarget(v, targets, t)).toBe(out);
  });
});
