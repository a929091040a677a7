// Search queries over the full-text index: title matches weigh more than
// body matches, archived pages sort after comparable live ones, and each
// page gives at most three hits.
//
// Each search is one statement where it can be: a store call costs a round
// trip to the database. A query matching most of the index is answered from
// the title rows when they are sure to rank first (`titleTableRows`, or
// `bestTitleRows` while the title tables are being filled);
// otherwise every match is ranked, and a prefix shorter than three characters
// ranks only the most recently written matching rows. Snippets are made only
// for the rows the ranking keeps.

import type { SqlConnection } from "@/store/connection";
import { checkText } from "@/store/link-index";
import { MARK_END, MARK_START, MAX_TOKENS, clampLimit, queryPhrases, tokens, unmark } from "@/store/search-text";
import { bestTitleRows, mergesPrefix, readRanked, withSnippets, type RankedRow } from "@/store/search-titles";
import { titleTableRows } from "@/store/search-title-table";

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

const RANKED = `
SELECT search_fts.rowid AS id, bm25(search_fts, 10.0, 1.0) * CASE s.archived WHEN 1 THEN 0.5 ELSE 1.0 END AS rank,
  search_fts.page_id, search_fts.block_id, s.title, s.updated_at
FROM search_fts JOIN search_state s ON s.page_id = search_fts.page_id AND s.workspace_id = search_fts.workspace_id
WHERE search_fts MATCH ?1 AND search_fts.workspace_id = ?2 AND s.trashed = 0`;
const ORDER = "ORDER BY rank, s.updated_at DESC, search_fts.rowid LIMIT ?3";

/** Every match ranked: with snippets by lookup per row, and in one pass. */
const ALL_RANKED = [false, true].map((pass) => withSnippets(`${RANKED}\n${ORDER}`, { pass }));

/** The newest ?6 + 1 matching rows ranked. */
const NEWEST_RANKED = [false, true].map((pass) =>
  withSnippets(
    `${RANKED}
  AND search_fts.rowid >= coalesce((SELECT rowid FROM search_fts WHERE search_fts MATCH ?1 ORDER BY rowid DESC LIMIT 1 OFFSET ?6), -9223372036854775808)
${ORDER}`,
    { pass },
  ),
);

export function searchPages(conn: SqlConnection, workspaceId: string, query: string, options?: { limit?: unknown }): SearchHit[] {
  checkText(workspaceId, "a workspace id");
  checkText(query, "a search query");
  const phrases = queryPhrases(query);
  if (phrases.length === 0) return [];
  const limit = clampLimit(options?.limit, 20, 1, 100);
  const short = [...(tokens(query).slice(0, MAX_TOKENS).at(-1) ?? "")].length < SHORT_PREFIX;
  const marks = [MARK_START, MARK_END] as const;
  // Title rows are one per page, so the best `limit` of them are the hits.
  // While the title tables are being filled, the title rows are ranked in the full index.
  const titles = titleTableRows(conn, workspaceId, phrases, limit, marks);
  const ranked =
    (titles === "stale" ? bestTitleRows(conn, workspaceId, phrases, limit, marks) : titles) ??
    conn.rows((short ? NEWEST_RANKED : ALL_RANKED)[mergesPrefix(phrases) ? 1 : 0], [phrases.join(" "), workspaceId, 4 * limit, ...marks, ...(short ? [SHORT_CANDIDATES - 1] : [])]).map(readRanked);
  const perPage = new Map<string, number>();
  const kept: RankedRow[] = [];
  for (const row of ranked) {
    if (kept.length >= limit) break;
    const count = perPage.get(row.pageId) ?? 0;
    if (count >= HITS_PER_PAGE) continue;
    perPage.set(row.pageId, count + 1);
    kept.push(row);
  }
  return kept.map((row) => {
    const { text, ranges } = unmark(row.snippet);
    return { pageId: row.pageId, blockId: row.blockId, title: row.title, snippet: text, ranges, score: -row.rank };
  });
}

/** Pages in the index outside the trash. */
export function indexedPages(conn: SqlConnection): number {
  return Number(conn.rows("SELECT count(*) FROM search_state WHERE trashed = 0", [])[0][0]);
}
