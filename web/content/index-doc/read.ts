// Reading the index document. Reads never fail: missing fields read as their
// defaults and a broken parent chain ends a path.
import * as Y from "yjs";
import { compareByOrder } from "@/content/order";
import { DEFAULT_LOCALE, journalTitle } from "@/content/journal";
import { nodeEntry, nodesMap, readNode, readSettings } from "./maps";
import { treeView } from "./tree-view";
import { UNTITLED, type IndexNode } from "./types";

export function getNode(doc: Y.Doc, id: string): IndexNode | null {
  const m = nodeEntry(doc, id);
  return m ? readNode(id, m) : null;
}

export function hasNode(doc: Y.Doc, id: string): boolean {
  return nodeEntry(doc, id) !== null;
}

export function listNodes(doc: Y.Doc): IndexNode[] {
  const out: IndexNode[] = [];
  nodesMap(doc).forEach((m, id) => {
    if (m instanceof Y.Map) out.push(readNode(id, m));
  });
  return out;
}

function nodesOf(doc: Y.Doc, ids: Iterable<string>): IndexNode[] {
  const out: IndexNode[] = [];
  for (const id of ids) {
    const n = getNode(doc, id);
    if (n) out.push(n);
  }
  return out;
}

/** Ids of all children of a parent in order, trashed and journal nodes included. */
export function childIdsOf(doc: Y.Doc, parentId: string | null): string[] {
  return [...treeView(doc).childIds(parentId)];
}

/**
 * The visible children in order: without nodes that have `trashedAt`, and at
 * the root also without journal pages.
 */
export function childrenOf(doc: Y.Doc, parentId: string | null): IndexNode[] {
  const view = treeView(doc);
  const ids = view
    .childIds(parentId)
    .filter((id) => !view.isTrashedSelf(id) && !(parentId === null && view.isJournal(id)));
  return nodesOf(doc, ids);
}

/** Ids from the root down to the node itself; stops at a missing parent, never loops. */
export function ancestorIdsOf(doc: Y.Doc, id: string): string[] {
  const view = treeView(doc);
  if (!view.has(id)) return [];
  const path: string[] = [];
  const seen = new Set<string>();
  let cur: string | null | undefined = id;
  while (cur != null && view.has(cur) && !seen.has(cur)) {
    seen.add(cur);
    path.push(cur);
    cur = view.parentOf(cur);
  }
  return path.reverse();
}

export function ancestorsOf(doc: Y.Doc, id: string): IndexNode[] {
  return nodesOf(doc, ancestorIdsOf(doc, id));
}

/** All descendant ids, breadth first, trashed and journal nodes included. */
export function descendantIdsOf(doc: Y.Doc, id: string): string[] {
  const view = treeView(doc);
  const out: string[] = [];
  const seen = new Set<string>([id]);
  const queue: string[] = [id];
  for (let i = 0; i < queue.length; i++) {
    for (const child of view.childIds(queue[i])) {
      if (seen.has(child)) continue;
      seen.add(child);
      out.push(child);
      queue.push(child);
    }
  }
  return out;
}

export function descendantsOf(doc: Y.Doc, id: string): IndexNode[] {
  return nodesOf(doc, descendantIdsOf(doc, id));
}

/** Whether a node or one of its ancestors has `trashedAt`. */
export function isInTrash(doc: Y.Doc, id: string): boolean {
  const view = treeView(doc);
  const seen = new Set<string>();
  let cur: string | null | undefined = id;
  while (cur != null && view.has(cur) && !seen.has(cur)) {
    if (view.isTrashedSelf(cur)) return true;
    seen.add(cur);
    cur = view.parentOf(cur);
  }
  return false;
}

/** Whether `ancestor` is `id` itself or one of its ancestors. */
export function isSelfOrAncestor(doc: Y.Doc, ancestor: string, id: string): boolean {
  const view = treeView(doc);
  const seen = new Set<string>();
  let cur: string | null | undefined = id;
  while (cur != null && !seen.has(cur)) {
    if (cur === ancestor) return true;
    seen.add(cur);
    cur = view.parentOf(cur);
  }
  return false;
}

/** A page whose parent is a database. */
export function isDatabaseRow(doc: Y.Doc, id: string): boolean {
  const node = getNode(doc, id);
  if (!node || node.kind !== "page" || node.parentId === null) return false;
  return getNode(doc, node.parentId)?.kind === "database";
}

/**
 * The nodes that head a trashing (no `trashedWith`, or it names a node that is
 * gone or out of the trash), newest first, ties by order.
 */
export function trashItems(doc: Y.Doc): IndexNode[] {
  return listNodes(doc)
    .filter(
      (n) =>
        n.trashedAt !== undefined &&
        (n.trashedWith === undefined || !hasNode(doc, n.trashedWith) || !isInTrash(doc, n.trashedWith)),
    )
    .sort((a, b) => (b.trashedAt ?? 0) - (a.trashedAt ?? 0) || compareByOrder(a, b));
}

function usableFolder(doc: Y.Doc, id: string | undefined): string | null {
  if (!id) return null;
  const node = getNode(doc, id);
  return node && node.kind === "folder" && !isInTrash(doc, id) ? id : null;
}

/** The folder that receives new pages, or null for the root. */
export function inboxTarget(doc: Y.Doc): string | null {
  return usableFolder(doc, readSettings(doc).inboxFolderId);
}

/** The archive folder when it is an existing folder outside the trash, else null. */
export function archiveTarget(doc: Y.Doc): string | null {
  return usableFolder(doc, readSettings(doc).archiveFolderId);
}

export function archiveAvailable(doc: Y.Doc): boolean {
  return archiveTarget(doc) !== null;
}

/** A journal page reads as its long date; any other node as its title or "Untitled". */
export function nodeTitle(node: Pick<IndexNode, "title" | "journalDate">, locale: string = DEFAULT_LOCALE): string {
  if (node.journalDate) return journalTitle(node.journalDate, locale);
  return node.title || UNTITLED;
}

/** The titles of a node's ancestors, root first, joined with " / ", without the node itself. */
export function nodeTextPath(doc: Y.Doc, id: string): string {
  return ancestorsOf(doc, id)
    .slice(0, -1)
    .map((n) => n.title || UNTITLED)
    .join(" / ");
}

export { readSettings as workspaceSettings };
