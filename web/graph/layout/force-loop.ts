// The force layout loop: ForceAtlas2 from the layout package, run in chunks
// of 20 iterations over its node and edge matrices, stopping at the
// iteration limit or once the graph has settled.
import iterate from "graphology-layout-forceatlas2/iterate.js";
import defaults from "graphology-layout-forceatlas2/defaults.js";
import { inferSettings, type ForceAtlas2Settings } from "graphology-layout-forceatlas2";

export const BARNES_HUT_ABOVE = 2000;
export const MAX_ITERATIONS = 500;
export const SETTLE_RATIO = 0.0004;
export const CHUNK_ITERATIONS = 20;

// The package's matrix layout: 10 numbers per node, 3 per edge.
const PPN = 10;
const PPE = 3;

export interface LayoutInput {
  /** x, y, size and pinned per node, in node order. */
  nodes: { x: number; y: number; size: number; fixed?: boolean }[];
  /** Node indexes and weight per edge. */
  edges: [number, number, number][];
}

export function layoutSettings(nodeCount: number): Required<ForceAtlas2Settings> {
  return {
    ...defaults,
    ...inferSettings(nodeCount),
    barnesHutOptimize: nodeCount > BARNES_HUT_ABOVE,
    strongGravityMode: true,
    gravity: 1,
    slowDown: 1 + Math.log(Math.max(1, nodeCount)),
  };
}

export interface Matrices {
  nodes: Float32Array;
  edges: Float32Array;
}

export function buildMatrices(input: LayoutInput): Matrices {
  const nodes = new Float32Array(input.nodes.length * PPN);
  input.nodes.forEach((n, i) => {
    const j = i * PPN;
    nodes[j] = n.x;
    nodes[j + 1] = n.y;
    nodes[j + 6] = 1; // mass: 1 + weighted degree
    nodes[j + 7] = 1; // convergence
    nodes[j + 8] = n.size || 1;
    nodes[j + 9] = n.fixed ? 1 : 0;
  });
  const edges = new Float32Array(input.edges.length * PPE);
  input.edges.forEach(([s, t, w], i) => {
    edges[i * PPE] = s * PPN;
    edges[i * PPE + 1] = t * PPN;
    edges[i * PPE + 2] = w;
    nodes[s * PPN + 6] += w;
    nodes[t * PPN + 6] += w;
  });
  return { nodes, edges };
}

/** Node positions as [x0, y0, x1, y1, ...]. */
export function readPositions(m: Matrices): Float64Array {
  const count = m.nodes.length / PPN;
  const out = new Float64Array(count * 2);
  for (let i = 0; i < count; i++) {
    out[i * 2] = m.nodes[i * PPN];
    out[i * 2 + 1] = m.nodes[i * PPN + 1];
  }
  return out;
}

/** The mean movement per node and iteration between two position lists, over the graph's extent. */
export function movementRatio(before: Float64Array, after: Float64Array, iterations: number): number {
  const count = after.length / 2;
  if (count === 0 || iterations <= 0) return 0;
  let moved = 0;
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (let i = 0; i < count; i++) {
    const x = after[i * 2];
    const y = after[i * 2 + 1];
    moved += Math.hypot(x - before[i * 2], y - before[i * 2 + 1]);
    minX = Math.min(minX, x);
    maxX = Math.max(maxX, x);
    minY = Math.min(minY, y);
    maxY = Math.max(maxY, y);
  }
  const extent = Math.max(maxX - minX, maxY - minY, 1e-9);
  return moved / count / iterations / extent;
}

export interface ChunkReport {
  positions: Float64Array;
  /** Iterations run so far. */
  iterations: number;
  settled: boolean;
  done: boolean;
}

export interface LayoutRun {
  /** Runs the next chunk; call while the last report is not done. */
  step(): ChunkReport;
  readonly last: ChunkReport;
}

/** A layout of at most `maxIterations`, run one chunk at a time. */
export function createLayoutRun(input: LayoutInput, maxIterations: number): LayoutRun {
  const m = buildMatrices(input);
  const settings = layoutSettings(input.nodes.length);
  let last: ChunkReport = {
    positions: readPositions(m),
    iterations: 0,
    settled: false,
    done: maxIterations <= 0 || input.nodes.length < 2,
  };
  return {
    get last() {
      return last;
    },
    step() {
      if (last.done) return last;
      const chunk = Math.min(CHUNK_ITERATIONS, maxIterations - last.iterations);
      for (let i = 0; i < chunk; i++) iterate(settings, m.nodes, m.edges);
      const positions = readPositions(m);
      const iterations = last.iterations + chunk;
      const settled = movementRatio(last.positions, positions, chunk) < SETTLE_RATIO;
      last = { positions, iterations, settled, done: settled || iterations >= maxIterations };
      return last;
    },
  };
}

/** Runs a whole layout at once, reporting each chunk; `onChunk` returning false stops it. */
export function runLayout(input: LayoutInput, maxIterations: number, onChunk: (report: ChunkReport) => boolean | void): ChunkReport {
  const run = createLayoutRun(input, maxIterations);
  while (!run.last.done) {
    const report = run.step();
    if (onChunk(report) === false) break;
  }
  return run.last;
}
