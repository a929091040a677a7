// Unique id keys: prefixes, the typed key grammar and valid row numbers.
import { DatabaseError, MAX_ROW_NUMBER } from "./types";
export { formatRowKey } from "./cells";

const PREFIX = /^[A-Z][A-Z0-9]{0,9}$/;
// A number is 1 to 2147483647, so up to ten digits without a leading zero.
const NUMBER = /^[1-9]\d{0,9}$/;
const KEY = /^([A-Za-z][A-Za-z0-9]{0,9})-([1-9]\d{0,9})$/;

export const PREFIX_MESSAGE = "A prefix starts with a letter and has 1 to 10 letters or digits (for example NV)";

/** The prefix trimmed and upper-cased; empty, or a letter then up to nine letters or digits. */
export function normalizePrefix(text: string): string {
  const p = String(text ?? "").trim().toUpperCase();
  if (p !== "" && !PREFIX.test(p)) throw new DatabaseError(PREFIX_MESSAGE);
  return p;
}

export function isValidNumber(v: unknown): v is number {
  return typeof v === "number" && Number.isInteger(v) && v >= 1 && v <= MAX_ROW_NUMBER;
}

/** A bare typed number ("12"), or null. */
export function parseRowNumber(text: string): number | null {
  const t = text.trim();
  if (!NUMBER.test(t)) return null;
  const n = Number(t);
  return isValidNumber(n) ? n : null;
}

export interface RowKey {
  prefix: string;
  number: number;
}

/** A typed key: PREFIX-number (the prefix upper-cased) or a bare number with an empty prefix. */
export function parseRowKey(text: string): RowKey | null {
  const t = text.trim();
  const m = KEY.exec(t);
  if (m) {
    const n = Number(m[2]);
    return isValidNumber(n) ? { prefix: m[1].toUpperCase(), number: n } : null;
  }
  const n = parseRowNumber(t);
  return n === null ? null : { prefix: "", number: n };
}
