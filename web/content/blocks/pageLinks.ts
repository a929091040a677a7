// The links a page makes to other pages, databases, rows and days.
import { journalId } from "@/content/ids";
import { isJournalDate } from "@/content/journal";
import { blockContentText, inlineNodeText, type PageTitles } from "./blockText";
import { blockOf, containerId, forEachContainer } from "./tree";
import type { JsonNode } from "./types";

export const LINK_KIND = {
  mention: 1,
  pageLink: 2,
  canvasFrame: 3,
  inAppLink: 4,
  database: 5,
  date: 6,
} as const;

export type LinkKind = (typeof LINK_KIND)[keyof typeof LINK_KIND];

export interface PageLinkEntry {
  target: string;
  kind: LinkKind;
  blockId: string | null;
  context: string;
}

/** Whether the journal page of a day exists; given the YYYY-MM-DD date and its page id. */
export type JournalTest = (date: string, pageId: string) => boolean;

export const CONTEXT_LENGTH = 240;
const LINK_BASE = "https://links.invalid/";
const PAGE_PATH = /^\/w\/([^/]+)\/p\/([^/]+)\/?$/;
const DB_PATH = /^\/w\/([^/]+)\/d\/([^/]+)(?:\/r\/([^/]+))?\/?$/;

function decode(part: string): string {
  try {
    return decodeURIComponent(part);
  } catch {
    return part;
  }
}

/** The page, database or row an in-app address names within the workspace, or null. */
export function inAppTarget(href: string, workspaceId: string): string | null {
  let path: string;
  try {
    path = new URL(href, LINK_BASE).pathname;
  } catch {
    return null;
  }
  const page = PAGE_PATH.exec(path);
  if (page) return decode(page[1]) === workspaceId ? decode(page[2]) : null;
  const db = DB_PATH.exec(path);
  if (db) return decode(db[1]) === workspaceId ? decode(db[3] ?? db[2]) : null;
  return null;
}

/** The 240 characters of the text around an offset (the whole text when short). */
export function linkContext(text: string, offset: number): string {
  if (text.length <= CONTEXT_LENGTH) return text;
  const start = Math.max(0, Math.min(offset - CONTEXT_LENGTH / 2, text.length - CONTEXT_LENGTH));
  return text.slice(start, start + CONTEXT_LENGTH);
}

interface Found {
  target: string;
  kind: LinkKind;
  offset: number;
}

function scanInline(
  nodes: readonly JsonNode[],
  start: number,
  ctx: { workspaceId: string; hasJournal?: JournalTest; titles?: PageTitles },
  out: Found[],
): number {
  let offset = start;
  let lastHref: string | null = null;
  for (const node of nodes) {
    let href: string | null = null;
    if (node.type === "text") {
      const link = node.marks?.find((m) => m.type === "link");
      href = typeof link?.attrs?.href === "string" ? link.attrs.href : null;
      // One link split over differently formatted texts is one link.
      if (href !== null && href !== lastHref) {
        const target = inAppTarget(href, ctx.workspaceId);
        if (target !== null) out.push({ target, kind: LINK_KIND.inAppLink, offset });
      }
    } else if (node.type === "pageMention") {
      const id = node.attrs?.pageId;
      if (typeof id === "string") out.push({ target: id, kind: LINK_KIND.mention, offset });
    } else if (node.type === "dateMention") {
      const date = node.attrs?.date;
      if (isJournalDate(date)) {
        const id = journalId(date);
        if (ctx.hasJournal?.(date, id)) out.push({ target: id, kind: LINK_KIND.date, offset });
      }
    }
    lastHref = href;
    offset += inlineNodeText(node, ctx.titles).length;
  }
  return offset;
}

const NO_LINKS: ReadonlySet<string> = new Set([
  "divider",
  "dailyTasks",
  "equation",
  "image",
  "attachment",
  "bookmark",
  "codeBlock",
  "columnList",
  "column",
]);

/** Every link of a page in document order, for the link index. */
export function pageLinks(
  tree: JsonNode,
  sourcePageId: string,
  workspaceId: string,
  hasJournal?: JournalTest,
  titles?: PageTitles,
): PageLinkEntry[] {
  const out: PageLinkEntry[] = [];
  const ctx = { workspaceId, hasJournal, titles };
  forEachContainer(tree, (container) => {
    const block = blockOf(container);
    if (!block) return;
    const blockId = containerId(container);
    const a = block.attrs ?? {};
    const found: Found[] = [];
    let withContext = true;
    switch (block.type) {
      case "pageLink":
        found.push({ target: String(a.pageId ?? ""), kind: LINK_KIND.pageLink, offset: 0 });
        break;
      case "database":
        found.push({ target: String(a.databaseId ?? ""), kind: LINK_KIND.database, offset: 0 });
        withContext = false;
        break;
      case "canvasFrame":
        found.push({ target: String(a.pageId ?? ""), kind: LINK_KIND.canvasFrame, offset: 0 });
        withContext = false;
        break;
      case "table": {
        let offset = 0;
        for (const row of block.content ?? []) {
          (row.content ?? []).forEach((cell, i) => {
            if (i > 0) offset += 3;
            offset = scanInline(cell.content ?? [], offset, ctx, found);
          });
          offset += 1;
        }
        break;
      }
      default:
        if (!NO_LINKS.has(block.type)) scanInline(block.content ?? [], 0, ctx, found);
    }
    if (found.length === 0) return;
    const text = withContext ? blockContentText(block, titles) : "";
    for (const f of found) {
      if (f.target === "" || f.target === sourcePageId) continue;
      out.push({ target: f.target, kind: f.kind, blockId, context: withContext ? linkContext(text, f.offset) : "" });
    }
  });
  return out;
}
