// Markdown text to a page tree.
import type { JsonNode } from "@/content/blocks/types";
import type { ToBlocksOptions } from "./options";
import { parseMarkdown } from "./parse";
import { mdastToDoc } from "./toBlocks";

/** A page tree for the text; at least one empty paragraph. */
export function markdownToDoc(text: string, options: ToBlocksOptions = {}): JsonNode {
  return mdastToDoc(parseMarkdown(text), options);
}
