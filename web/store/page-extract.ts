// What the indexer reads out of a page document: the text of every block and
// canvas element, and the page's outgoing links, in document order and then
// canvas order.

import * as Y from "yjs";
import { blockTexts, type PageTitles } from "@/content/blocks/blockText";
import { pageLinks, type JournalTest, type PageLinkEntry } from "@/content/blocks/pageLinks";
import { CONTENT_FIELD, fragmentToTree } from "@/content/blocks/ydoc";
import type { JsonNode } from "@/content/blocks/types";
import { ownText } from "@/canvas/element-text";
import { readCanvasElements } from "@/canvas/parse";
import { NOTE_FIELD_PREFIX, PAGE_NOTE_ID } from "@/canvas/types";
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

const canvasKey = (elementId: string, blockId: string | null) =>
  blockId === null ? `canvas:${elementId}` : `canvas:${elementId}:${blockId}`;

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
  const elements = safe(() => readCanvasElements(doc));
  for (const el of elements) {
    if (el.type === "note") {
      if (el.id === PAGE_NOTE_ID || el.field !== NOTE_FIELD_PREFIX + el.id) continue;
      if (!doc.share.has(el.field)) continue;
      const tree = safeTree(doc, el.field);
      if (!tree) continue;
      for (const b of safe(() => blockTexts(tree, ctx.titles))) blocks.push({ blockId: canvasKey(el.id, b.blockId), text: b.text });
      for (const l of safe(() => pageLinks(tree, ctx.pageId, ctx.workspaceId, ctx.hasJournal, ctx.titles))) {
        links.push({ ...l, blockId: canvasKey(el.id, l.blockId) });
      }
      continue;
    }
    const text = ownText(el).trim();
    if (text !== "") blocks.push({ blockId: canvasKey(el.id, null), text });
  }
  return {
    blocks: blocks.map((b) => ({ blockId: b.blockId, text: cut(b.text) })),
    links: links.slice(0, MAX_LINKS),
  };
}
