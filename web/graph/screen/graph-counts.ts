import type { Graph } from "@/graph/types";

/** "<n> pages, <m> links", singular for one. */
export function graphCounts(graph: Pick<Graph, "nodes" | "edges">): string {
  const n = graph.nodes.length;
  const m = graph.edges.length;
  return `${n} ${n === 1 ? "page" : "pages"}, ${m} ${m === 1 ? "link" : "links"}`;
}
