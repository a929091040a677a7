// What the indexer writes beside a page's title row for the title-first
// search: the title's length in tokens and its pair rows.
//
// Each word of a title but the last gets a pair row: the word itself (`tok`)
// and the text after it (`rest`), with the rowid `title rowid × 64 + word
// number`. A title holds c words matching a phrase exactly when c − 1 of its
// pair rows have the phrase in both columns (each matching word but the last
// has a matching word after it), which FTS5 answers from the pair table with
// the tokenizer's own folding. Only the first 63 words get rows; a longer
// title is counted word by word.

import type { SqlConnection } from "@/store/connection";

/** Pair rows per title: the rowid's low six bits. */
export const PAIR_SLOTS = 64;

/** The tokenizer's token characters (it keeps combining marks and drops them). */
const WORD = /[\p{L}\p{N}\p{M}\p{Co}]+/gu;

/** The (word, text after it) pairs of a title's words but the last, at most 63. */
export function titlePairs(title: string): [string, string][] {
  const words = [...title.matchAll(WORD)];
  const pairs: [string, string][] = [];
  for (let i = 0; i + 1 < words.length && pairs.length < PAIR_SLOTS - 1; i++) {
    pairs.push([words[i][0], title.slice(words[i + 1].index)]);
  }
  return pairs;
}

// Under the title row of the page's state (?1 workspace, ?2 page, ?3 pairs as
// JSON). A reindexed page's new title row can take its old rowid: then the
// state's triggers leave the old pairs, and these replace them.
const INSERT_PAIRS = `
INSERT OR REPLACE INTO search_title_pairs (rowid, tok, rest)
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
