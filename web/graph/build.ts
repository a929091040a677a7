// Builds the graph's node and edge lists from the workspace tree and the
// store's page-link graph, with the user's filters.
import { parseIconValue, type IconColor } from "@/app/kit/icon-value";
import { nodeTitle, type IndexNode } from "@/content/index-doc";
import type { Graph, GraphEdge, GraphGroup, GraphNode, GraphOptions } from "./types";

/** One edge of the store's link graph. */
export interface LinkGraphEdge {
  source: string;
  target: string;
  kind: number;
  count: number;
}

export const MAX_EDGE_COUNT = 5;

interface TreeInfo {
  byId: Map<string, IndexNode>;
  trashed(id: string): boolean;
  /** The node's ancestors, nearest first, stopping at a missing parent or a loop. */
  ancestors(id: string): IndexNode[];
  rootFolder(id: string): IndexNode | null;
  isRow(node: IndexNode): boolean;
}

function indexTree(nodes: readonly IndexNode[]): TreeInfo {
  const byId = new Map(nodes.map((n) => [n.id, n]));
  const ancestorCache = new Map<string, IndexNode[]>();
  const ancestors = (id: string): IndexNode[] => {
    const hit = ancestorCache.get(id);
    if (hit) return hit;
    const out: IndexNode[] = [];
    const seen = new Set([id]);
    let parentId = byId.get(id)?.parentId ?? null;
    while (parentId !== null && !seen.has(parentId)) {
      const parent = byId.get(parentId);
      if (!parent) break;
      out.push(parent);
      seen.add(parentId);
      parentId = parent.parentId;
    }
    ancestorCache.set(id, out);
    return out;
  };
  return {
    byId,
    ancestors,
    trashed: (id) => {
      const node = byId.get(id);
      return node?.trashedAt !== undefined || ancestors(id).some((a) => a.trashedAt !== undefined);
    },
    rootFolder: (id) => {
      const node = byId.get(id);
      if (!node) return null;
      const chain = ancestors(id);
      const top = chain.length > 0 ? chain[chain.length - 1] : node;
      return top.kind === "folder" ? top : null;
    },
    isRow: (node) => node.kind === "page" && node.parentId !== null && byId.get(node.parentId)?.kind === "database",
  };
}

const NAMED_GROUPS: Record<string, GraphGroup> = { projects: "projects", areas: "areas", resources: "resources" };

function groupOf(node: IndexNode, root: IndexNode | null, options: GraphOptions): GraphGroup {
  if (node.journalDate) return "journals";
  if (!root) return "none";
  if (root.id === options.inboxFolderId) return "inbox";
  if (root.id === options.archiveFolderId) return "archive";
  return NAMED_GROUPS[root.title.trim().toLowerCase()] ?? "folder";
}

function folderColor(folder: IndexNode): IconColor | null {
  const icon = parseIconValue(folder.icon);
  return icon.kind === "lucide" && icon.color !== "default" ? icon.color : null;
}

function pairKey(a: string, b: string): string {
  return a < b ? `${a}\u0000${b}` : `${b}\u0000${a}`;
}

export function nodeSize(degree: number): number {
  return Math.min(18, 4 + 2 * Math.sqrt(degree));
}

/**
 * The graph of the workspace's pages, databases and (with `hierarchy`) folders.
 * Nodes come in id order so the same tree always gives the same graph.
 */
export function buildGraph(treeNodes: readonly IndexNode[], links: readonly LinkGraphEdge[], options: GraphOptions): Graph {
  const tree = indexTree(treeNodes);

  const included = new Set<string>();
  for (const node of treeNodes) {
    if (tree.trashed(node.id)) continue;
    if (node.kind === "folder" && !options.hierarchy) continue;
    if (node.journalDate && !options.journals) continue;
    if (!options.rows && tree.isRow(node)) continue;
    if (options.folders) {
      const root = tree.rootFolder(node.id);
      if (!root || !options.folders.has(root.id)) continue;
    }
    included.add(node.id);
  }

  // A link to a row that is filtered out counts as a link to its database.
  const mapEnd = (id: string): string | null => {
    if (included.has(id)) return id;
    const node = tree.byId.get(id);
    if (!node || !tree.isRow(node) || tree.trashed(id)) return null;
    return node.parentId !== null && included.has(node.parentId) ? node.parentId : null;
  };

  const edges = new Map<string, GraphEdge>();
  const linksIn = new Map<string, number>();
  const linksOut = new Map<string, number>();
  const bump = (m: Map<string, number>, id: string) => m.set(id, (m.get(id) ?? 0) + 1);
  for (const link of links) {
    const source = mapEnd(link.source);
    const target = mapEnd(link.target);
    if (source === null || target === null || source === target) continue;
    const count = Number.isFinite(link.count) && link.count > 0 ? link.count : 1;
    const key = pairKey(source, target);
    const edge = edges.get(key);
    if (edge) edge.count += count;
    else edges.set(key, { source, target, count, hierarchy: false });
    bump(linksOut, source);
    bump(linksIn, target);
  }

  if (options.hierarchy) {
    for (const node of treeNodes) {
      if (!included.has(node.id) || node.parentId === null || !included.has(node.parentId)) continue;
      const key = pairKey(node.parentId, node.id);
      if (!edges.has(key)) edges.set(key, { source: node.parentId, target: node.id, count: 1, hierarchy: true });
    }
  }

  const degree = new Map<string, number>();
  for (const e of edges.values()) {
    bump(degree, e.source);
    bump(degree, e.target);
  }

  const nodes: GraphNode[] = [];
  const ids = [...included].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  for (const id of ids) {
    const node = tree.byId.get(id)!;
    const d = degree.get(id) ?? 0;
    if (d === 0 && !options.orphans) continue;
    const root = tree.rootFolder(id);
    const out: GraphNode = {
      id,
      title: nodeTitle(node),
      kind: node.kind,
      group: groupOf(node, root, options),
      folder: root ? root.title : "",
      degree: d,
      size: nodeSize(d),
      linksIn: linksIn.get(id) ?? 0,
      linksOut: linksOut.get(id) ?? 0,
    };
    const candidates = node.kind === "folder" ? [node, ...tree.ancestors(id)] : tree.ancestors(id);
    for (const folder of candidates) {
      if (folder.kind !== "folder") continue;
      const color = folderColor(folder);
      if (color) {
        out.color = color;
        out.colorFrom = { id: folder.id, title: nodeTitle(folder) };
        break;
      }
    }
    nodes.push(out);
  }

  const kept = new Set(nodes.map((n) => n.id));
  const edgeList: GraphEdge[] = [];
  for (const e of edges.values()) {
    if (kept.has(e.source) && kept.has(e.target)) edgeList.push({ ...e, count: Math.min(MAX_EDGE_COUNT, e.count) });
  }
  return { nodes, edges: edgeList };
}

export const MAX_NEIGHBOURHOOD = 500;

/** Adjacency lists over the graph's edges, both directions, in edge order. */
export function adjacency(edges: readonly GraphEdge[]): Map<string, string[]> {
  const adj = new Map<string, string[]>();
  const add = (a: string, b: string) => {
    const list = adj.get(a);
    if (list) list.push(b);
    else adj.set(a, [b]);
  };
  for (const e of edges) {
    add(e.source, e.target);
    add(e.target, e.source);
  }
  return adj;
}

/** The nodes within `depth` link steps of the focus (at most `max`) and the edges among them. */
export function neighbourhood(graph: Graph, focusId: string, depth: number, max: number = MAX_NEIGHBOURHOOD): Graph {
  if (!graph.nodes.some((n) => n.id === focusId) || max < 1) return { nodes: [], edges: [] };
  const adj = adjacency(graph.edges);
  const seen = new Set([focusId]);
  let frontier = [focusId];
  for (let level = 0; level < depth && frontier.length > 0 && seen.size < max; level++) {
    const next: string[] = [];
    for (const id of frontier) {
      for (const other of adj.get(id) ?? []) {
        if (seen.size >= max) break;
        if (seen.has(other)) continue;
        seen.add(other);
        next.push(other);
      }
    }
    frontier = next;
  }
  return {
    nodes: graph.nodes.filter((n) => seen.has(n.id)),
    edges: graph.edges.filter((e) => seen.has(e.source) && seen.has(e.target)),
  };
}
