// "Find a page": every word of the query, folded, must appear in the title.
import { fold, tokens } from "@/store/search-text";
import type { GraphNode } from "@/graph/types";

export const FIND_LIMIT = 6;

/** Up to 6 nodes: titles starting with the first word first, then by degree, then id. */
export function findPages(nodes: readonly GraphNode[], query: string, limit = FIND_LIMIT): GraphNode[] {
  const words = tokens(query).map(fold);
  if (words.length === 0) return [];
  const scored: { node: GraphNode; starts: boolean }[] = [];
  for (const node of nodes) {
    const title = fold(node.title.normalize("NFC"));
    if (!words.every((w) => title.includes(w))) continue;
    scored.push({ node, starts: title.trimStart().startsWith(words[0]) });
  }
  scored.sort(
    (a, b) =>
      Number(b.starts) - Number(a.starts) ||
      b.node.degree - a.node.degree ||
      (a.node.id < b.node.id ? -1 : a.node.id > b.node.id ? 1 : 0),
  );
  return scored.slice(0, limit).map((s) => s.node);
}
