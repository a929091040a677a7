// Text helpers shared by search and the link index: query tokens, FTS5
// expressions built only from quoted tokens (so nothing a user types can act
// as query syntax), folding for comparisons, and snippet markers.

/** Start and end of a highlight inside an FTS5 snippet. */
export const MARK_START = "\u0001";
export const MARK_END = "\u0002";

/** Queries and titles use at most this many tokens. */
export const MAX_TOKENS = 12;

const TOKEN = /[\p{L}\p{N}\p{M}]+/gu;

/** The runs of letters, digits and marks of the NFC text. */
export function tokens(text: string): string[] {
  return text.normalize("NFC").match(TOKEN) ?? [];
}

/** One FTS5 string: double quotes around it, a double quote inside doubled. */
export function quoteFts(token: string): string {
  return `"${token.replace(/"/g, '""')}"`;
}

/** The phrases of a query: each token quoted, the last one a prefix. */
export function queryPhrases(query: string): string[] {
  const found = tokens(query).slice(0, MAX_TOKENS);
  return found.map((t, i) => (i === found.length - 1 ? `${quoteFts(t)}*` : quoteFts(t)));
}

/** The phrases joined into one FTS5 expression; null when there are none. */
export function prefixQuery(query: string): string | null {
  const phrases = queryPhrases(query);
  return phrases.length === 0 ? null : phrases.join(" ");
}

/** Lower case without diacritics, for comparing words. */
export function fold(text: string): string {
  return text.normalize("NFD").replace(/\p{M}/gu, "").toLowerCase();
}

export interface Highlighted {
  text: string;
  ranges: [number, number][];
}

/** A marked snippet as plain text with the character ranges to highlight. */
export function unmark(snippet: string): Highlighted {
  let text = "";
  const ranges: [number, number][] = [];
  let start = -1;
  for (const ch of snippet) {
    if (ch === MARK_START) {
      start = text.length;
    } else if (ch === MARK_END) {
      if (start >= 0 && text.length > start) ranges.push([start, text.length]);
      start = -1;
    } else {
      text += ch;
    }
  }
  return { text, ranges };
}

/** A whole number within min..max, or the default when none is given. */
export function clampLimit(value: unknown, fallback: number, min: number, max: number): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return fallback;
  return Math.min(max, Math.max(min, Math.floor(value)));
}
