// The reading tools: search, pages, the tree, databases, trash, review, backlinks, templates.
import type * as Y from "yjs";
import {
  childrenOf,
  descendantIdsOf,
  getNode,
  isDatabaseRow,
  isInTrash,
  listNodes,
  trashItems,
  type IndexNode,
} from "@/content/index-doc";
import { blockOf, containerId, forEachContainer } from "@/content/blocks/tree";
import type { JsonNode } from "@/content/blocks/types";
import { yDocToTree } from "@/content/blocks/ydoc";
import { docToMarkdown } from "@/content/markdown";
import { listPageTemplates, UNTITLED_TEMPLATE } from "@/content/templates";
import { LINK_KIND } from "@/content/blocks/pageLinks";
import { readSnapshot, type DatabaseSnapshot } from "@/databases/snapshot";
import { queryView, searchRows } from "@/databases/views";
import { viewForAssistant } from "@/databases/agent";
import type { Backlink } from "@/store/link-index";
import { cellsForModel, DATABASE_UNTITLED, requireDatabase, rowTitle } from "./db-read";
import { int, iso, page, parentPath, pathOf, str, ToolError, UNTITLED, withDatabase, withPage, type LocalToolContext } from "./context";

export const READ_PAGE_MAX = 16000;
export const TREE_MAX = 200;
export const BACKLINKS_MAX = 1000;

type Input = Record<string, unknown>;

const titleOf = (n: IndexNode | null) => (n ? n.title || (n.kind === "database" ? "Database" : UNTITLED) : UNTITLED);

/** Markdown of a page body, with page and database titles for links. */
export function pageMarkdown(index: Y.Doc, tree: JsonNode): string {
  return docToMarkdown(tree, {
    pageTitle: (id) => titleOf(getNode(index, id)),
    databaseTitle: (id) => getNode(index, id)?.title || "Database",
  });
}

function plainText(node: JsonNode | undefined): string {
  if (!node) return "";
  if (typeof node.text === "string") return node.text;
  return (node.content ?? []).filter((c) => c.type !== "blockGroup").map(plainText).join("");
}

/** Every block of the page in document order: its id, type and the start of its text, for edit_blocks. */
export function blockList(tree: JsonNode): { id: string; type: string; text: string }[] {
  const out: { id: string; type: string; text: string }[] = [];
  forEachContainer(tree, (c) => {
    const id = containerId(c);
    const block = blockOf(c);
    if (!id || !block) return;
    const text = plainText(block).replace(/\s+/g, " ").trim();
    out.push({ id, type: block.type, text: text.length > 80 ? text.slice(0, 79) + "…" : text });
  });
  return out;
}

function requireReadablePage(index: Y.Doc, id: unknown): IndexNode {
  const node = typeof id === "string" ? getNode(index, id) : null;
  if (!node || node.kind !== "page" || isInTrash(index, node.id)) throw new ToolError(`Page not found: ${String(id)}`, { pageId: id });
  if (node.encrypted) throw new ToolError("This page is end-to-end encrypted. Open it in the Norvane app.", { pageId: id });
  return node;
}

async function searchNotes(ctx: LocalToolContext, input: Input) {
  const query = (str(input, "query") ?? "").trim();
  if (!query) throw new ToolError("query is required");
  const limit = int(input, "limit", 1, 20, 8);
  const stats = await ctx.store.searchStats?.().catch(() => null);
  const hits = (await ctx.store.search(ctx.workspaceId, query.slice(0, 200), { limit: limit * 3 })) as {
    pageId: string;
    title: string;
    snippet: string;
  }[];
  const seen = new Set<string>();
  const results = [];
  for (const hit of Array.isArray(hits) ? hits : []) {
    if (results.length >= limit || seen.has(hit.pageId)) continue;
    const node = getNode(ctx.indexDoc, hit.pageId);
    if (!node || node.encrypted || isInTrash(ctx.indexDoc, node.id)) continue;
    seen.add(hit.pageId);
    const isRow = isDatabaseRow(ctx.indexDoc, node.id);
    results.push({
      pageId: node.id,
      title: node.title || UNTITLED,
      path: parentPath(ctx.indexDoc, node.id),
      snippet: hit.snippet ?? "",
      isRow,
      ...(isRow ? { databaseId: node.parentId } : {}),
      updatedAt: iso(node.updatedAt),
    });
  }
  return { indexing: !!stats?.pending, results };
}

async function readPage(ctx: LocalToolContext, input: Input) {
  const node = requireReadablePage(ctx.indexDoc, input.pageId);
  const isRow = isDatabaseRow(ctx.indexDoc, node.id);
  const tree = await withPage(ctx, node.id, (doc) => yDocToTree(doc));
  const markdown = pageMarkdown(ctx.indexDoc, tree);
  const truncated = markdown.length > READ_PAGE_MAX;
  let rowPart: Record<string, unknown> = {};
  if (isRow && node.parentId) {
    const dbId = node.parentId;
    const cells = await withDatabase(ctx, dbId, (db) => {
      const snap = readSnapshot(db, ctx.indexDoc, dbId);
      const row = snap.rows.get(node.id);
      return row ? cellsForModel(snap.properties, row) : {};
    });
    rowPart = { databaseId: dbId, cells };
  }
  return {
    id: node.id,
    title: node.title || UNTITLED,
    path: parentPath(ctx.indexDoc, node.id),
    isRow,
    ...rowPart,
    updatedAt: iso(node.updatedAt),
    truncated,
    content: truncated ? markdown.slice(0, READ_PAGE_MAX) : markdown,
    blocks: blockList(tree).slice(0, 400),
  };
}

function listTree(ctx: LocalToolContext, input: Input) {
  const parentId = str(input, "parentId") || null;
  if (parentId !== null) {
    const parent = getNode(ctx.indexDoc, parentId);
    if (!parent || isInTrash(ctx.indexDoc, parentId)) throw new ToolError(`Parent node not found: ${parentId}`, { parentId });
  }
  const depth = int(input, "depth", 0, 5, 3);
  const kind = str(input, "kind");
  const nodes: Record<string, unknown>[] = [];
  const base = parentId ? pathOf(ctx.indexDoc, parentId) : [];
  const walk = (id: string | null, level: number, path: string[]) => {
    for (const child of childrenOf(ctx.indexDoc, id)) {
      if (child.trashedAt !== undefined) continue;
      const title = child.title || (child.kind === "folder" ? "Untitled folder" : child.kind === "database" ? DATABASE_UNTITLED : UNTITLED);
      if (!kind || child.kind === kind) {
        nodes.push({ id: child.id, kind: child.kind, title, parentId: child.parentId, path, depth: level, updatedAt: iso(child.updatedAt) });
      }
      // Database rows are not part of the tree walk.
      if (level < depth && child.kind !== "database") walk(child.id, level + 1, [...path, title]);
    }
  };
  walk(parentId, 0, base);
  return { truncated: nodes.length > TREE_MAX, total: nodes.length, nodes: nodes.slice(0, TREE_MAX) };
}

async function listDatabases(ctx: LocalToolContext) {
  const dbs = listNodes(ctx.indexDoc).filter((n) => n.kind === "database" && !n.encrypted && !isInTrash(ctx.indexDoc, n.id));
  const databases = [];
  for (const n of dbs) {
    const propertyCount = await withDatabase(ctx, n.id, (db) => readSnapshot(db).properties.length).catch(() => 0);
    databases.push({
      id: n.id,
      title: n.title || DATABASE_UNTITLED,
      path: parentPath(ctx.indexDoc, n.id),
      propertyCount,
      rowCount: childrenOf(ctx.indexDoc, n.id).filter((r) => r.trashedAt === undefined).length,
      updatedAt: iso(n.updatedAt),
    });
  }
  return { databases };
}

export function rowsForModel(ctx: LocalToolContext, snap: DatabaseSnapshot, ids: readonly string[]) {
  const key = snap.properties.find((p) => p.type === "unique_id");
  return ids.map((id) => {
    const row = snap.rows.get(id)!;
    const node = getNode(ctx.indexDoc, id);
    const cells = cellsForModel(snap.properties, row);
    return {
      id,
      title: rowTitle(snap, row, node),
      icon: row.icon ?? null,
      key: key ? (cells[key.name] ?? null) : null,
      cells,
      createdAt: iso(row.createdAt),
      updatedAt: iso(Math.max(row.editedAt || 0, node?.updatedAt ?? 0)),
    };
  });
}

async function queryDatabase(ctx: LocalToolContext, input: Input) {
  const node = requireDatabase(ctx.indexDoc, input.databaseId);
  const limit = int(input, "limit", 1, 50, 25);
  const search = (str(input, "search") ?? "").slice(0, 200);
  const viewId = str(input, "viewId");
  return withDatabase(ctx, node.id, (db) => {
    const snap = readSnapshot(db, ctx.indexDoc, node.id);
    let ids: string[];
    const live = [...snap.rows.values()].filter((r) => r.trashedAt === undefined && !isInTrash(ctx.indexDoc, r.id));
    if (viewId) {
      const view = snap.views.find((v) => v.id === viewId);
      if (!view) throw new ToolError(`View not found: ${viewId}`, { databaseId: node.id, viewId });
      ids = queryView(snap, view, { now: Date.now(), timeZone: ctx.timeZone ?? "UTC", locale: "en", userId: ctx.userId ?? "local" }, { search }).rows;
    } else {
      ids = search ? searchRows(live, snap.properties, search).map((r) => r.id) : live.map((r) => r.id);
    }
    return {
      id: node.id,
      title: node.title || DATABASE_UNTITLED,
      path: parentPath(ctx.indexDoc, node.id),
      properties: snap.properties.map((p) => ({
        id: p.id,
        name: p.name,
        type: p.type,
        options: p.options.map((o) => ({ id: o.id, name: o.name, color: o.color, ...(o.group ? { group: o.group } : {}) })),
      })),
      views: snap.views.map((v) => ({ id: v.id, name: v.name, type: v.type, settings: viewForAssistant(v, snap.properties) })),
      totalRows: ids.length,
      offset: 0,
      limit,
      rows: rowsForModel(ctx, snap, ids.slice(0, limit)),
    };
  });
}

function listTrash(ctx: LocalToolContext, input: Input) {
  const limit = int(input, "limit", 1, 50, 50);
  const items = trashItems(ctx.indexDoc).sort((a, b) => (b.trashedAt ?? 0) - (a.trashedAt ?? 0) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  const { slice, nextCursor } = page(items, limit, input.cursor);
  return {
    items: slice.map((n) => ({
      id: n.id,
      kind: isDatabaseRow(ctx.indexDoc, n.id) ? "row" : n.kind,
      title: n.title || UNTITLED,
      trashedAt: iso(n.trashedAt),
      path: parentPath(ctx.indexDoc, n.id),
    })),
    nextCursor,
  };
}

function listUnreviewed(ctx: LocalToolContext, input: Input) {
  const by = str(input, "by");
  const limit = int(input, "limit", 1, 50, 50);
  const items = listNodes(ctx.indexDoc)
    .filter((n) => n.origin && !n.origin.reviewed && (!by || n.origin.by === by) && !isInTrash(ctx.indexDoc, n.id))
    .sort((a, b) => b.createdAt - a.createdAt || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  const { slice, nextCursor } = page(items, limit, input.cursor);
  return {
    items: slice.map((n) => ({
      id: n.id,
      kind: n.kind,
      title: n.title || UNTITLED,
      by: n.origin!.by,
      path: parentPath(ctx.indexDoc, n.id),
      createdAt: iso(n.createdAt),
    })),
    nextCursor,
  };
}

const KIND_NAMES: Record<number, string> = {
  [LINK_KIND.mention]: "mention",
  [LINK_KIND.pageLink]: "pageLink",
  [LINK_KIND.canvasFrame]: "canvasFrame",
  [LINK_KIND.inAppLink]: "url",
  [LINK_KIND.database]: "database",
  [LINK_KIND.date]: "date",
};

async function getBacklinks(ctx: LocalToolContext, input: Input) {
  const id = str(input, "pageId") ?? "";
  const target = getNode(ctx.indexDoc, id);
  if (!target) throw new ToolError(`Node not found: ${id}`, { pageId: id });
  const lines = (await ctx.store.backlinks(ctx.workspaceId, id, { limit: BACKLINKS_MAX })) as Backlink[];
  const backlinks = [];
  for (const l of Array.isArray(lines) ? lines : []) {
    const src = getNode(ctx.indexDoc, l.sourceId);
    if (!src || src.id === id || src.encrypted || isInTrash(ctx.indexDoc, src.id)) continue;
    backlinks.push({
      sourceId: src.id,
      title: src.title || UNTITLED,
      path: parentPath(ctx.indexDoc, src.id),
      kind: KIND_NAMES[l.kind] ?? "link",
      blockId: l.blockId,
      context: l.context,
    });
  }
  return { indexing: false, backlinks };
}

async function listTemplates(ctx: LocalToolContext, input: Input) {
  const dbId = str(input, "databaseId");
  if (dbId) {
    const node = requireDatabase(ctx.indexDoc, dbId);
    return withDatabase(ctx, node.id, (db) => {
      const snap = readSnapshot(db);
      return {
        databaseId: node.id,
        templates: snap.templates.map((t) => ({ id: t.id, name: t.name, icon: t.icon ?? null, isDefault: t.id === snap.defaultTemplateId })),
      };
    });
  }
  const templates = listPageTemplates(ctx.indexDoc).map((t) => ({ id: t.id, name: t.name || UNTITLED_TEMPLATE, icon: t.icon ?? null }));
  return { templates };
}

export const READ_TOOLS = {
  search_notes: searchNotes,
  read_page: readPage,
  list_tree: listTree,
  list_databases: listDatabases,
  query_database: queryDatabase,
  list_trash: listTrash,
  list_unreviewed: listUnreviewed,
  get_backlinks: getBacklinks,
  list_templates: listTemplates,
} as const;

/** Descendants not in the trash, for delete cards. */
export function liveDescendants(index: Y.Doc, id: string): IndexNode[] {
  return descendantIdsOf(index, id)
    .map((d) => getNode(index, d))
    .filter((n): n is IndexNode => !!n && n.trashedAt === undefined);
}
