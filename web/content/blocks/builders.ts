// Small builders of block trees.
import { newId } from "@/content/ids";
import type { JsonNode } from "./types";

/** A container around a block, with a fresh id and no colors. */
export function blockContainer(
  block: JsonNode,
  children: readonly JsonNode[] = [],
  attributes: Record<string, unknown> = {},
): JsonNode {
  const container: JsonNode = {
    type: "blockContainer",
    attrs: { id: newId(), textColor: null, backgroundColor: null, ...attributes },
    content: [block],
  };
  if (children.length > 0) container.content!.push({ type: "blockGroup", content: [...children] });
  return container;
}

export function paragraph(content: JsonNode[] = [], attrs: Record<string, unknown> = {}): JsonNode {
  const node: JsonNode = { type: "paragraph", attrs: { textAlign: "left", ...attrs } };
  if (content.length > 0) node.content = content;
  return node;
}

export function emptyParagraphBlock(): JsonNode {
  return blockContainer(paragraph());
}

/** A page tree of one group holding the containers; one empty paragraph when there are none. */
export function docFromBlocks(blocks: readonly JsonNode[]): JsonNode {
  return {
    type: "doc",
    content: [{ type: "blockGroup", content: blocks.length > 0 ? [...blocks] : [emptyParagraphBlock()] }],
  };
}
