// Applying an assist result to the document, each in one transaction (one undo step).
import { Fragment, type Node as PMNode, type Schema } from "@tiptap/pm/model";
import { TextSelection, type Transaction } from "@tiptap/pm/state";
import { markdownToDoc } from "@/content/markdown";
import type { JsonNode } from "@/content/blocks";
import { withFreshIds } from "../blockSelection";
import { blockAround, isCode, type Block } from "../structure/tree";

/** The result as block containers with fresh ids; paragraphs split at blank lines when Markdown gives nothing. */
export function resultBlocks(schema: Schema, text: string): PMNode[] {
  const blocksOf = (tree: JsonNode): PMNode[] => {
    const group = tree.content?.find((n) => n.type === "blockGroup");
    return (group?.content ?? []).map((json) => withFreshIds(schema.nodeFromJSON(json)));
  };
  let blocks: PMNode[] = [];
  try {
    blocks = blocksOf(markdownToDoc(text));
  } catch {
    blocks = [];
  }
  if (blocks.length) return blocks;
  const paragraphs = text
    .split(/\n\s*\n/)
    .map((p) => p.trim())
    .filter(Boolean);
  return paragraphs.map((p) =>
    withFreshIds(schema.nodes.blockContainer.create(null, schema.nodes.paragraph.create(null, schema.text(p)))),
  );
}

/** The inline content of a result that is one paragraph, else null. */
function singleParagraph(blocks: PMNode[]): Fragment | null {
  if (blocks.length !== 1) return null;
  const container = blocks[0];
  if (container.childCount !== 1) return null;
  const content = container.firstChild!;
  return content.type.name === "paragraph" ? content.content : null;
}

function textBlockAt(doc: PMNode, pos: number): Block | null {
  const $pos = doc.resolve(pos);
  if (!$pos.parent.isTextblock) return null;
  const block = blockAround($pos);
  return block && block.content === $pos.parent ? block : null;
}

const isEmptyText = (block: Block) => block.content.content.size === 0;

/** Puts the blocks after `block` (after its children too), or in its place when it is an empty text block. */
function placeBlocks(tr: Transaction, block: Block, blocks: PMNode[], replaceEmpty: boolean): void {
  if (replaceEmpty && block.content.isTextblock && isEmptyText(block) && !block.children) {
    tr.replaceWith(block.pos, block.end, blocks);
    tr.setSelection(TextSelection.near(tr.doc.resolve(block.pos + Fragment.from(blocks).size), -1));
    return;
  }
  tr.insert(block.end, blocks);
  tr.setSelection(TextSelection.near(tr.doc.resolve(block.end + Fragment.from(blocks).size), -1));
}

/** "Insert below": the blocks after the block holding the end of the range. */
export function insertBelow(tr: Transaction, range: { from: number; to: number }, text: string): boolean {
  const blocks = resultBlocks(tr.doc.type.schema, text);
  const block = blockAround(tr.doc.resolve(range.to));
  if (!blocks.length || !block) return false;
  placeBlocks(tr, block, blocks, false);
  return true;
}

/** "Replace": inline inside one text block when the result is one paragraph, else the range becomes the blocks. */
export function replaceRange(tr: Transaction, range: { from: number; to: number }, text: string): boolean {
  const schema = tr.doc.type.schema;
  const blocks = resultBlocks(schema, text);
  if (!blocks.length) return false;
  const start = textBlockAt(tr.doc, range.from);
  const end = textBlockAt(tr.doc, range.to);
  const inline = singleParagraph(blocks);
  if (start && end && start.pos === end.pos && !isCode(start.content) && inline) {
    const whole = range.from === start.contentPos + 1 && range.to === start.contentPos + 1 + start.content.content.size;
    if (!whole || start.content.type.name === "paragraph") {
      tr.replaceWith(range.from, range.to, inline);
      tr.setSelection(TextSelection.create(tr.doc, range.from + inline.size));
      return true;
    }
  }
  // Across blocks: the selected text goes, and the blocks take the place of
  // the block where it began (when that is now empty) or follow it.
  tr.delete(range.from, range.to);
  const anchor = blockAround(tr.doc.resolve(tr.mapping.map(range.from)));
  if (!anchor) return false;
  placeBlocks(tr, anchor, blocks, true);
  return true;
}

/** "Insert" (a draft at the caret): inline into a non-empty text block when one paragraph, else blocks at the caret. */
export function insertDraft(tr: Transaction, at: number, text: string): boolean {
  const schema = tr.doc.type.schema;
  const blocks = resultBlocks(schema, text);
  if (!blocks.length) return false;
  const block = textBlockAt(tr.doc, at);
  const inline = singleParagraph(blocks);
  if (block && inline && !isEmptyText(block) && !isCode(block.content)) {
    // Markdown drops a leading space that continues the text before the caret.
    const content = /^[ \t]/.test(text) && !/^\s/.test(inline.firstChild?.text ?? "") ? Fragment.from(schema.text(" ")).append(inline) : inline;
    tr.insert(at, content);
    tr.setSelection(TextSelection.create(tr.doc, at + content.size));
    return true;
  }
  const around = block ?? blockAround(tr.doc.resolve(at));
  if (!around) return false;
  placeBlocks(tr, around, blocks, true);
  return true;
}
