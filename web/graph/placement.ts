// Where nodes start before the force layout runs: cached positions first, new
// nodes next to a placed neighbour, the rest on rings by group.
import { adjacency } from "./build";
import { orderGroups } from "./groups";
import { hash } from "./hash";
import type { Graph, GraphGroup, GraphNode, Positions } from "./types";

const TAU = Math.PI * 2;
const NEIGHBOUR_PASSES = 8;

export interface Placement {
  positions: Positions;
  /** How many positions came from the cache. */
  placed: number;
}

function finitePoint(value: unknown): [number, number] | null {
  if (!Array.isArray(value) || value.length < 2) return null;
  const [x, y] = value as unknown[];
  return typeof x === "number" && typeof y === "number" && Number.isFinite(x) && Number.isFinite(y) ? [x, y] : null;
}

export function initialPlacement(graph: Graph, cached?: Readonly<Record<string, unknown>> | null): Placement {
  const positions: Positions = {};
  let placed = 0;
  if (cached) {
    for (const n of graph.nodes) {
      const p = Object.prototype.hasOwnProperty.call(cached, n.id) ? finitePoint(cached[n.id]) : null;
      if (p) {
        positions[n.id] = p;
        placed++;
      }
    }
  }

  const adj = adjacency(graph.edges);
  if (placed > 0) {
    for (let pass = 0; pass < NEIGHBOUR_PASSES; pass++) {
      let changed = false;
      for (const n of graph.nodes) {
        if (positions[n.id]) continue;
        const anchor = (adj.get(n.id) ?? []).find((id) => positions[id]);
        if (anchor === undefined) continue;
        const [ax, ay] = positions[anchor];
        const distance = 4 * (1 + hash(n.id, 2));
        const angle = hash(n.id, 1) * TAU;
        positions[n.id] = [ax + distance * Math.cos(angle), ay + distance * Math.sin(angle)];
        changed = true;
      }
      if (!changed) break;
    }
  }

  const linked: GraphNode[] = [];
  const loose: GraphNode[] = [];
  for (const n of graph.nodes) {
    if (positions[n.id]) continue;
    (adj.has(n.id) ? linked : loose).push(n);
  }

  let radius = 0;
  if (linked.length > 0) {
    radius = 60 * Math.max(1, Math.sqrt(linked.length) / 3);
    const groups = orderGroups(linked.map((n) => n.group));
    const members = new Map<GraphGroup, GraphNode[]>(groups.map((g) => [g, []]));
    for (const n of linked) members.get(n.group)!.push(n);
    groups.forEach((group, i) => {
      const angle = (i / groups.length) * TAU;
      const cx = groups.length === 1 ? 0 : radius * Math.cos(angle);
      const cy = groups.length === 1 ? 0 : radius * Math.sin(angle);
      const list = members.get(group)!;
      const ring = Math.max(10, Math.sqrt(list.length) * 6);
      list.forEach((n, k) => {
        const a = (k / list.length) * TAU + hash(n.id, 3) * 0.2;
        const r = ring * (0.85 + hash(n.id, 4) * 0.3);
        positions[n.id] = [cx + r * Math.cos(a), cy + r * Math.sin(a)];
      });
    });
  }

  if (loose.length > 0) {
    const ring = radius * 1.4 + 20 + 2 * loose.length;
    loose.forEach((n, k) => {
      const a = (k / loose.length) * TAU + hash(n.id, 5) * 0.3;
      const r = ring * (0.95 + hash(n.id, 6) * 0.1);
      positions[n.id] = [r * Math.cos(a), r * Math.sin(a)];
    });
  }

  return { positions, placed };
}

/** How many force-layout iterations to run for a freshly placed graph. */
export function layoutIterations(nodeCount: number, placedCount: number): number {
  if (nodeCount < 2 || placedCount >= nodeCount) return 0;
  return placedCount === 0 ? 500 : 100;
}
