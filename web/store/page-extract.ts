// What the indexer reads out of a page document: the text of every block and
// canvas element, and the page's outgoing links, in document order and then
// canvas order.

import * as Y from "yjs";
import { blockTexts, type PageTitles } from "@/content/blocks/blockText";
import { pageLinks, type JournalTest, type PageLinkEntry } from "@/content/blocks/pageLinks";
import { CONTENT_FIELD, fragmentToTree } from "@/content/blocks/ydoc";
import type { JsonNode } from "@/content/blocks/types";
import { canvasAnchor } from "@/canvas/anchor";
import { canvasLinkRows, canvasTextRows } from "@/canvas/search-rows";
import { MAX_LINKS } from "@/store/link-index";

/** Each indexed text is cut to this many characters. */
export const MAX_TEXT = 20000;

export interface IndexedText {
  blockId: string | null;
  text: string;
}

export interface PageExtract {
  blocks: IndexedText[];
  links: PageLinkEntry[];
}

export interface ExtractContext {
  pageId: string;
  workspaceId: string;
  titles: PageTitles;
  hasJournal: JournalTest;
}

function safeTree(doc: Y.Doc, field: string): JsonNode | null {
  try {
    return fragmentToTree(doc.getXmlFragment(field));
  } catch {
    return null;
  }
}

function safe<T>(read: () => T[]): T[] {
  try {
    return read();
  } catch {
    return [];
  }
}

const cut = (text: string) => (text.length > MAX_TEXT ? text.slice(0, MAX_TEXT) : text);

/** Texts and links of a page document; parts that can't be read give nothing. */
export function extractPage(doc: Y.Doc, ctx: ExtractContext): PageExtract {
  const blocks: IndexedText[] = [];
  const links: PageLinkEntry[] = [];
  const content = safeTree(doc, CONTENT_FIELD);
  if (content) {
    blocks.push(...safe(() => blockTexts(content, ctx.titles)));
    links.push(...safe(() => pageLinks(content, ctx.pageId, ctx.workspaceId, ctx.hasJournal, ctx.titles)));
  }
  for (const row of canvasTextRows(doc, { pageTitle: ctx.titles })) {
    blocks.push({ blockId: canvasAnchor({ elementId: row.elementId, blockId: row.blockId }), text: row.text });
  }
  links.push(...canvasLinkRows(doc, { sourcePageId: ctx.pageId, workspaceId: ctx.workspaceId, hasJournal: ctx.hasJournal, pageTitle: ctx.titles }));
  return {
    blocks: blocks.map((b) => ({ blockId: b.blockId, text: cut(b.text) })),
    links: links.slice(0, MAX_LINKS),
  };
}
