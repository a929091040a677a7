// Opening the sidebar down to the shown node, and marking the rows the shown
// node lies beneath.
import type * as Y from "yjs";
import { ancestorIdsOf } from "@/content/index-doc";
import { LOCAL } from "@/content/origins";
import { setExpanded, isExpanded } from "@/content/user-doc";
import type { VisibleRow } from "./visible-rows";

/** How far up the open page is searched for the rows above it. */
export const MARK_SEARCH_LEVELS = 64;

/**
 * Opens every ancestor of the node; with a depth limit d only the first d - 1
 * from the top, so the row at the limit stays closed and carries the mark.
 */
export function revealAncestors(indexDoc: Y.Doc, userDoc: Y.Doc, id: string, maxDepth: number | null): void {
  const ancestors = ancestorIdsOf(indexDoc, id).slice(0, -1);
  const open = maxDepth === null ? ancestors : ancestors.slice(0, Math.max(0, maxDepth - 1));
  userDoc.transact(() => {
    for (const a of open) if (!isExpanded(userDoc, a)) setExpanded(userDoc, a, true);
  }, LOCAL);
}

/** The ids above the shown node (not the node itself), searched up to 64 levels. */
export function ancestorsOfShown(parentOf: (id: string) => string | null | undefined, id: string | null): Set<string> {
  const out = new Set<string>();
  let cur = id ? parentOf(id) : null;
  for (let i = 0; cur != null && i < MARK_SEARCH_LEVELS && !out.has(cur); i++) {
    out.add(cur);
    cur = parentOf(cur);
  }
  return out;
}

/** A top-level row, or a closed row at the depth limit, that the shown node lies beneath. */
export function carriesMark(row: VisibleRow, above: Set<string>, maxDepth: number | null): boolean {
  if (!above.has(row.id)) return false;
  if (row.depth === 0) return true;
  return !row.expanded && maxDepth !== null && row.depth === maxDepth - 1;
}
