import { describe, expect, it } from "vitest";
import { element, link } from "../testing/builder";
import { boardOf } from "../testing/board";
import type { Rect } from "../types";
import { connectorEnds, connectorGeometry } from "./geometry";
import { connectorSides, pairSides } from "./sides";

const box = (id: string, x: number, y: number, w = 100, h = 100, extra = {}) => element("shape", id, { x, y, w, h, ...extra });

describe("pair rule", () => {
  const A: Rect = { x: 0, y: 0, w: 100, h: 100 };
  it.each<[string, Rect, { from: string; to: string }]>([
    ["right of", { x: 200, y: 30, w: 100, h: 100 }, { from: "right", to: "left" }],
    ["left of", { x: -300, y: 30, w: 100, h: 100 }, { from: "left", to: "right" }],
    ["below", { x: 30, y: 200, w: 100, h: 100 }, { from: "bottom", to: "top" }],
    ["above", { x: 30, y: -300, w: 100, h: 100 }, { from: "top", to: "bottom" }],
    ["diagonal with equal gaps goes horizontal", { x: 200, y: 200, w: 100, h: 100 }, { from: "right", to: "left" }],
    ["overlapping to the right picks the nearest sides", { x: 80, y: 10, w: 100, h: 80 }, { from: "right", to: "left" }],
    ["overlapping below picks the nearest sides", { x: 10, y: 70, w: 80, h: 100 }, { from: "bottom", to: "top" }],
  ])("B %s A", (_n, B, sides) => {
    expect(pairSides(A, B)).toEqual(sides);
  });
});

describe("connector sides", () => {
  const a = box("a", 0, 0);
  const b = box("b", 300, 200);
  it("keeps given sides and answers none for free ends", () => {
    const { rectOf } = boardOf([a, b]);
    expect(connectorSides(link("c", { id: "a", side: "top" }, { id: "b", side: "top" }), rectOf)).toEqual({ from: "top", to: "top" });
    expect(connectorSides(link("c", "a", { x: 500, y: 50 }), rectOf)).toEqual({ from: "right" });
    expect(connectorSides(link("c", { x: 500, y: 50 }, { x: 0, y: 0 }), rectOf)).toEqual({});
    expect(connectorSides(link("c", "a", "gone", { x: 400, y: 0, w: 100, h: 100 }), rectOf)).toEqual({ from: "right" });
  });

  it("gives the other end the opposite side when it lies wholly beyond the given one", () => {
    const { rectOf } = boardOf([a, b]);
    expect(connectorSides(link("c", { id: "a", side: "bottom" }, "b"), rectOf)).toEqual({ from: "bottom", to: "top" });
    expect(connectorSides(link("c", "a", { id: "b", side: "left" }), rectOf)).toEqual({ from: "right", to: "left" });
    // b is not wholly above a: the pair rule from b's point of view decides.
    expect(connectorSides(link("c", { id: "a", side: "top" }, "b"), rectOf)).toEqual({ from: "top", to: "left" });
  });

  it("lets a given side win over the route's, and the route's over the automatic one", () => {
    const { rectOf } = boardOf([a, b]);
    const route = { lanes: [{ d: "v", at: 200 }], from: "bottom", to: "top" };
    expect(connectorSides(link("c", "a", "b", { mode: "elbow", route }), rectOf)).toEqual({ from: "bottom", to: "top" });
    expect(connectorSides(link("c", { id: "a", side: "left" }, "b", { mode: "elbow", route }), rectOf)).toEqual({
      from: "left",
      to: "top",
    });
    // A route only counts while both elements exist.
    expect(connectorSides(link("c", "a", "gone", { mode: "elbow", route, x: 400, w: 100 }), rectOf)).toEqual({ from: "right" });
  });
});

describe("ports and lanes", () => {
  it("spreads two ends on one side so they do not cross", () => {
    const src = box("src", 0, 100, 100, 100);
    const up = box("up", 300, 0);
    const down = box("down", 300, 300);
    const c1 = link("c1", { id: "src", side: "right" }, "down");
    const c2 = link("c2", { id: "src", side: "right" }, "up");
    const { rectOf, ports } = boardOf([src, up, down, c1, c2]);
    expect(ports.ports.get("c2:from")).toEqual({ side: "right", point: { x: 100, y: 137.5 }, index: 0, count: 2 });
    expect(ports.ports.get("c1:from")).toMatchObject({ point: { x: 100, y: 162.5 }, index: 1 });
    expect(connectorEnds(c2, rectOf, ports).start.point).toEqual({ x: 100, y: 137.5 });
  });

  it("gives parallel connectors offsets -12, 0 and 12 in id order", () => {
    const els = [box("a", 0, 0), box("b", 300, 0), link("k3", "a", "b"), link("k1", "b", "a"), link("k2", "a", "b"), link("solo", "a", { x: 0, y: 500 })];
    const { ports } = boardOf(els);
    expect([...ports.lanes.entries()].sort()).toEqual([
      ["k1", -12],
      ["k2", 0],
      ["k3", 12],
    ]);
  });

  it("keeps a single end on a triangle at the middle of the box edge", () => {
    const tri = box("t", 0, 0, 100, 100, { shape: "triangle" });
    const c = link("c", { id: "t", side: "left" }, { x: -200, y: 50 });
    const { rectOf, ports } = boardOf([tri, c]);
    expect(connectorEnds(c, rectOf, ports).start.point).toEqual({ x: 0, y: 50 });
  });

  it("moves shared ends onto the outline of ellipses and diamonds", () => {
    const ell = box("e", 0, 0, 100, 100, { shape: "ellipse" });
    const dia = box("d", 0, 300, 100, 100, { shape: "diamond" });
    const els = [
      ell,
      dia,
      link("c1", { id: "e", side: "top" }, { x: 0, y: -100 }),
      link("c2", { id: "e", side: "top" }, { x: 100, y: -100 }),
      link("c3", { id: "d", side: "top" }, { x: 0, y: -100 }),
      link("c4", { id: "d", side: "top" }, { x: 100, y: -100 }),
    ];
    const { ports } = boardOf(els);
    const p1 = ports.ports.get("c1:from")!.point;
    expect(p1.x).toBe(37.5);
    expect(((p1.x - 50) / 50) ** 2 + ((p1.y - 50) / 50) ** 2).toBeCloseTo(1, 9);
    expect(ports.ports.get("c3:from")!.point).toEqual({ x: 37.5, y: 312.5 });
    expect(ports.ports.get("c4:from")!.point).toEqual({ x: 62.5, y: 312.5 });
  });

  it("uses the side midpoint when the port was placed for another side", () => {
    const a = box("a", 0, 0);
    const c = link("c", { id: "a", side: "bottom" }, { x: 50, y: 400 });
    const { rectOf } = boardOf([a, c]);
    const stale = { ports: new Map([["c:from", { side: "top" as const, point: { x: 1, y: 2 }, index: 0, count: 1 }]]), lanes: new Map() };
    expect(connectorEnds(c, rectOf, stale).start.point).toEqual({ x: 50, y: 100 });
  });

  it("places an end of a missing element at a corner of the stored box", () => {
    const c = link("c", "gone1", "gone2", { x: 10, y: 20, w: 30, h: 40 });
    const { rectOf, ports } = boardOf([c]);
    expect(connectorGeometry(c, rectOf, ports).points).toEqual([
      { x: 10, y: 20 },
      { x: 40, y: 60 },
    ]);
  });
});
