// What search and the link index read out of a canvas: one row per block of
// each note, and the own text of every other element; the page links in the
// notes, each at its canvas anchor. Broken entries give nothing.
import type * as Y from "yjs";
import { blockTexts, type PageTitles } from "@/content/blocks/blockText";
import { pageLinks, type JournalTest, type PageLinkEntry } from "@/content/blocks/pageLinks";
import { fragmentTreesOf } from "@/content/blocks/ydoc";
import type { JsonNode } from "@/content/blocks/types";
import { canvasAnchor } from "./anchor";
import { ownText } from "./element-text";
import { readCanvasElements } from "./parse";
import { NOTE_FIELD_PREFIX, PAGE_NOTE_ID, type CanvasElement } from "./types";

export interface CanvasTextRow {
  kind: "note" | "text";
  elementId: string;
  /** The note's block; null for an element's own text. */
  blockId: string | null;
  text: string;
}

export interface CanvasLinkOptions {
  sourcePageId: string;
  workspaceId: string;
  hasJournal: JournalTest;
  pageTitle?: PageTitles;
}

function tolerant<T>(read: () => T[]): T[] {
  try {
    return read();
  } catch {
    return [];
  }
}

/** The notes that hold their own blocks (the page note shows the page's body and is left out), with their trees. */
function noteTrees(doc: Y.Doc, elements: CanvasElement[]): { id: string; tree: JsonNode }[] {
  const notes = elements.filter((el) => el.type === "note" && el.id !== PAGE_NOTE_ID && el.field === NOTE_FIELD_PREFIX + el.id && doc.share.has(el.field));
  // An unreadable note gives no rows.
  const trees = fragmentTreesOf(doc, notes.map((el) => NOTE_FIELD_PREFIX + el.id));
  const out: { id: string; tree: JsonNode }[] = [];
  for (const el of notes) {
    const tree = trees.get(NOTE_FIELD_PREFIX + el.id);
    if (tree) out.push({ id: el.id, tree });
  }
  return out;
}

export function canvasTextRows(doc: Y.Doc, { pageTitle }: { pageTitle?: PageTitles } = {}): CanvasTextRow[] {
  const elements = tolerant(() => readCanvasElements(doc));
  const notes = new Map(noteTrees(doc, elements).map((n) => [n.id, n.tree]));
  const rows: CanvasTextRow[] = [];
  for (const el of elements) {
    if (el.type === "note") {
      const tree = notes.get(el.id);
      if (tree) for (const b of tolerant(() => blockTexts(tree, pageTitle))) rows.push({ kind: "note", elementId: el.id, blockId: b.blockId, text: b.text });
      continue;
    }
    const text = ownText(el).trim();
    if (text !== "") rows.push({ kind: "text", elementId: el.id, blockId: null, text });
  }
  return rows;
}

export function canvasLinkRows(doc: Y.Doc, options: CanvasLinkOptions): PageLinkEntry[] {
  const links: PageLinkEntry[] = [];
  for (const { id, tree } of noteTrees(doc, tolerant(() => readCanvasElements(doc)))) {
    for (const l of tolerant(() => pageLinks(tree, options.sourcePageId, options.workspaceId, options.hasJournal, options.pageTitle))) {
      links.push({ ...l, blockId: canvasAnchor({ elementId: id, blockId: l.blockId }) });
    }
  }
  return links;
}
