// Finding pages for the editor's page links and mentions.
import type * as Y from "yjs";
import { ancestorsOf, getNode, isInTrash, listNodes, type IndexNode } from "@/content/index-doc";
import { UNTITLED } from "@/content/index-doc";

export interface PageSearchItem {
  id: string;
  title: string;
  icon?: string;
  path: string[];
  subtitle?: string;
}

export const PAGE_SEARCH_LIMIT = 8;

/**
 * Orders nodes for a query: an empty query keeps `recent` first (in its
 * order), then the rest newest first; otherwise exact titles, then titles
 * starting with the query, then titles containing it, ties newest first.
 */
export function rankByTitle(nodes: readonly IndexNode[], query: string, recent: readonly string[] = []): IndexNode[] {
  const q = query.trim().toLowerCase();
  const newest = (a: IndexNode, b: IndexNode) => b.updatedAt - a.updatedAt;
  if (!q) {
    const byId = new Map(nodes.map((n) => [n.id, n]));
    const first = recent.map((id) => byId.get(id)).filter((n): n is IndexNode => !!n);
    const seen = new Set(first.map((n) => n.id));
    return [...first, ...nodes.filter((n) => !seen.has(n.id)).sort(newest)];
  }
  const rank = (n: IndexNode): number => {
    const t = n.title.toLowerCase();
    if (t === q) return 0;
    if (t.startsWith(q)) return 1;
    if (t.includes(q)) return 2;
    return -1;
  };
  return nodes
    .map((n) => ({ n, r: rank(n) }))
    .filter((x) => x.r >= 0)
    .sort((a, b) => a.r - b.r || newest(a.n, b.n))
    .map((x) => x.n);
}

/** Pages of the workspace other than `selfId`, outside the trash, ranked for the query. */
export function searchPages(doc: Y.Doc, query: string, selfId: string, recent: readonly string[]): PageSearchItem[] {
  const candidates = listNodes(doc).filter((n) => n.kind === "page" && n.id !== selfId && !isInTrash(doc, n.id));
  return rankByTitle(candidates, query, recent)
    .slice(0, PAGE_SEARCH_LIMIT)
    .map((n) => {
      const ancestors = ancestorsOf(doc, n.id).slice(0, -1);
      const item: PageSearchItem = { id: n.id, title: n.title || UNTITLED, path: ancestors.map((a) => a.title || UNTITLED) };
      if (n.icon) item.icon = n.icon;
      const parent = n.parentId ? getNode(doc, n.parentId) : null;
      if (parent?.kind === "database") item.subtitle = `in ${parent.title || "Untitled database"}`;
      return item;
    });
}

/** Databases of the workspace outside the trash, ranked for the query like pages; "On this page" for those under `pageId`. */
export function searchDatabases(doc: Y.Doc, query: string, pageId: string): PageSearchItem[] {
  const candidates = listNodes(doc).filter((n) => n.kind === "database" && !isInTrash(doc, n.id));
  return rankByTitle(candidates, query)
    .slice(0, PAGE_SEARCH_LIMIT)
    .map((n) => {
      const ancestors = ancestorsOf(doc, n.id).slice(0, -1);
      const item: PageSearchItem = { id: n.id, title: n.title || "Untitled database", path: ancestors.map((a) => a.title || UNTITLED) };
      if (n.icon) item.icon = n.icon;
      if (n.parentId === pageId) item.subtitle = "On this page";
      return item;
    });
}
