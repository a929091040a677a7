// Journal days: one page per calendar day under the day's fixed id.
import * as Y from "yjs";
import { journalId } from "@/content/ids";
import { assertJournalDate, journalTitle, shiftJournalDate } from "@/content/journal";
import { placementKey } from "./checks";
import { getNode, isInTrash } from "./read";
import { restoreNode } from "./trash";
import { createNode } from "./write";
import { transactIndex } from "./tx";
import type { IndexNode } from "./types";

/** Earliest look-back of `previousJournalDate`, in days. */
export const JOURNAL_LOOKBACK_DAYS = 14;

/** The day's page, restored from the trash when it is there, or a new one at the root. */
export function openJournalDay(doc: Y.Doc, date: string, locale: string | undefined, userId: string): IndexNode {
  assertJournalDate(date);
  const id = journalId(date);
  const existing = getNode(doc, id);
  if (!existing) {
    return createNode(doc, { id, kind: "page", parentId: null, title: journalTitle(date, locale), journalDate: date, userId });
  }
  if (existing.trashedAt !== undefined) restoreNode(doc, id);
  // Still in the trash through a trashed ancestor: bring it to the root.
  if (isInTrash(doc, id)) {
    const now = Date.now();
    transactIndex(doc, (tx) =>
      tx.set(id, { parentId: null, order: placementKey(doc, null, id), movedAt: now, updatedAt: now }),
    );
  }
  return getNode(doc, id)!;
}

/** The nearest earlier day within two weeks that has a journal page outside the trash. */
export function previousJournalDate(doc: Y.Doc, date: string): string | null {
  assertJournalDate(date);
  for (let k = 1; k <= JOURNAL_LOOKBACK_DAYS; k++) {
    const day = shiftJournalDate(date, -k);
    const id = journalId(day);
    const node = getNode(doc, id);
    if (node && node.kind === "page" && node.journalDate !== undefined && !isInTrash(doc, id)) return day;
  }
  return null;
}
