// The title rows first: a shortcut for queries that match most of the index.
//
// The index keeps each page's title in a row of its own, the first of the
// page's rows (`row_min` of its state), with an empty body, and each block in
// a row whose title is empty. A title weighs ten times a body word and is
// short, so when a query matches thousands of rows its best hits are nearly
// always title rows, and scoring every matching row only to keep the first
// twenty is the cost of a search. FTS5's bm25 gives a row
//   Σ over phrases  idf · f·(k1 + 1) / (f + k1·(1 − b + b·D / avgdl))
// (f the phrase's weighted count in the row, D the row's length in tokens). A
// block row counts each instance once and holds at most D of them, so it
// scores below
//   Σ idf · (k1 + 1) / (1 + k1·b / avgdl).
// When the title rows ranked best are strictly above that, no block row can
// displace or tie them and only title rows need scoring; otherwise the caller
// ranks every match.

import type { SqlConnection } from "@/store/connection";

/** FTS5's bm25 constants. */
const K1 = 1.2;
const B = 0.75;

/** Rounding room: a title row must clear the bound by more than this share of it. */
const MARGIN = 1e-9;

export interface RankedRow {
  rowid: number;
  pageId: string;
  blockId: string | null;
  title: string;
  rank: number;
  updatedAt: number;
  snippet: string;
}

/**
 * The index's row count and token totals (FTS5's "averages" record), each
 * phrase's matching rows (a JSON list) and the title matches (?6).
 */
const stats = (hits: string) => `
stats AS MATERIALIZED (
  SELECT (SELECT block FROM search_fts_data WHERE id = 1) AS averages, ${hits} AS hits,
    (SELECT count(*) FROM search_fts WHERE search_fts MATCH ?6) AS title_hits)`;
/** The phrases are the JSON list ?7. */
const PHRASE_STATS = stats("(SELECT json_group_array((SELECT count(*) FROM search_fts WHERE search_fts MATCH p.value)) FROM json_each(?7) p)");
/** The one phrase is the whole expression ?1. */
const ONE_STATS = stats("json_array((SELECT count(*) FROM search_fts WHERE search_fts MATCH ?1))");

const TITLE_ROWS = `
SELECT search_fts.rowid AS id, bm25(search_fts, 10.0, 1.0) * CASE s.archived WHEN 1 THEN 0.5 ELSE 1.0 END AS rank,
  s.page_id, NULL AS block_id, s.title, s.updated_at
FROM search_fts JOIN search_state s ON s.workspace_id = ?2 AND s.row_min = search_fts.rowid`;

export interface SnippetOptions {
  /** Statements that come before `top` in the WITH clause, each followed by a comma. */
  prefix?: string;
  /** The parameter holding the expression the snippets are made with. */
  expression?: "?1" | "?6";
  /**
   * One pass of the expression over the kept rows' rowid range instead of a
   * lookup per kept row. FTS5 merges the lists of every word a prefix starts
   * each time it runs an expression, unless the prefix has an index of its
   * own: then one lookup per kept row would merge them once per row.
   */
  pass?: boolean;
  /** More columns of the result, after the snippet. */
  extra?: string;
  /** Whether `stats` (one row) is among the statements before `top`, for `extra`. */
  stats?: boolean;
}

/** A ranking statement's rows (`top`) with their snippets, made for those rows only. */
export function withSnippets(ranked: string, { prefix = "", expression = "?1", pass = false, extra = "", stats = false }: SnippetOptions = {}): string {
  const from = stats ? "stats CROSS JOIN top" : "top";
  const snippet = "snippet(search_fts, -1, ?4, ?5, '…', 16)";
  const columns = "top.id, top.rank, top.page_id, top.block_id, top.title, top.updated_at";
  const order = "ORDER BY top.rank, top.updated_at DESC, top.id";
  if (!pass) {
    return `WITH ${prefix}top AS MATERIALIZED (${ranked})
SELECT ${columns}, ${snippet}${extra}
FROM ${from} CROSS JOIN search_fts ON search_fts.rowid = top.id
WHERE search_fts MATCH ${expression}
${order}`;
  }
  return `WITH ${prefix}top AS MATERIALIZED (${ranked}),
snips AS MATERIALIZED (
  SELECT search_fts.rowid AS id, ${snippet} AS snippet FROM search_fts
  WHERE search_fts MATCH ${expression} AND search_fts.rowid BETWEEN (SELECT min(id) FROM top) AND (SELECT max(id) FROM top)
    AND +search_fts.rowid IN (SELECT id FROM top))
SELECT ${columns}, snips.snippet${extra}
FROM ${from} LEFT JOIN snips ON snips.id = top.id
${order}`;
}

// One phrase: the title-only expression (?6) is scored. Its idf counts title
// rows only, which scales every score by the same factor, so the order is the
// order of the whole expression, and the ranks are scaled back after.
const ONE_PHRASE_RANKED = `${TITLE_ROWS}
WHERE search_fts MATCH ?6 AND s.trashed = 0
ORDER BY rank, s.updated_at DESC, search_fts.rowid LIMIT ?3`;
const STATS_COLUMNS = ", stats.averages, stats.hits, stats.title_hits";

// A title row's snippet comes from its title, the only text it has, so a pass
// of the title-only expression gives the same snippets over fewer rows.
const onePhrase = (pass: boolean) =>
  withSnippets(ONE_PHRASE_RANKED, { prefix: `${ONE_STATS},\n`, expression: pass ? "?6" : "?1", pass, extra: STATS_COLUMNS, stats: true });

// Several phrases: their idfs differ, so the whole expression (?1) is scored,
// on the title rows only.
const phrases = (pass: boolean) =>
  withSnippets(
    `${TITLE_ROWS}
WHERE search_fts MATCH ?1 AND +search_fts.rowid IN (SELECT rowid FROM search_fts WHERE search_fts MATCH ?6) AND s.trashed = 0
ORDER BY rank, s.updated_at DESC, search_fts.rowid LIMIT ?3`,
    { prefix: `${PHRASE_STATS},\n`, expression: pass ? "?6" : "?1", pass, extra: STATS_COLUMNS, stats: true },
  );

const STATEMENTS = {
  one: [onePhrase(false), onePhrase(true)],
  several: [phrases(false), phrases(true)],
};

/** Whether running the expression merges the lists of many words: its prefix has no index of its own. */
export function mergesPrefix(phrases: readonly string[]): boolean {
  const last = phrases.at(-1) ?? "";
  if (!last.endsWith("*")) return false;
  const length = [...last.slice(1, -2).replace(/""/g, '"')].length;
  return length !== 2 && length !== 3;
}

/** A row of a ranking statement with its snippet. */
export function readRanked([rowid, rank, pageId, blockId, title, updatedAt, snippet]: readonly unknown[]): RankedRow {
  return {
    rowid: Number(rowid),
    pageId: String(pageId),
    blockId: blockId === null ? null : String(blockId),
    title: String(title ?? ""),
    rank: Number(rank),
    updatedAt: Number(updatedAt),
    snippet: String(snippet ?? ""),
  };
}

/** SQLite's varints, big-endian, seven bits a byte, the ninth byte whole. */
export function readVarints(bytes: Uint8Array): number[] {
  const out: number[] = [];
  let i = 0;
  while (i < bytes.length) {
    let value = 0;
    for (let k = 0; k < 9; k++) {
      if (i >= bytes.length) return out;
      const byte = bytes[i++];
      if (k === 8) {
        value = value * 256 + byte;
        break;
      }
      value = value * 128 + (byte & 0x7f);
      if ((byte & 0x80) === 0) break;
    }
    out.push(value);
  }
  return out;
}

/** bm25's idf of a phrase found in `hits` of `rows` rows. */
function idf(rows: number, hits: number): number {
  const value = Math.log((rows - hits + 0.5) / (hits + 0.5));
  return value > 0 ? value : 1e-6;
}

/**
 * The `count` best rows of the workspace outside the trash with their
 * snippets, when they are all title rows above the block rows' bound; null
 * when the caller must rank every match.
 */
export function bestTitleRows(conn: SqlConnection, workspaceId: string, phrases: readonly string[], count: number, marks: readonly [string, string]): RankedRow[] | null {
  if (phrases.length === 0) return null;
  const expression = phrases.join(" ");
  const titles = `{title} : (${expression})`;
  const pass = mergesPrefix(phrases) ? 1 : 0;
  const params = [expression, workspaceId, count, ...marks, titles];
  const found = phrases.length === 1 ? conn.rows(STATEMENTS.one[pass], params) : conn.rows(STATEMENTS.several[pass], [...params, JSON.stringify(phrases)]);
  if (found.length < count) return null;
  const [averages, hitsJson, titleHits] = found[0].slice(7);
  if (!(averages instanceof Uint8Array)) return null;
  const [rows, ...columns] = readVarints(averages);
  const avgdl = columns.reduce((sum, n) => sum + n, 0) / rows;
  if (!(rows > 0 && avgdl > 0)) return null;
  const idfs = (JSON.parse(String(hitsJson)) as number[]).map((hits) => idf(rows, hits));
  const bound = (idfs.reduce((sum, v) => sum + v, 0) * (K1 + 1)) / (1 + (K1 * B) / avgdl);
  const scale = phrases.length === 1 ? idfs[0] / idf(rows, Number(titleHits)) : 1;
  const ranked = found.map((row) => ({ ...readRanked(row), rank: Number(row[1]) * scale }));
  return ranked[count - 1].rank < -bound * (1 + MARGIN) ? ranked : null;
}
