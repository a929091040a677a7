// Laying out a graph of boxes (optionally grouped) on the dagre layered layout,
// with the results on the grid of 8 and the top-left corner at the origin.
import dagre from "dagre";
import { fitFrame, snapRound, snapUp } from "./layout";
import { unionRects } from "./geometry";
import type { Rect } from "./types";

export const MAX_LAYOUT_NODES = 300;

export type LayoutDirection = "TB" | "TD" | "BT" | "LR" | "RL";
export type LayoutRanker = "network-simplex" | "tight-tree";

export interface LayoutNode {
  id: string;
  w: number;
  h: number;
  parent?: string;
}
export interface LayoutEdge {
  from: string;
  to: string;
}
export interface LayoutGroup {
  id: string;
  parent?: string;
}
export interface GraphLayout {
  nodes: Record<string, Rect>;
  groups: Record<string, Rect>;
  size: { w: number; h: number };
}

export class GraphLayoutError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "GraphLayoutError";
  }
}

// Group ids live in the same graph as node ids; a prefix keeps them apart.
const groupKey = (id: string) => `\u0000g:${id}`;

/** Lays out nodes and edges in layers; groups become boxes around their members. */
export function layoutGraph(
  nodes: readonly LayoutNode[],
  edges: readonly LayoutEdge[],
  direction: LayoutDirection = "TB",
  options: { groups?: readonly LayoutGroup[]; ranker?: LayoutRanker } = {},
): GraphLayout {
  if (nodes.length > MAX_LAYOUT_NODES) throw new GraphLayoutError(`at most ${MAX_LAYOUT_NODES} nodes, got ${nodes.length}`);
  if (nodes.length === 0) return { nodes: {}, groups: {}, size: { w: 0, h: 0 } };
  const groups = options.groups ?? [];
  const compound = groups.length > 0;
  const g = new dagre.graphlib.Graph({ directed: true, multigraph: true, compound });
  g.setGraph({
    rankdir: direction === "TD" ? "TB" : direction,
    ranksep: 64,
    nodesep: compound ? 104 : 48,
    ranker: options.ranker ?? "network-simplex",
    marginx: 0,
    marginy: 0,
  });
  g.setDefaultEdgeLabel(() => ({}));

  const groupIds = new Set(groups.map((gr) => gr.id));
  const nodeIds = new Set<string>();
  const nodeGroup = new Map<string, string>();
  // A group's parent counts only when it exists and does not close a loop.
  const parentOf = new Map<string, string>();
  for (const gr of groups) {
    if (gr.parent === undefined || !groupIds.has(gr.parent) || parentOf.has(gr.id)) continue;
    let p: string | undefined = gr.parent;
    while (p !== undefined && p !== gr.id) p = parentOf.get(p);
    if (p === undefined) parentOf.set(gr.id, gr.parent);
  }
  for (const n of nodes) {
    if (nodeIds.has(n.id)) continue;
    nodeIds.add(n.id);
    g.setNode(n.id, { width: Math.max(1, n.w), height: Math.max(1, n.h) });
    if (n.parent !== undefined && groupIds.has(n.parent)) nodeGroup.set(n.id, n.parent);
  }
  // Only groups holding a node at some depth take part; empty clusters upset the layout.
  const used = new Set<string>();
  for (const parent of nodeGroup.values())
    for (let p: string | undefined = parent; p !== undefined && !used.has(p); p = parentOf.get(p)) used.add(p);
  for (const id of used) g.setNode(groupKey(id), {});
  for (const id of used) {
    const parent = parentOf.get(id);
    if (parent !== undefined) g.setParent(groupKey(id), groupKey(parent));
  }
  for (const [node, parent] of nodeGroup) g.setParent(node, groupKey(parent));
  edges.forEach((e, i) => {
    if (e.from === e.to || !nodeIds.has(e.from) || !nodeIds.has(e.to)) return;
    g.setEdge(e.from, e.to, {}, `e${i}`);
  });

  dagre.layout(g);

  const nodeBoxes: Record<string, Rect> = {};
  for (const id of nodeIds) {
    const n = g.node(id);
    nodeBoxes[id] = { x: n.x - n.width / 2, y: n.y - n.height / 2, w: n.width, h: n.height };
  }

  // Group boxes, deepest first, so a parent's box holds its child groups' boxes.
  const depth = (id: string) => {
    let d = 0;
    for (let p = parentOf.get(id); p !== undefined; p = parentOf.get(p)) d++;
    return d;
  };
  const inGroup = (nodeParent: string, group: string) => {
    for (let p: string | undefined = nodeParent; p !== undefined; p = parentOf.get(p)) if (p === group) return true;
    return false;
  };
  const groupBoxes: Record<string, Rect> = {};
  const ordered = [...used].sort((a, b) => depth(b) - depth(a));
  for (const id of ordered) {
    const boxes = [...nodeGroup].filter(([, parent]) => inGroup(parent, id)).map(([node]) => nodeBoxes[node]);
    for (const child of ordered) if (parentOf.get(child) === id && groupBoxes[child]) boxes.push(groupBoxes[child]);
    let box = fitFrame(boxes);
    const laid = g.node(groupKey(id));
    if (laid && laid.width > 0 && laid.height > 0)
      box = unionRects(box, { x: laid.x - laid.width / 2, y: laid.y - laid.height / 2, w: laid.width, h: laid.height });
    groupBoxes[id] = box;
  }

  const all = [...Object.values(nodeBoxes), ...Object.values(groupBoxes)];
  const minX = Math.min(...all.map((b) => b.x));
  const minY = Math.min(...all.map((b) => b.y));
  let right = 0;
  let bottom = 0;
  for (const id of Object.keys(nodeBoxes)) {
    const b = nodeBoxes[id];
    nodeBoxes[id] = { x: snapRound(b.x - minX), y: snapRound(b.y - minY), w: b.w, h: b.h };
  }
  for (const id of Object.keys(groupBoxes)) {
    const b = groupBoxes[id];
    groupBoxes[id] = { x: snapRound(b.x - minX), y: snapRound(b.y - minY), w: snapUp(b.w), h: snapUp(b.h) };
  }
  for (const b of [...Object.values(nodeBoxes), ...Object.values(groupBoxes)]) {
    right = Math.max(right, b.x + b.w);
    bottom = Math.max(bottom, b.y + b.h);
  }
  return { nodes: nodeBoxes, groups: groupBoxes, size: { w: right, h: bottom } };
}
