// Search queries over the full-text index: title matches weigh more than
// body matches, archived pages sort after comparable live ones, and each
// page gives at most three hits.
//
// The ranking runs in steps so that a query matching most of the index stays
// fast: first the index alone orders its matches by relevance (no page state,
// no snippets), then the page state of a window of the best ones adjusts and
// filters them; the window grows until no row beyond it could still enter the
// result. Snippets are made only for the hits returned. A prefix shorter than
// three characters matches nearly everything, so it ranks only the most
// recently written matching rows.

import type { SqlConnection } from "@/store/connection";
import { checkText } from "@/store/link-index";
import { MARK_END, MARK_START, MAX_TOKENS, clampLimit, prefixQuery, tokens, unmark } from "@/store/search-text";

export interface SearchHit {
  pageId: string;
  blockId: string | null;
  title: string;
  snippet: string;
  ranges: [number, number][];
  score: number;
}

/** A page contributes at most this many hits. */
export const HITS_PER_PAGE = 3;

/** A last token shorter than this ranks only a bounded set of candidates. */
export const SHORT_PREFIX = 3;

/** How many of the most recently written matching rows a short prefix ranks. */
export const SHORT_CANDIDATES = 2000;

const NEWEST_MATCH = `
SELECT rowid FROM search_fts WHERE search_fts MATCH ?1 ORDER BY rowid DESC LIMIT 1 OFFSET ?2`;

const RANKED = `
SELECT rowid, bm25(search_fts, 10.0, 1.0) AS r FROM search_fts
WHERE search_fts MATCH ?1 AND rowid >= ?2
ORDER BY r LIMIT ?3`;

const STATE = `
SELECT c.key, f.page_id, f.block_id, s.title, s.archived, s.updated_at
FROM json_each(?1) c
JOIN search_fts f ON f.rowid = c.value
JOIN search_state s ON s.workspace_id = f.workspace_id AND s.page_id = f.page_id
WHERE f.workspace_id = ?2 AND s.trashed = 0`;

// One pass over the rowid range of the hits: a lookup per hit would rebuild
// the match list of a prefix every time.
const SNIPPETS = `
SELECT rowid, snippet(search_fts, -1, ?1, ?2, '…', 16) FROM search_fts
WHERE search_fts MATCH ?3 AND rowid BETWEEN ?4 AND ?5 AND +rowid IN (SELECT value FROM json_each(?6))`;

interface Ranked {
  rowid: number;
  pageId: string;
  blockId: string | null;
  title: string;
  rank: number;
  updatedAt: number;
  order: number;
}

export function searchPages(conn: SqlConnection, workspaceId: string, query: string, options?: { limit?: unknown }): SearchHit[] {
  checkText(workspaceId, "a workspace id");
  checkText(query, "a search query");
  const expression = prefixQuery(query);
  if (expression === null) return [];
  const limit = clampLimit(options?.limit, 20, 1, 100);
  const last = tokens(query).slice(0, MAX_TOKENS).at(-1) ?? "";
  const floor = [...last].length < SHORT_PREFIX ? newestBound(conn, expression) : Number.MIN_SAFE_INTEGER;
  const ranked = topRows(conn, workspaceId, expression, floor, 4 * limit);
  const perPage = new Map<string, number>();
  const kept: Ranked[] = [];
  for (const row of ranked) {
    if (kept.length >= limit) break;
    const count = perPage.get(row.pageId) ?? 0;
    if (count >= HITS_PER_PAGE) continue;
    perPage.set(row.pageId, count + 1);
    kept.push(row);
  }
  const snippets = snippetsOf(conn, expression, kept.map((row) => row.rowid));
  return kept.map((row) => {
    const { text, ranges } = unmark(snippets.get(row.rowid) ?? "");
    return { pageId: row.pageId, blockId: row.blockId, title: row.title, snippet: text, ranges, score: -row.rank };
  });
}

function snippetsOf(conn: SqlConnection, expression: string, rowids: number[]): Map<number, string> {
  const out = new Map<number, string>();
  if (rowids.length === 0) return out;
  const params = [MARK_START, MARK_END, expression, Math.min(...rowids), Math.max(...rowids), JSON.stringify(rowids)];
  for (const [rowid, snippet] of conn.rows(SNIPPETS, params)) out.set(Number(rowid), String(snippet ?? ""));
  return out;
}

/** The lowest rowid among the newest matching rows a short prefix ranks. */
function newestBound(conn: SqlConnection, expression: string): number {
  const row = conn.rows(NEWEST_MATCH, [expression, SHORT_CANDIDATES - 1])[0];
  return row ? Number(row[0]) : Number.MIN_SAFE_INTEGER;
}

/**
 * The best `count` rows of the workspace outside the trash, ordered by rank
 * (relevance, halved for archived pages) and then by the page's last update.
 * A row's rank is never better than its relevance, so once the last of the
 * best rows ranks strictly better than the relevance of the last row of the
 * window, nothing beyond the window can displace or tie it.
 */
function topRows(conn: SqlConnection, workspaceId: string, expression: string, floor: number, count: number): Ranked[] {
  for (let window = 2 * count; ; window *= 4) {
    const scored = conn.rows(RANKED, [expression, floor, window]).map(([rowid, r]) => [Number(rowid), Number(r)] as const);
    if (scored.length === 0) return [];
    const rows: Ranked[] = [];
    for (const [key, pageId, blockId, title, archived, updatedAt] of conn.rows(STATE, [JSON.stringify(scored.map(([id]) => id)), workspaceId])) {
      const order = Number(key);
      rows.push({
        rowid: scored[order][0],
        pageId: String(pageId),
        blockId: blockId === null ? null : String(blockId),
        title: String(title ?? ""),
        rank: scored[order][1] * (Number(archived) === 1 ? 0.5 : 1.0),
        updatedAt: Number(updatedAt),
        order,
      });
    }
    rows.sort((a, b) => a.rank - b.rank || b.updatedAt - a.updatedAt || a.order - b.order);
    const best = rows.slice(0, count);
    const complete = scored.length < window;
    if (complete || (best.length === count && best[count - 1].rank < scored[scored.length - 1][1])) return best;
  }
}

/** Pages in the index outside the trash. */
export function indexedPages(conn: SqlConnection): number {
  return Number(conn.rows("SELECT count(*) FROM search_state WHERE trashed = 0", [])[0][0]);
}
