// The journal days of a workspace, as the Journals screen lists and marks them.
import type * as Y from "yjs";
import { isInTrash, listNodes, type IndexNode } from "@/content/index-doc";
import { blockTexts, yDocToTree } from "@/content/blocks";

export const LATEST_JOURNALS = 12;

/** Journal pages outside the trash, newest day first. */
export function journalPages(indexDoc: Y.Doc): IndexNode[] {
  return listNodes(indexDoc)
    .filter((n) => n.kind === "page" && n.journalDate !== undefined && !isInTrash(indexDoc, n.id))
    .sort((a, b) => (b.journalDate! < a.journalDate! ? -1 : b.journalDate! > a.journalDate! ? 1 : a.id < b.id ? -1 : 1));
}

/** The text of a page body's first non-empty block, or "". */
export function firstBlockText(pageDoc: Y.Doc): string {
  return blockTexts(yDocToTree(pageDoc))[0]?.text ?? "";
}

/** A journal date ("YYYY-MM-DD") as a local calendar date. */
export function dateOfDay(day: string): Date {
  const [y, m, d] = day.split("-").map(Number);
  return new Date(y, m - 1, d);
}
