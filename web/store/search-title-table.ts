// The title rows first, answered from the title tables (schema version 8):
// the same shortcut as `bestTitleRows` (search-titles.ts) without scoring
// every matching title.
//
// A title row's bm25 depends only on its length D and on how many of its
// tokens match each phrase (c). Most matching titles hold each phrase once;
// among those the rank falls with D alone, whatever the phrases' idfs, so the
// best of them come in the order of the index `search_state_title_order`
// (shortest title, then newest, then rowid) and a scan of it stops after
// `limit` rows. The titles holding a phrase more than once, and their counts,
// come from the pair table (titles of more than 63 words are counted word by
// word); of each group with the same counts and length only the newest
// `limit` can be among the hits. The exact ranks are
// computed here, from FTS5's own statistics.
//
// One phrase: every title's rank is the same idf times its own factor, so
// the order needs no idf, and counting every row that holds a common word
// would cost more than the rest of the search. Its `score` then takes the
// phrase's idf over the titles instead of over every row: the order is the
// same. Several phrases: their idfs weigh them against each other, so each
// phrase's rows are counted and the ranks are FTS5's.

import type { SqlConnection } from "@/store/connection";
import { readVarints, type RankedRow } from "@/store/search-titles";
import { PAIR_SLOTS } from "@/store/title-pairs";

/** FTS5's bm25 constants, and the weight of the title column. */
const K1 = 1.2;
const B = 0.75;
const TITLE_WEIGHT = 10;

/** Rounding room: a title row must clear the bound by more than this share of it. */
const MARGIN = 1e-9;

const LONG = PAIR_SLOTS - 1;

/**
 * Up to this many matching titles are ranked directly; above, the index is
 * read in rank order until `limit` of them have come, which for a common
 * word is after a few of its rows.
 */
const FEW = 1000;

const HEX = "'0123456789ABCDEF'";
/** Byte i of the hex text h. */
const BYTE = `(instr(${HEX}, substr(h, 2 * i + 1, 1)) * 16 + instr(${HEX}, substr(h, 2 * i + 2, 1)) - 17)`;
/** bm25's share of a phrase found c times in a title row of d tokens, per unit of idf (dl.a the mean row length). */
const gain = (c: string, d: string) => `((${TITLE_WEIGHT}.0 * ${c} * (${K1} + 1.0)) / (${TITLE_WEIGHT}.0 * ${c} + ${K1} * (1 - ${B} + ${B} * ${d} / dl.a)))`;

// ?1 the expression, ?2 the workspace, ?3 the limit, ?4 and ?5 the marks,
// ?6 the phrases (JSON), ?7 whether to count each phrase's rows.
const STATEMENT = `
WITH RECURSIVE cand AS MATERIALIZED (SELECT rowid AS id FROM search_titles WHERE search_titles MATCH ?1),
paired AS MATERIALIZED (
  SELECT id, phrase, count(*) + 1 AS c FROM (
    SELECT search_title_pairs.rowid >> 6 AS id, p.key AS phrase FROM json_each(?6) p, search_title_pairs
    WHERE search_title_pairs MATCH '{tok} : ' || p.value || ' AND {rest} : ' || p.value)
  WHERE id IN cand GROUP BY id, phrase),
long AS MATERIALIZED (
  SELECT s.row_min AS id FROM search_state s
  WHERE s.workspace_id = ?2 AND s.trashed = 0 AND s.archived = 0 AND s.title_size > ${LONG} AND s.row_min IN cand),
multi AS MATERIALIZED (SELECT id FROM paired UNION SELECT id FROM long),
ones AS MATERIALIZED (
  SELECT * FROM (
    SELECT s.row_min AS id, s.title_size AS size, s.updated_at, s.page_id, s.title, NULL AS counts FROM search_state s
    WHERE (SELECT count(*) FROM cand) > ${FEW} AND s.workspace_id = ?2 AND s.trashed = 0 AND s.archived = 0
      AND s.title_size BETWEEN 1 AND ${LONG} AND s.row_min IN cand AND s.row_min NOT IN multi
    ORDER BY s.title_size, s.updated_at DESC, s.row_min LIMIT ?3)
  UNION ALL SELECT * FROM (
    SELECT s.row_min, s.title_size, s.updated_at, s.page_id, s.title, NULL FROM cand CROSS JOIN search_state s INDEXED BY search_state_title_row
    WHERE (SELECT count(*) FROM cand) <= ${FEW} AND s.workspace_id = ?2 AND s.row_min = cand.id AND s.trashed = 0
      AND s.archived = 0 AND s.title_size BETWEEN 1 AND ${LONG} AND cand.id NOT IN multi
    ORDER BY s.title_size, s.updated_at DESC, s.row_min LIMIT ?3)),
marked AS MATERIALIZED (
  SELECT search_titles.rowid AS id, p.key AS phrase, highlight(search_titles, 0, char(1), char(2)) AS text
  FROM json_each(?6) p, search_titles WHERE search_titles MATCH p.value AND +search_titles.rowid IN long),
counts AS MATERIALIZED (
  SELECT id, phrase, c FROM paired WHERE id NOT IN long
  UNION ALL SELECT id, phrase, length(text) - length(replace(text, char(1), '')) FROM marked),
averages(i, cur, k, row_count, token_count, h) AS (
  SELECT 0, 0, 0, 0, 0, hex((SELECT block FROM search_fts_data WHERE id = 1))
  UNION ALL
  SELECT i + 1,
    CASE WHEN ${BYTE} >= 128 THEN cur * 128 + ${BYTE} - 128 ELSE 0 END,
    CASE WHEN ${BYTE} >= 128 THEN k ELSE k + 1 END,
    CASE WHEN ${BYTE} < 128 AND k = 0 THEN cur * 128 + ${BYTE} ELSE row_count END,
    CASE WHEN ${BYTE} < 128 AND k > 0 THEN token_count + cur * 128 + ${BYTE} ELSE token_count END,
    h
  FROM averages WHERE 2 * i < length(h)),
dl AS MATERIALIZED (SELECT token_count * 1.0 / row_count AS a, row_count AS rows FROM averages ORDER BY i DESC LIMIT 1),
hits AS MATERIALIZED (
  SELECT p.key AS phrase, CASE WHEN ?7 THEN (SELECT count(*) FROM search_fts WHERE search_fts MATCH p.value) END AS found FROM json_each(?6) p),
idfs AS MATERIALIZED (
  SELECT phrase, CASE WHEN found IS NULL THEN 1.0 WHEN ln((dl.rows - found + 0.5) / (found + 0.5)) > 0
    THEN ln((dl.rows - found + 0.5) / (found + 0.5)) ELSE 1e-6 END AS idf FROM hits, dl),
total AS MATERIALIZED (SELECT sum(idf) AS idf FROM idfs),
more AS MATERIALIZED (
  SELECT n.id, s.title_size AS size, s.updated_at, s.page_id, s.title, group_concat(n.phrase || ':' || n.c) AS counts,
    -(total.idf * ${gain("1", "s.title_size")} + sum(i.idf * (${gain("n.c", "s.title_size")} - ${gain("1", "s.title_size")}))) AS key
  FROM counts n CROSS JOIN search_state s INDEXED BY search_state_title_row ON s.workspace_id = ?2 AND s.row_min = n.id
    JOIN idfs i ON i.phrase = n.phrase, total, dl
  WHERE s.trashed = 0 AND s.archived = 0 AND s.title_size > 0
  GROUP BY n.id),
top AS MATERIALIZED (
  SELECT * FROM (SELECT ones.*, -(total.idf * ${gain("1", "ones.size")}) AS key FROM ones, total, dl UNION ALL SELECT * FROM more)
  ORDER BY key, updated_at DESC, id LIMIT ?3),
snips AS MATERIALIZED (
  SELECT rowid AS id, snippet(search_titles, 0, ?4, ?5, '…', 16) AS snippet FROM search_titles
  WHERE search_titles MATCH ?1 AND rowid BETWEEN (SELECT min(id) FROM top) AND (SELECT max(id) FROM top)
    AND +rowid IN (SELECT id FROM top)),
stats AS MATERIALIZED (
  SELECT (SELECT block FROM search_fts_data WHERE id = 1) AS averages,
    (SELECT block FROM search_titles_data WHERE id = 1) AS title_averages,
    (SELECT count(*) FROM cand) AS title_hits,
    CASE WHEN ?7 THEN (SELECT json_group_array(found) FROM (SELECT found FROM hits ORDER BY phrase)) END AS hits,
    EXISTS (SELECT 1 FROM search_state s WHERE s.workspace_id = ?2 AND s.trashed = 0 AND s.archived IN (0, 1)
      AND s.title_size IS NULL AND s.row_min IN cand) AS stale)
SELECT top.id, top.size, top.updated_at, top.page_id, top.title, top.counts, snips.snippet,
  stats.averages, stats.title_averages, stats.title_hits, stats.hits, stats.stale
FROM stats LEFT JOIN top LEFT JOIN snips ON snips.id = top.id`;

/** bm25's idf of a phrase found in `hits` of `rows` rows. */
function idf(rows: number, hits: number): number {
  const value = Math.log((rows - hits + 0.5) / (hits + 0.5));
  return value > 0 ? value : 1e-6;
}

/** Rows and mean row length (in tokens, every column) of an FTS5 "averages" record. */
function averages(record: unknown): { rows: number; avgdl: number } | null {
  if (!(record instanceof Uint8Array)) return null;
  const [rows, ...columns] = readVarints(record);
  const avgdl = columns.reduce((sum, n) => sum + n, 0) / rows;
  return rows > 0 && avgdl > 0 ? { rows, avgdl } : null;
}

/**
 * The `count` best rows of the workspace outside the trash with their
 * snippets when they are all title rows above the block rows' bound; null
 * when the caller must rank every match; "stale" when some matching title is
 * not in the title tables yet (the index is being rebuilt).
 */
export function titleTableRows(conn: SqlConnection, workspaceId: string, phrases: readonly string[], count: number, marks: readonly [string, string]): RankedRow[] | null | "stale" {
  if (phrases.length === 0) return null;
  const several = phrases.length > 1;
  const found = conn.rows(STATEMENT, [phrases.join(" "), workspaceId, count, ...marks, JSON.stringify(phrases), several ? 1 : 0]);
  const [first] = found;
  if (!first) return null;
  if (Number(first[11]) === 1) return "stale";
  const main = averages(first[7]);
  const titles = averages(first[8]);
  if (!main || !titles) return null;
  const idfs = several ? (JSON.parse(String(first[10])) as number[]).map((hits) => idf(main.rows, hits)) : [idf(titles.rows, Number(first[9]))];
  // A block row counts each instance once and holds at most D of them: it scores below this, per unit of idf.
  const blockBound = (K1 + 1) / (1 + (K1 * B) / main.avgdl);
  const bound = idfs.reduce((sum, v) => sum + v, 0) * blockBound;
  const rows: RankedRow[] = [];
  for (const row of found) {
    if (row[0] === null) continue;
    const size = Number(row[1]);
    const counts = row[5] === null ? null : Object.fromEntries(String(row[5]).split(",").map((pair) => pair.split(":")));
    let score = 0;
    for (let i = 0; i < idfs.length; i++) {
      // A phrase with no pair row of its own is in the title once.
      const freq = TITLE_WEIGHT * (counts ? Number(counts[String(i)] ?? 1) : 1);
      score += idfs[i] * ((freq * (K1 + 1)) / (freq + K1 * (1 - B + (B * size) / main.avgdl)));
    }
    rows.push({ rowid: Number(row[0]), pageId: String(row[3]), blockId: null, title: String(row[4] ?? ""), rank: -score, updatedAt: Number(row[2]), snippet: String(row[6] ?? "") });
  }
  rows.sort((a, b) => a.rank - b.rank || b.updatedAt - a.updatedAt || a.rowid - b.rowid);
  if (rows.length < count) return null;
  const kept = rows.slice(0, count);
  return kept[count - 1].rank < -bound * (1 + MARGIN) ? kept : null;
}
