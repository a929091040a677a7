// Helpers for the converter tests: trees without ids, shortened to what matters.
import { blockOf, childrenOf } from "@/content/blocks/tree";
import type { JsonNode } from "@/content/blocks/types";

/** The top-level containers of a tree. */
export const tops = (tree: JsonNode): JsonNode[] => tree.content?.[0]?.content ?? [];

/** A compact outline: type, chosen attributes, inline text and children. */
export function outline(container: JsonNode): unknown {
  const block = blockOf(container)!;
  const text = (block.content ?? [])
    .map((n) => (n.type === "text" ? n.text : n.type === "hardBreak" ? "\n" : `{${n.type}}`))
    .join("");
  const kids = childrenOf(container).map(outline);
  return kids.length ? [block.type, text, kids] : [block.type, text];
}

export const outlines = (tree: JsonNode) => tops(tree).map(outline);

/** The tree with container ids removed, for comparisons. */
export function withoutIds(node: JsonNode): JsonNode {
  const out: JsonNode = { ...node };
  if (node.type === "blockContainer" && node.attrs) {
    const { id: _id, ...rest } = node.attrs;
    out.attrs = rest;
  }
  if (node.content) out.content = node.content.map(withoutIds);
  return out;
}
