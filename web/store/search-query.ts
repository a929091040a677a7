// Search queries over the full-text index: title matches weigh more than
// body matches, archived pages sort after comparable live ones, and each
// page gives at most three hits.

import type { SqlConnection } from "@/store/connection";
import { checkText } from "@/store/link-index";
import { MARK_END, MARK_START, clampLimit, prefixQuery, unmark } from "@/store/search-text";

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

const SEARCH = `
SELECT search_fts.page_id, search_fts.block_id, s.title,
  snippet(search_fts, -1, ?1, ?2, '…', 16),
  bm25(search_fts, 10.0, 1.0) * CASE s.archived WHEN 1 THEN 0.5 ELSE 1.0 END AS rank
FROM search_fts JOIN search_state s ON s.page_id = search_fts.page_id AND s.workspace_id = search_fts.workspace_id
WHERE search_fts MATCH ?3 AND search_fts.workspace_id = ?4 AND s.trashed = 0
ORDER BY rank, s.updated_at DESC
LIMIT ?5`;

export function searchPages(conn: SqlConnection, workspaceId: string, query: string, options?: { limit?: unknown }): SearchHit[] {
  checkText(workspaceId, "a workspace id");
  checkText(query, "a search query");
  const expression = prefixQuery(query);
  if (expression === null) return [];
  const limit = clampLimit(options?.limit, 20, 1, 100);
  const perPage = new Map<string, number>();
  const hits: SearchHit[] = [];
  for (const [pageId, blockId, title, snippet, rank] of conn.rows(SEARCH, [MARK_START, MARK_END, expression, workspaceId, 4 * limit])) {
    if (hits.length >= limit) break;
    const page = String(pageId);
    const count = perPage.get(page) ?? 0;
    if (count >= HITS_PER_PAGE) continue;
    perPage.set(page, count + 1);
    const { text, ranges } = unmark(String(snippet ?? ""));
    hits.push({
      pageId: page,
      blockId: blockId === null ? null : String(blockId),
      title: String(title ?? ""),
      snippet: text,
      ranges,
      score: -Number(rank),
    });
  }
  return hits;
}

/** Pages in the index outside the trash. */
export function indexedPages(conn: SqlConnection): number {
  return Number(conn.rows("SELECT count(*) FROM search_state WHERE trashed = 0", [])[0][0]);
}
