// Order keys: fractional-indexing strings compared as plain strings, ties by id.
import { generateKeyBetween } from "fractional-indexing";

/** The first key ever made. */
export const FIRST_KEY = "a0";

type Key = string | null | undefined;

function present(k: Key): k is string {
  return typeof k === "string" && k !== "";
}

function safeBetween(a: string | null, b: string | null): string | null {
  try {
    return generateKeyBetween(a, b);
  } catch {
    return null;
  }
}

/**
 * A key strictly between `a` and `b`; either may be absent. When `a` is not
 * smaller than `b` (two devices chose the same key) the key goes after `a`
 * alone. A neighbour that is not a valid key is stepped over where possible.
 */
export function keyBetween(a?: Key, b?: Key): string {
  const left = present(a) ? a : null;
  const right = present(b) ? b : null;
  if (left === null && right === null) return FIRST_KEY;
  if (left !== null && right !== null && !(left < right)) {
    return safeBetween(left, null) ?? left + "V";
  }
  const k = safeBetween(left, right);
  if (k !== null) return k;
  // One neighbour is not a key the library can read.
  if (left !== null) {
    const after = safeBetween(left, null);
    if (after !== null && (right === null || after < right)) return after;
  }
  if (right !== null) {
    const before = safeBetween(null, right);
    if (before !== null && (left === null || left < before)) return before;
  }
  return left !== null ? left + "V" : FIRST_KEY;
}

/** `n` ascending keys between `a` and `b`, spread by bisection: the middle key first, then each half. */
export function keysBetween(a: Key, b: Key, n: number): string[] {
  if (n <= 0) return [];
  const mid = keyBetween(a, b);
  const lower = Math.floor((n - 1) / 2);
  return [...keysBetween(a, mid, lower), mid, ...keysBetween(mid, b, n - 1 - lower)];
}

/** Plain string order (code units), not locale order. */
export function compareKeys(x: string, y: string): number {
  return x < y ? -1 : x > y ? 1 : 0;
}

export interface Ordered {
  order: string;
  id: string;
}

/** By order key, then by id, smaller first. */
export function compareByOrder(x: Ordered, y: Ordered): number {
  return compareKeys(x.order, y.order) || compareKeys(x.id, y.id);
}
