// The blocks the "/" menu offers, their ranking and what choosing one inserts.
import type { Node as PMNode, Schema } from "@tiptap/pm/model";
import { NodeSelection, TextSelection, type EditorState, type Transaction } from "@tiptap/pm/state";
import { setBlocksType, type BlockTypeTarget } from "../blockTransform";
import type { HostCallbacks } from "../hostCallbacks";
import { blockAround, makeContainer, emptyParagraph } from "../structure/tree";
import { FRESH_BLOCK } from "../views/equation";
import { emptyColumns } from "../columns/columnCommands";

export type SlashGroup = "ai" | "basic" | "media" | "advanced";

/** What a choice hands over to the menu layer instead of a document change. */
export type SlashAction =
  | { kind: "ai" }
  | { kind: "pageLink"; mode: "block" | "database" }
  | { kind: "createDatabase"; create: "inline-table" | "inline-board" | "page" };

export interface SlashItem {
  id: string;
  label: string;
  group: SlashGroup;
  aliases: string[];
  hint: string;
  needsAi?: boolean;
  needsFiles?: boolean;
  needsDatabases?: boolean;
  needsDatabaseSearch?: boolean;
  needsDailyTasks?: boolean;
  /** Not offered inside a multi-column layout. */
  fullWidth?: boolean;
  /** Builds the change on a transaction whose trigger text is already deleted; the caret is in the block. */
  apply?(tr: Transaction, state: EditorState): void;
  /** Instead of `apply`: what the menu layer does after deleting the trigger. */
  action?: SlashAction;
  /** Frame items are not recorded as recent. */
  frame?: boolean;
}

export interface SlashContext {
  host: HostCallbacks;
  /** The caret is inside a multi-column layout. */
  inColumns?: boolean;
  /** Ids of recently chosen items, newest first. */
  recent?: readonly string[];
  /** The host page's canvas frames. */
  frames?: readonly { id: string; title: string }[];
}

const turnInto = (target: BlockTypeTarget) => (tr: Transaction) => {
  const block = blockAround(tr.selection.$from);
  if (block) setBlocksType(tr, [block.pos], target);
};

/** Puts `node` in place of the caret's block when that is an empty paragraph, else in a new block after it; selects it. */
export function insertBlockContent(tr: Transaction, node: PMNode, options: { children?: PMNode[] } = {}): number | null {
  const block = blockAround(tr.selection.$from);
  if (!block) return null;
  const schema = tr.doc.type.schema;
  const empty = block.content.type.name === "paragraph" && block.content.content.size === 0;
  let containerPos: number;
  if (empty && !options.children) {
    tr.replaceWith(block.contentPos, block.contentPos + block.content.nodeSize, node);
    containerPos = block.pos;
  } else {
    const fresh = makeContainer(schema, node, options.children ?? []);
    if (empty) {
      tr.replaceWith(block.pos, block.end, fresh);
      containerPos = block.pos;
    } else {
      tr.insert(block.end, fresh);
      containerPos = block.end;
    }
  }
  const container = tr.doc.nodeAt(containerPos)!;
  const end = containerPos + container.nodeSize;
  // A block to keep writing in after the new one.
  const $end = tr.doc.resolve(end);
  if ($end.nodeAfter === null) tr.insert(end, makeContainer(schema, emptyParagraph(schema)));
  return containerPos;
}

function atom(make: (schema: Schema) => PMNode, select: "node" | "inside" = "node") {
  return (tr: Transaction) => {
    const at = insertBlockContent(tr, make(tr.doc.type.schema));
    if (at === null) return;
    if (select === "node") tr.setSelection(NodeSelection.create(tr.doc, at + 1));
    else tr.setSelection(TextSelection.near(tr.doc.resolve(at + 2)));
  };
}

function tableNode(schema: Schema, rows: number, cols: number): PMNode {
  const cell = () => schema.nodes.tableCell.create();
  const row = () => schema.nodes.tableRow.create(null, Array.from({ length: cols }, cell));
  return schema.nodes.table.create(null, Array.from({ length: rows }, row));
}

function columns(n: number) {
  return (tr: Transaction) => {
    const schema = tr.doc.type.schema;
    const cols = emptyColumns(schema, n);
    const at = insertBlockContent(tr, schema.nodes.columnList.create(), { children: cols });
    if (at !== null) tr.setSelection(TextSelection.near(tr.doc.resolve(at + 1)));
  };
}

export const SLASH_ITEMS: SlashItem[] = [
  { id: "ai", label: "Ask AI", group: "ai", aliases: ["ai", "ask", "write", "draft", "generate"], hint: "Draft or continue writing with AI", needsAi: true, action: { kind: "ai" } },
  { id: "text", label: "Text", group: "basic", aliases: ["paragraph", "plain", "p"], hint: "Just start writing with plain text", apply: turnInto({ type: "paragraph" }) },
  { id: "h1", label: "Heading 1", group: "basic", aliases: ["h1", "title", "heading1", "big"], hint: "#", apply: turnInto({ type: "heading", attrs: { level: 1 } }) },
  { id: "h2", label: "Heading 2", group: "basic", aliases: ["h2", "subtitle", "heading2", "medium"], hint: "##", apply: turnInto({ type: "heading", attrs: { level: 2 } }) },
  { id: "h3", label: "Heading 3", group: "basic", aliases: ["h3", "heading3", "small"], hint: "###", apply: turnInto({ type: "heading", attrs: { level: 3 } }) },
  { id: "h4", label: "Heading 4", group: "basic", aliases: ["h4", "heading4"], hint: "####", apply: turnInto({ type: "heading", attrs: { level: 4 } }) },
  { id: "bullet", label: "Bulleted list", group: "basic", aliases: ["ul", "bullet", "unordered", "list"], hint: "-", apply: turnInto({ type: "bulletListItem" }) },
  { id: "numbered", label: "Numbered list", group: "basic", aliases: ["ol", "ordered", "number", "list"], hint: "1.", apply: turnInto({ type: "numberedListItem" }) },
  { id: "todo", label: "To-do", group: "basic", aliases: ["todo", "task", "checkbox", "check", "checklist"], hint: "[]", apply: turnInto({ type: "checkListItem" }) },
  { id: "toggle", label: "Toggle list", group: "basic", aliases: ["toggle", "collapse", "collapsible", "details"], hint: ">>", apply: turnInto({ type: "toggleListItem" }) },
  { id: "quote", label: "Quote", group: "basic", aliases: ["quote", "blockquote", "citation"], hint: ">", apply: turnInto({ type: "quote" }) },
  { id: "callout", label: "Callout", group: "basic", aliases: ["callout", "note", "info", "tip", "aside"], hint: "Make writing stand out", apply: turnInto({ type: "callout" }) },
  { id: "divider", label: "Divider", group: "basic", aliases: ["divider", "hr", "rule", "line", "separator"], hint: "---", apply: atom((s) => s.nodes.divider.create(), "inside") },
  { id: "table", label: "Table", group: "basic", aliases: ["table", "grid", "spreadsheet", "rows", "columns"], hint: "Rows and columns of text", apply: atom((s) => tableNode(s, 3, 3), "inside") },
  ...[2, 3, 4, 5].map<SlashItem>((n) => ({
    id: `columns${n}`,
    label: `${n} columns`,
    group: "basic",
    aliases: [`${n} columns`, `${n}col`, "columns", "col", "layout", "side by side"],
    hint: `Create ${n} columns of blocks`,
    apply: columns(n),
  })),
  { id: "image", label: "Image", group: "media", aliases: ["image", "photo", "picture", "img", "upload"], hint: "Upload or embed with a link", apply: atom((s) => s.nodes.image.create()) },
  { id: "file", label: "File", group: "media", aliases: ["file", "attachment", "upload", "pdf", "audio", "video", "zip"], hint: "Attach any file, up to 50 MB", needsFiles: true, apply: atom((s) => s.nodes.attachment.create()) },
  { id: "bookmark", label: "Bookmark", group: "media", aliases: ["bookmark", "card", "link card", "link", "url", "embed", "preview"], hint: "Save a link as a visual card", apply: atom((s) => s.nodes.bookmark.create()) },
  { id: "code", label: "Code", group: "advanced", aliases: ["code", "snippet", "pre", "codeblock"], hint: "```", apply: turnInto({ type: "codeBlock" }) },
  {
    id: "equation",
    label: "Equation",
    group: "advanced",
    aliases: ["equation", "math", "latex", "katex", "tex"],
    hint: "$$",
    apply: (tr) => {
      atom((s) => s.nodes.equation.create({ latex: "" }))(tr);
      tr.setMeta(FRESH_BLOCK, true);
    },
  },
  { id: "page", label: "Link to page", group: "advanced", aliases: ["page", "link to page", "mention", "subpage", "reference"], hint: "Link to another page", action: { kind: "pageLink", mode: "block" } },
  { id: "database", label: "Database", group: "advanced", aliases: ["database", "table", "db", "spreadsheet"], hint: "A table you can filter and sort", needsDatabases: true, fullWidth: true, action: { kind: "createDatabase", create: "inline-table" } },
  { id: "board", label: "Board", group: "advanced", aliases: ["board", "kanban", "columns", "database"], hint: "A Kanban board of cards", needsDatabases: true, fullWidth: true, action: { kind: "createDatabase", create: "inline-board" } },
  { id: "database-page", label: "Database page", group: "advanced", aliases: ["database page", "full page database", "table page", "database"], hint: "A database on its own page, linked here", needsDatabases: true, fullWidth: true, action: { kind: "createDatabase", create: "page" } },
  { id: "linked-database", label: "Linked database", group: "advanced", aliases: ["link database", "linked view", "existing database", "embed database", "insert database"], hint: "Show an existing database here", needsDatabases: true, needsDatabaseSearch: true, fullWidth: true, action: { kind: "pageLink", mode: "database" } },
  { id: "daily", label: "Daily tasks", group: "advanced", aliases: ["daily", "tasks", "standup", "todo", "yesterday", "today"], hint: "What got done yesterday and what is open today", needsDailyTasks: true, fullWidth: true, apply: atom((s) => s.nodes.dailyTasks.create(), "node") },
];

/** The slash item of one canvas frame of the host page. */
export function frameItem(frame: { id: string; title: string }, pageId: string): SlashItem {
  return {
    id: `frame:${frame.id}`,
    label: `Frame: ${frame.title || "Frame"}`,
    group: "advanced",
    aliases: ["frame", "canvas", frame.title],
    hint: "",
    frame: true,
    apply: atom((s) => s.nodes.canvasFrame.create({ frameId: frame.id, pageId, title: frame.title }), "node"),
  };
}

const GROUP_ORDER: SlashGroup[] = ["ai", "basic", "media", "advanced"];
export const GROUP_TITLES: Record<SlashGroup, string> = { ai: "AI", basic: "Basic blocks", media: "Media", advanced: "Advanced" };
export const RECENT_TITLE = "Suggested";

/** How well a text matches a query (both lower-cased; the query trimmed). */
export function matchScore(text: string, query: string): number {
  if (query === "") return 1;
  if (text === query) return 100;
  if (text.startsWith(query)) return 90;
  if (text.includes(" " + query)) return 80;
  if (text.includes(query)) return 60;
  if (query.length < 3) return 0;
  let at = 0;
  let skipped = 0;
  for (const ch of query) {
    const found = text.indexOf(ch, at);
    if (found < 0) return 0;
    skipped += found - at;
    at = found + 1;
  }
  return Math.max(1, 40 - skipped);
}

export function itemScore(item: SlashItem, query: string): number {
  const q = query.trim().toLowerCase();
  let best = matchScore(item.label.toLowerCase(), q);
  for (const alias of item.aliases) best = Math.max(best, 0.95 * matchScore(alias.toLowerCase(), q));
  return best;
}

/** Whether the item's conditions hold in this context. */
export function slashItemOffered(item: SlashItem, context: SlashContext): boolean {
  const host = context.host;
  if (item.needsAi && !host.ai?.available?.()) return false;
  if (item.needsFiles && !host.uploadFile) return false;
  if (item.needsDatabases && !host.databases?.create) return false;
  if (item.needsDatabaseSearch && !host.databases?.search) return false;
  if (item.needsDailyTasks && !host.dailyTasks) return false;
  if (item.fullWidth && context.inColumns) return false;
  return true;
}

export interface SlashSection {
  title: string;
  items: SlashItem[];
}

const MAX_EMPTY_QUERY_FRAMES = 5;

/** The menu's sections for a query: "Suggested" recents first on an empty query, then the groups. */
export function slashSections(query: string, context: SlashContext, items: readonly SlashItem[] = SLASH_ITEMS): SlashSection[] {
  const offered = items.filter((i) => slashItemOffered(i, context));
  const pageId = context.host.canvasFrames?.pageId ?? "";
  const frames = context.inColumns ? [] : (context.frames ?? []).map((f) => frameItem(f, pageId));
  const sections: SlashSection[] = [];
  const empty = query.trim() === "";
  if (empty) {
    const byId = new Map(offered.map((i) => [i.id, i]));
    const recent = (context.recent ?? []).map((id) => byId.get(id)).filter((i): i is SlashItem => !!i);
    if (recent.length) sections.push({ title: RECENT_TITLE, items: recent });
  }
  const pool = empty ? [...offered, ...frames.slice(0, MAX_EMPTY_QUERY_FRAMES)] : [...offered, ...frames];
  const scored = pool.map((item, order) => ({ item, order, score: itemScore(item, query) })).filter((s) => s.score > 0);
  for (const group of GROUP_ORDER) {
    const list = scored
      .filter((s) => s.item.group === group)
      .sort((a, b) => (empty ? a.order - b.order : b.score - a.score || a.order - b.order))
      .map((s) => s.item);
    if (list.length) sections.push({ title: GROUP_TITLES[group], items: list });
  }
  return sections;
}

/** The offered items for a query, by group, each group by score and then table order. */
export function rankSlashItems(query: string, context: SlashContext, items: readonly SlashItem[] = SLASH_ITEMS): SlashItem[] {
  return slashSections(query, { ...context, recent: [] }, items).flatMap((s) => s.items);
}
