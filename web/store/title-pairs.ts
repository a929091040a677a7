// What the indexer writes beside a page's title row for the title-first
// search: the title's length in tokens and its pair rows.
//
// A title is split at each gap between its words into a head (the text up to
// the gap) and a tail (the text after it), one pair row per gap, with the
// rowid `title rowid × 64 + gap number`. A title holds two words matching a
// phrase exactly when some pair row has the phrase in both its head and its
// tail, which FTS5 answers from the pair table with the tokenizer's own
// folding. Only the first 63 gaps get rows; a longer title is always counted
// word by word.

import type { SqlConnection } from "@/store/connection";

/** Pair rows per title: the rowid's low six bits. */
export const PAIR_SLOTS = 64;

/**
 * Characters that are never inside a token: the tokenizer splits at least
 * there. Splitting more finely than the tokenizer would only make a title look
 * as if it held a word twice, which the search then counts exactly.
 */
const GAP = /[^\p{L}\p{N}\p{Co}]+/gu;

/** The (head, tail) pairs of a title, at most 63. */
export function titlePairs(title: string): [string, string][] {
  const pairs: [string, string][] = [];
  let start = 0;
  for (const gap of title.matchAll(GAP)) {
    const at = gap.index ?? 0;
    const end = at + gap[0].length;
    // A gap at the very start or end separates nothing.
    if (at > start && end < title.length) {
      pairs.push([title.slice(0, at), title.slice(end)]);
      if (pairs.length === PAIR_SLOTS - 1) break;
    }
    start = end;
  }
  return pairs;
}

// Under the title row of the page's state (?1 workspace, ?2 page, ?3 pairs as
// JSON). A reindexed page's new title row can take its old rowid: then the
// state's triggers leave the old pairs, and these replace them.
const INSERT_PAIRS = `
INSERT OR REPLACE INTO search_title_pairs (rowid, head, tail)
SELECT s.row_min * ${PAIR_SLOTS} + p.key + 1, p.value ->> 0, p.value ->> 1 FROM search_state s, json_each(?3) p
WHERE s.workspace_id = ?1 AND s.page_id = ?2 AND s.trashed = 0 AND s.row_min <= s.row_max`;

/** Writes the pair rows of a page's title (the state row's triggers removed the old ones). */
export function writeTitlePairs(conn: SqlConnection, workspaceId: string, pageId: string, title: string): void {
  const pairs = titlePairs(title);
  if (pairs.length > 0) conn.run(INSERT_PAIRS, [workspaceId, pageId, JSON.stringify(pairs)]);
}

const HEX = "'0123456789ABCDEF'";
const byte = (i: number) =>
  `(instr(${HEX}, substr(hex(sz), ${2 * i + 1}, 1)) * 16 + instr(${HEX}, substr(hex(sz), ${2 * i + 2}, 1)) - 17)`;

/**
 * The title's length in tokens, from FTS5's size record of the title row
 * `rowid` (its first varint; NULL beyond two bytes, 16,383 tokens).
 */
export const titleSize = (rowid: string) =>
  `(SELECT CASE WHEN ${byte(0)} < 128 THEN ${byte(0)} WHEN ${byte(1)} < 128 THEN (${byte(0)} - 128) * 128 + ${byte(1)} END
  FROM search_fts_docsize WHERE id = ${rowid})`;
