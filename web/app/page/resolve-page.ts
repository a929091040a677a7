// What the page route shows for a page id.
import type * as Y from "yjs";
import { getNode, isInTrash, type IndexNode } from "@/content/index-doc";
import { journalDateOfId } from "@/content/ids";
import { isJournalDate } from "@/content/journal";

export type ViewMode = "page" | "canvas";

export type PageResolution =
  | { kind: "not-found" }
  | { kind: "database"; dbId: string }
  | { kind: "folder"; folderId: string }
  | {
      kind: "page";
      pageId: string;
      /** Null for a journal day that has not been written yet. */
      node: IndexNode | null;
      journalDate: string | null;
      mode: ViewMode;
      trashed: boolean;
      readOnly: boolean;
    };

/** The journal day an id names, when it is a real day. */
export function journalDayOf(pageId: string): string | null {
  const date = journalDateOfId(pageId);
  return date && isJournalDate(date) ? date : null;
}

export function resolvePage(
  doc: Y.Doc,
  pageId: string,
  search: { mode?: ViewMode },
  workspaceReadOnly: boolean,
): PageResolution {
  const node = getNode(doc, pageId);
  const journalDate = node?.journalDate ?? journalDayOf(pageId);
  if (!node && !journalDate) return { kind: "not-found" };
  if (node?.kind === "database") return { kind: "database", dbId: pageId };
  if (node?.kind === "folder") return { kind: "folder", folderId: pageId };
  const trashed = node ? isInTrash(doc, pageId) : false;
  return {
    kind: "page",
    pageId,
    node,
    journalDate,
    mode: search.mode ?? (node?.mode === "canvas" ? "canvas" : "page"),
    trashed,
    readOnly: trashed || workspaceReadOnly,
  };
}
