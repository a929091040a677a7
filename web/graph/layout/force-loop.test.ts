import { describe, expect, it } from "vitest";
import { CHUNK_ITERATIONS, layoutSettings, runLayout, type LayoutInput } from "./force-loop";
import { hash } from "@/graph/hash";

/** A ring of `n` nodes with a few chords, spread by the hash. */
function ring(n: number): LayoutInput {
  const nodes = Array.from({ length: n }, (_, i) => ({ x: hash(`n${i}`, 1) * 100, y: hash(`n${i}`, 2) * 100, size: 4 }));
  const edges: [number, number, number][] = [];
  for (let i = 0; i < n; i++) edges.push([i, (i + 1) % n, 1]);
  for (let i = 0; i < n; i += 5) edges.push([i, (i + n / 2) % n, 1]);
  return { nodes, edges };
}

describe("runLayout", () => {
  it("reports every 20 iterations and stops at the limit", () => {
    const counts: number[] = [];
    const last = runLayout(ring(30), 50, (r) => void counts.push(r.iterations));
    expect(counts.slice(0, 2)).toEqual([CHUNK_ITERATIONS, 2 * CHUNK_ITERATIONS]);
    expect(last.done).toBe(true);
    expect(last.iterations).toBeLessThanOrEqual(50);
    if (!last.settled) expect(counts.at(-1)).toBe(50);
  });

  it("stops once the graph settles, well before the limit", () => {
    const last = runLayout(ring(40), 5000, () => {});
    expect(last.settled).toBe(true);
    expect(last.iterations % CHUNK_ITERATIONS).toBe(0);
    expect(last.iterations).toBeLessThan(5000);
    expect([...last.positions].every(Number.isFinite)).toBe(true);
  });

  it("keeps pinned nodes where they are and runs nothing for fewer than two nodes", () => {
    const input = ring(10);
    input.nodes[0] = { x: 7, y: 9, size: 4, fixed: true };
    const last = runLayout(input, 40, () => {});
    expect([last.positions[0], last.positions[1]]).toEqual([7, 9]);
    expect(runLayout({ nodes: [{ x: 1, y: 2, size: 1 }], edges: [] }, 500, () => {}).iterations).toBe(0);
  });

  it("uses Barnes-Hut only above 2000 nodes, with strong gravity and a slow-down growing with size", () => {
    expect(layoutSettings(2000).barnesHutOptimize).toBe(false);
    expect(layoutSettings(2001)).toMatchObject({ barnesHutOptimize: true, strongGravityMode: true, gravity: 1 });
    expect(layoutSettings(100).slowDown).toBeCloseTo(1 + Math.log(100));
  });
});
