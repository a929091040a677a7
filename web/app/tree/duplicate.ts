// Duplicating a page: a copy right after it with the same body, canvas and notes.
import type * as Y from "yjs";
import { copyPageBody } from "@/canvas";
import { createNode, getNode, setEncrypted, setNodeFullWidth, type IndexNode } from "@/content/index-doc";
import { LOCAL } from "@/content/origins";
import { inheritance, LOCKED_NOTICE } from "./encryption";
import type { TreeDocs, TreeNotice } from "./types";

export interface DuplicateDeps {
  indexDoc: Y.Doc;
  userDoc: Y.Doc;
  userId: string;
  docs: TreeDocs;
  unlocked: boolean;
  /** Runs one index change as its own undo step. */
  step<T>(fn: () => T): T;
  notify(notice: TreeNotice): void;
}

export const LOCKED_DUPLICATE_NOTICE = "Unlock encrypted pages to duplicate this page";

/** The copy's title: the source's with " (copy)", an untitled page staying untitled. */
export function copyTitle(source: Pick<IndexNode, "title">): string {
  return source.title ? `${source.title} (copy)` : "";
}

/** Creates the copy and fills its body; null when the node is not a page or is locked. */
export async function duplicatePage(deps: DuplicateDeps, id: string): Promise<IndexNode | null> {
  const { indexDoc, docs } = deps;
  const source = getNode(indexDoc, id);
  if (!source || source.kind !== "page") return null;
  if (source.encrypted && !deps.unlocked) {
    deps.notify({ message: LOCKED_DUPLICATE_NOTICE });
    return null;
  }
  const decided = source.encrypted ? "encrypt" : inheritance(indexDoc, deps.userDoc, source.parentId, deps.unlocked);
  const node = deps.step(() => {
    const created = createNode(indexDoc, {
      kind: "page",
      parentId: source.parentId,
      after: id,
      title: copyTitle(source),
      icon: source.icon,
      mode: source.mode,
      userId: deps.userId,
    });
    if (decided === "encrypt") setEncrypted(indexDoc, [created.id], true);
    if (source.fullWidth) setNodeFullWidth(indexDoc, created.id, true);
    return created;
  });
  if (decided === "blocked") deps.notify({ message: LOCKED_NOTICE });
  // The body, canvas elements and canvas notes, under new ids so the two
  // pages share none.
  const opened = await Promise.allSettled([docs.openPage(id), docs.openPage(node.id)]);
  const [from, to] = opened.map((r) => (r.status === "fulfilled" ? r.value : null));
  try {
    if (from && to) copyPageBody(from.doc, to.doc, id, node.id, LOCAL);
  } catch {
    // The copy exists; its body is seeded when it is first opened.
  } finally {
    from?.release();
    to?.release();
  }
  return getNode(indexDoc, node.id) ?? node;
}
