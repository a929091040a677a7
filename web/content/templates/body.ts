// Template bodies: the date placeholder and copies of block trees.
import { localDate } from "@/content/ids";
import { docFromBlocks } from "@/content/blocks/builders";
import { flattenColumns } from "@/content/blocks/flattenColumns";
import { blockOf, childrenOf } from "@/content/blocks/tree";
import type { JsonNode } from "@/content/blocks/types";
import { withFreshIds } from "@/content/block-ops/fresh-ids";

export const DATE_PLACEHOLDER = "{{date}}";

/** The date of the day a template is used, as YYYY-MM-DD in local time. */
export function templateDate(today: Date = new Date()): string {
  return localDate(today);
}

export function fillDate(text: string, date: string): string {
  return text.split(DATE_PLACEHOLDER).join(date);
}

/** Replaces the placeholder in the texts of the tree, except in code. */
export function fillTreeDates(tree: JsonNode, date: string): JsonNode {
  const walk = (node: JsonNode): JsonNode => {
    if (node.type === "codeBlock") return node;
    if (node.type === "text") {
      if (node.text === undefined || node.marks?.some((m) => m.type === "code")) return node;
      return { ...node, text: fillDate(node.text, date) };
    }
    return node.content ? { ...node, content: node.content.map(walk) } : node;
  };
  return walk(tree);
}

function topContainers(tree: JsonNode): JsonNode[] {
  return (tree.content ?? []).flatMap((g) => (g.type === "blockGroup" ? (g.content ?? []) : []));
}

/** A container whose child group is rebuilt from `kids`; none when empty. */
function withKids(container: JsonNode, kids: JsonNode[]): JsonNode {
  const block = blockOf(container);
  const content = block ? [block] : [];
  if (kids.length > 0) content.push({ type: "blockGroup", content: kids });
  return { ...container, content };
}

export interface BodyCopy {
  tree: JsonNode;
  /** `database` blocks left out. */
  droppedDatabases: number;
}

/**
 * A copy of a body with fresh block ids. `dropDatabases` leaves inline
 * databases out (column layouts are tidied after). A copy without any block
 * gets one empty paragraph.
 */
export function copyBody(tree: JsonNode, options: { date?: string; dropDatabases?: boolean } = {}): BodyCopy {
  let dropped = 0;
  const keep = (containers: readonly JsonNode[]): JsonNode[] => {
    const out: JsonNode[] = [];
    for (const c of containers) {
      if (options.dropDatabases && blockOf(c)?.type === "database") {
        dropped++;
        continue;
      }
      out.push(withKids(c, keep(childrenOf(c))));
    }
    return out;
  };
  let blocks = keep(topContainers(tree));
  if (dropped > 0) blocks = flattenColumns(blocks);
  let copy = withFreshIds(docFromBlocks(blocks));
  if (options.date !== undefined) copy = fillTreeDates(copy, options.date);
  return { tree: copy, droppedDatabases: dropped };
}
