import { describe, expect, it } from "vitest";
import { buildGraph } from "./build";
import { link, treeNode as n } from "./fixture";
import { hash } from "./hash";
import { initialPlacement, layoutIterations } from "./placement";
import { DEFAULT_GRAPH_OPTIONS } from "./types";

describe("hash", () => {
  it("is a stable number in [0, 1) that depends on text and seed", () => {
    // FNV-1a of "" from the offset basis, then the final mix.
    let h = 2166136261;
    h ^= h >>> 15;
    h = Math.imul(h, 2246822519);
    h ^= h >>> 13;
    expect(hash("", 0)).toBe((h >>> 0) / 4294967296);
    for (const text of ["a", "page-1", "日本"]) {
      const values = [1, 2, 3, 4, 5, 6].map((seed) => hash(text, seed));
      for (const v of values) expect(v >= 0 && v < 1).toBe(true);
      expect(new Set(values).size).toBe(values.length);
    }
    expect(hash("page-1", 1)).not.toBe(hash("page-2", 1));
    expect(hash("page-1", 2)).toBe(hash("page-1", 2));
  });
});

const tree = [
  n("inbox", { kind: "folder", title: "Inbox" }),
  n("a", { parentId: "inbox" }),
  n("b", { parentId: "inbox" }),
  n("c"),
  n("d"),
  n("lone1"),
  n("lone2"),
];
const graph = buildGraph(tree, [link("c", "d"), link("a", "c")], { ...DEFAULT_GRAPH_OPTIONS, inboxFolderId: "inbox" });
const dist = (p: [number, number], q: [number, number] = [0, 0]) => Math.hypot(p[0] - q[0], p[1] - q[1]);

describe("initialPlacement", () => {
  it("is deterministic and puts every node at a finite point", () => {
    const first = initialPlacement(graph);
    const again = initialPlacement(buildGraph([...tree].reverse(), [link("c", "d"), link("a", "c")], { ...DEFAULT_GRAPH_OPTIONS, inboxFolderId: "inbox" }));
    expect(again).toEqual(first);
    expect(first.placed).toBe(0);
    expect(Object.keys(first.positions).sort()).toEqual(graph.nodes.map((x) => x.id).sort());
    for (const p of Object.values(first.positions)) expect(p.every(Number.isFinite)).toBe(true);
  });

  it("puts linked nodes on group rings and loose nodes on an outer ring", () => {
    const { positions } = initialPlacement(graph);
    // 5 linked nodes in two groups: circle radius 60, group rings of radius max(10, √size × 6)
    const inboxCentre: [number, number] = [60, 0];
    const noneCentre: [number, number] = [-60, 0];
    for (const id of ["inbox", "a", "b"]) {
      const r = dist(positions[id], inboxCentre);
      expect(r).toBeGreaterThanOrEqual(Math.sqrt(3) * 6 * 0.85 - 1e-9);
      expect(r).toBeLessThanOrEqual(Math.sqrt(3) * 6 * 1.15 + 1e-9);
    }
    for (const id of ["c", "d"]) expect(dist(positions[id], noneCentre)).toBeCloseTo(10 * (0.85 + hash(id, 4) * 0.3));
    const outer = 60 * 1.4 + 20 + 2 * 2;
    for (const id of ["lone1", "lone2"]) expect(dist(positions[id])).toBeCloseTo(outer * (0.95 + hash(id, 6) * 0.1));
  });

  it("keeps finite cached positions and puts new nodes beside a cached neighbour", () => {
    const cached = { c: [5, 5], a: [Number.NaN, 0], b: "x", inbox: [1, 2], gone: [9, 9] };
    const { positions, placed } = initialPlacement(graph, cached);
    expect(placed).toBe(2);
    expect(positions.c).toEqual([5, 5]);
    expect(positions.inbox).toEqual([1, 2]);
    // Neighbours are tried in edge order, links before parent-child lines: a sits by c, b by inbox.
    expect(dist(positions.d, [5, 5])).toBeCloseTo(4 * (1 + hash("d", 2)));
    expect(dist(positions.a, positions.c)).toBeCloseTo(4 * (1 + hash("a", 2)));
    expect(dist(positions.b, positions.inbox)).toBeCloseTo(4 * (1 + hash("b", 2)));
    expect("gone" in positions).toBe(false);
  });

  it("reaches nodes several steps from the cached ones", () => {
    const chain = Array.from({ length: 6 }, (_, i) => n(`k${i}`));
    const g = buildGraph(chain, chain.slice(1).map((x, i) => link(chain[i].id, x.id)), DEFAULT_GRAPH_OPTIONS);
    const { positions } = initialPlacement(g, { k0: [100, 100] });
    for (const x of chain) expect(dist(positions[x.id], [100, 100])).toBeLessThanOrEqual(8 * 6);
  });
});

describe("layoutIterations", () => {
  it.each([
    [0, 0, 0],
    [1, 0, 0],
    [10, 10, 0],
    [10, 0, 500],
    [10, 9, 100],
    [2, 1, 100],
  ])("%i nodes, %i placed: %i", (count, placed, expected) => {
    expect(layoutIterations(count, placed)).toBe(expected);
  });

  it("a graph restored from the cache needs none; one new node needs 100", () => {
    const { positions } = initialPlacement(graph);
    expect(layoutIterations(graph.nodes.length, initialPlacement(graph, positions).placed)).toBe(0);
    const { d: _dropped, ...rest } = positions;
    expect(layoutIterations(graph.nodes.length, initialPlacement(graph, rest).placed)).toBe(100);
  });
});
