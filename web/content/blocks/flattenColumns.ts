// Column layouts are kept only with two or more non-empty columns.
import { blockOf, childrenOf } from "./tree";
import type { JsonNode } from "./types";

function withChildren(container: JsonNode, children: JsonNode[]): JsonNode {
  const block = blockOf(container);
  const content = block ? [block] : [];
  if (children.length > 0) content.push({ type: "blockGroup", content: children });
  return { ...container, content };
}

/**
 * Replaces stray columns by their blocks, moves blocks standing before the
 * first column of a list into it, drops empty columns, and dissolves lists
 * left with fewer than two columns. Works at every depth.
 */
export function flattenColumns(blocks: readonly JsonNode[]): JsonNode[] {
  const out: JsonNode[] = [];
  for (const container of blocks) {
    const type = blockOf(container)?.type;
    if (type === "column") {
      out.push(...flattenColumns(childrenOf(container)));
      continue;
    }
    if (type !== "columnList") {
      const kids = childrenOf(container);
      out.push(kids.length > 0 ? withChildren(container, flattenColumns(kids)) : container);
      continue;
    }
    const loose: JsonNode[] = [];
    const columns: { container: JsonNode; blocks: JsonNode[] }[] = [];
    for (const child of childrenOf(container)) {
      if (blockOf(child)?.type === "column") {
        columns.push({ container: child, blocks: flattenColumns(childrenOf(child)) });
      } else if (columns.length === 0) {
        loose.push(...flattenColumns([child]));
      } else {
        columns[columns.length - 1].blocks.push(...flattenColumns([child]));
      }
    }
    if (columns.length > 0) columns[0].blocks.unshift(...loose);
    const kept = columns.filter((c) => c.blocks.length > 0);
    if (kept.length === 0) out.push(...loose);
    else if (kept.length === 1) out.push(...kept[0].blocks);
    else out.push(withChildren(container, kept.map((c) => withChildren(c.container, c.blocks))));
  }
  return out;
}
