import { describe, expect, it } from "vitest";
import { GraphLayoutError, layoutGraph } from "./graph-layout";
import { rectContains } from "./geometry";

const box = (id: string, parent?: string) => ({ id, w: 100, h: 50, parent });
const onGrid = (v: number) => v % 8 === 0;

describe("layoutGraph", () => {
  it("refuses more than 300 nodes and answers an empty layout for none", () => {
    const many = Array.from({ length: 301 }, (_, i) => box(`n${i}`));
    expect(() => layoutGraph(many, [])).toThrow(GraphLayoutError);
    expect(() => layoutGraph(many, [])).toThrow("at most 300 nodes, got 301");
    expect(layoutGraph([], [])).toEqual({ nodes: {}, groups: {}, size: { w: 0, h: 0 } });
  });

  it.each([
    ["TB", (a: { y: number }, b: { y: number }) => b.y > a.y],
    ["TD", (a: { y: number }, b: { y: number }) => b.y > a.y],
    ["LR", (a: { x: number }, b: { x: number }) => b.x > a.x],
    ["RL", (a: { x: number }, b: { x: number }) => b.x < a.x],
    ["BT", (a: { y: number }, b: { y: number }) => b.y < a.y],
  ] as const)("ranks along %s, from the origin, on the grid", (direction, after) => {
    const out = layoutGraph([box("a"), box("b"), box("c")], [{ from: "a", to: "b" }, { from: "b", to: "c" }], direction);
    const { a, b, c } = out.nodes;
    expect(after(a, b) && after(b, c)).toBe(true);
    const all = Object.values(out.nodes);
    expect(Math.min(...all.map((r) => r.x))).toBeLessThan(8);
    expect(Math.min(...all.map((r) => r.y))).toBeLessThan(8);
    expect(all.every((r) => onGrid(r.x) && onGrid(r.y) && r.w === 100 && r.h === 50)).toBe(true);
    expect(out.size.w).toBe(Math.max(...all.map((r) => r.x + r.w)));
  });

  it("keeps parallel edges, drops self-loops and edges to unknown nodes", () => {
    const nodes = [box("a"), box("b")];
    const single = layoutGraph(nodes, [{ from: "a", to: "b" }]);
    const parallel = layoutGraph(nodes, [
      { from: "a", to: "b" },
      { from: "a", to: "b" },
      { from: "a", to: "a" },
      { from: "a", to: "zz" },
    ]);
    expect(parallel.nodes.a.y).toBeLessThan(parallel.nodes.b.y);
    expect(Object.keys(parallel.nodes).sort()).toEqual(["a", "b"]);
    expect(parallel.size.h).toBe(single.size.h);
  });

  it("boxes groups around their members and nested groups, leaving out empty ones", () => {
    const out = layoutGraph(
      [box("a", "outer"), box("b", "inner"), box("c"), box("d", "missing")],
      [{ from: "a", to: "b" }, { from: "b", to: "c" }, { from: "c", to: "d" }],
      "TB",
      { groups: [{ id: "outer" }, { id: "inner", parent: "outer" }, { id: "empty" }, { id: "loop1", parent: "loop2" }, { id: "loop2", parent: "loop1" }] },
    );
    expect(Object.keys(out.groups).sort()).toEqual(["inner", "outer"]);
    const { outer, inner } = out.groups;
    expect(rectContains(outer, out.nodes.a)).toBe(true);
    expect(rectContains(inner, out.nodes.b)).toBe(true);
    expect(rectContains(outer, inner)).toBe(true);
    expect(rectContains(outer, out.nodes.c)).toBe(false);
    for (const g of [outer, inner]) expect([g.x, g.y, g.w, g.h].every(onGrid)).toBe(true);
    // A group's margin keeps its members 24 in from the edge.
    expect(out.nodes.b.x - inner.x).toBeGreaterThanOrEqual(16);
  });
});
