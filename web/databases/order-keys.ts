// Order keys next to an anchor among ordered siblings.
import { compareByOrder, keyBetween, type Ordered } from "@/content/order";
import { DatabaseError } from "./types";

export interface Anchor {
  before?: string;
  after?: string;
}

/**
 * A key for an item placed among `siblings` (the item itself left out):
 * between the anchor and its neighbour, or after the last one without an
 * anchor. Neighbour keys that are equal or out of order give a key after the
 * lower one alone. Fails with "Unknown anchor: " for an anchor that is not a sibling.
 */
export function anchorKey(siblings: readonly Ordered[], movingId: string | null, at: Anchor = {}): string {
  const list = siblings.filter((s) => s.id !== movingId).sort(compareByOrder);
  const anchor = at.after ?? at.before;
  if (anchor === undefined) return keyBetween(list.length ? list[list.length - 1].order : null, null);
  const i = list.findIndex((s) => s.id === anchor);
  if (i < 0) throw new DatabaseError(`Unknown anchor: ${anchor}`);
  const [lo, hi] =
    at.after !== undefined ? [list[i].order, list[i + 1]?.order ?? null] : [list[i - 1]?.order ?? null, list[i].order];
  if (lo && hi && !(lo < hi)) return keyBetween(lo < hi ? lo : hi, null);
  return keyBetween(lo, hi);
}
