// The page-link index: every page's outgoing links in `page_link`, rewritten
// whenever the page is indexed, and the questions asked of it (backlinks,
// unlinked mentions, the link graph).

import type { SqlConnection } from "@/store/connection";
import type { PageLinkEntry } from "@/content/blocks/pageLinks";
import { MARK_END, MARK_START, MAX_TOKENS, clampLimit, fold, quoteFts, tokens, unmark } from "@/store/search-text";

/** A page keeps at most this many links; the rest are dropped. */
export const MAX_LINKS = 2000;

export interface Backlink {
  sourceId: string;
  blockId: string | null;
  kind: number;
  context: string;
}

export interface UnlinkedMention {
  sourceId: string;
  blockId: string;
  snippet: string;
  ranges: [number, number][];
}

export interface LinkEdge {
  source: string;
  target: string;
  kind: number;
  count: number;
}

const INSERT_LINK =
  "INSERT INTO page_link (workspace_id, source_id, ord, target_id, kind, block_id, context) VALUES (?, ?, ?, ?, ?, ?, ?)";
const HAS_LINKS = "SELECT 1 FROM page_link WHERE workspace_id = ? AND source_id = ? LIMIT 1";
const DELETE_LINKS = "DELETE FROM page_link WHERE workspace_id = ? AND source_id = ?";

/**
 * Replaces the page's stored links with `links` (cut to the limit) and tells
 * whether anything was deleted or inserted. Runs inside the caller's
 * transaction.
 */
export function replaceLinks(conn: SqlConnection, workspaceId: string, sourceId: string, links: readonly PageLinkEntry[]): boolean {
  const had = conn.rows(HAS_LINKS, [workspaceId, sourceId]).length > 0;
  if (had) conn.run(DELETE_LINKS, [workspaceId, sourceId]);
  const kept = links.slice(0, MAX_LINKS);
  kept.forEach((link, ord) => {
    conn.run(INSERT_LINK, [workspaceId, sourceId, ord, link.target, link.kind, link.blockId, link.context]);
  });
  return had || kept.length > 0;
}

/** Removes every link of the page; true when there were any. */
export function deleteLinks(conn: SqlConnection, workspaceId: string, sourceId: string): boolean {
  return replaceLinks(conn, workspaceId, sourceId, []);
}

const BACKLINKS = `
SELECT l.source_id, l.block_id, l.kind, l.context
FROM page_link l JOIN search_state s ON s.workspace_id = l.workspace_id AND s.page_id = l.source_id
WHERE l.workspace_id = ?1 AND l.target_id = ?2 AND s.trashed = 0
ORDER BY s.updated_at DESC, l.source_id, l.ord
LIMIT ?3`;

export function backlinks(conn: SqlConnection, workspaceId: string, targetId: string, options?: { limit?: unknown }): Backlink[] {
  checkText(workspaceId, "a workspace id");
  checkText(targetId, "a target id");
  const limit = clampLimit(options?.limit, 200, 1, 1000);
  return conn.rows(BACKLINKS, [workspaceId, targetId, limit]).map(([sourceId, blockId, kind, context]) => ({
    sourceId: String(sourceId),
    blockId: blockId === null ? null : String(blockId),
    kind: Number(kind),
    context: String(context ?? ""),
  }));
}

const GRAPH_LINKS = `
SELECT l.source_id, l.target_id, l.kind
FROM page_link l JOIN search_state s ON s.workspace_id = l.workspace_id AND s.page_id = l.source_id
WHERE l.workspace_id = ?1 AND s.trashed = 0
ORDER BY l.source_id, l.ord`;

/** One edge per (source, target): the lowest kind and the number of links. */
export function linkEdges(conn: SqlConnection, workspaceId: string): LinkEdge[] {
  checkText(workspaceId, "a workspace id");
  const edges = new Map<string, LinkEdge>();
  for (const [source, target, kind] of conn.rows(GRAPH_LINKS, [workspaceId])) {
    const key = `${String(source)}\u0000${String(target)}`;
    const edge = edges.get(key);
    if (edge) {
      edge.count++;
      edge.kind = Math.min(edge.kind, Number(kind));
    } else {
      edges.set(key, { source: String(source), target: String(target), kind: Number(kind), count: 1 });
    }
  }
  return [...edges.values()];
}

/** Single words too common to count as a mention of a page. */
export const MENTION_STOP_WORDS: ReadonlySet<string> = new Set(
  (
    "the and for are but not you all any can was one new old now how why what who this that with from have will " +
    "todo todos task tasks note notes page pages home index list ideas draft misc inbox test data plan work " +
    "personal project projects meeting meetings journal daily today tomorrow yesterday untitled archive resources " +
    "areas area reading links docs info"
  ).split(" "),
);

/** The title's tokens when it is specific enough to look for in other pages' text. */
export function mentionTokens(pageId: string, title: string): string[] | null {
  if (pageId.startsWith("jrnl-")) return null;
  const clean = title.normalize("NFC").trim();
  if ([...clean].length < 3) return null;
  const found = tokens(clean);
  if (found.length === 0 || found.length > MAX_TOKENS) return null;
  if (found.length === 1 && MENTION_STOP_WORDS.has(fold(found[0]))) return null;
  return found;
}

function containsRun(haystack: readonly string[], needle: readonly string[]): boolean {
  outer: for (let i = 0; i + needle.length <= haystack.length; i++) {
    for (let j = 0; j < needle.length; j++) if (haystack[i + j] !== needle[j]) continue outer;
    return true;
  }
  return false;
}

const MENTIONS = `
SELECT search_fts.page_id, search_fts.block_id, snippet(search_fts, 1, ?1, ?2, '…', 16), search_fts.body
FROM search_fts JOIN search_state s ON s.page_id = search_fts.page_id AND s.workspace_id = search_fts.workspace_id
WHERE search_fts MATCH ?3 AND search_fts.workspace_id = ?4 AND s.trashed = 0 AND search_fts.page_id != ?5
  AND NOT EXISTS (
    SELECT 1 FROM page_link l
    WHERE l.workspace_id = ?4 AND l.source_id = search_fts.page_id AND l.block_id IS search_fts.block_id AND l.target_id = ?5)
LIMIT ?6`;

const TITLE_OF = "SELECT title FROM search_state WHERE workspace_id = ? AND page_id = ?";

/** Blocks of other pages whose text names the page's title without linking it. */
export function unlinkedMentions(
  conn: SqlConnection,
  workspaceId: string,
  pageId: string,
  options?: { limit?: unknown },
): UnlinkedMention[] {
  checkText(workspaceId, "a workspace id");
  checkText(pageId, "a page id");
  const limit = clampLimit(options?.limit, 50, 1, 200);
  const found = conn.rows(TITLE_OF, [workspaceId, pageId]);
  if (found.length === 0) return [];
  const words = mentionTokens(pageId, String(found[0][0] ?? ""));
  if (!words) return [];
  const folded = words.map(fold);
  const expression = `body : ${quoteFts(words.join(" "))}`;
  const out: UnlinkedMention[] = [];
  for (const [sourceId, blockId, snippet, body] of conn.rows(MENTIONS, [
    MARK_START,
    MARK_END,
    expression,
    workspaceId,
    pageId,
    4 * limit,
  ])) {
    if (out.length >= limit) break;
    if (blockId === null || blockId === "") continue;
    if (!containsRun(tokens(String(body ?? "")).map(fold), folded)) continue;
    const { text, ranges } = unmark(String(snippet ?? ""));
    out.push({ sourceId: String(sourceId), blockId: String(blockId), snippet: text, ranges });
  }
  return out;
}

/**
 * The per-workspace links sequence: starts at 0 in every worker and grows by
 * one after each committed change of the workspace's links.
 */
export class LinkSequences {
  private readonly seqs = new Map<string, number>();
  constructor(private readonly announce: (workspaceId: string, seq: number) => void = () => {}) {}

  get(workspaceId: string): number {
    checkText(workspaceId, "a workspace id");
    return this.seqs.get(workspaceId) ?? 0;
  }

  /** Counts one change for each workspace and announces the new numbers. */
  bump(workspaceIds: Iterable<string>): void {
    for (const id of workspaceIds) {
      const seq = (this.seqs.get(id) ?? 0) + 1;
      this.seqs.set(id, seq);
      try {
        this.announce(id, seq);
      } catch {
        // Listeners' failures don't concern the index.
      }
    }
  }
}

export function checkText(value: unknown, what: string): asserts value is string {
  if (typeof value !== "string") throw new Error(`${what} must be text`);
}
