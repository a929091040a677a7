// Trash: trashing cascades to descendants not already in the trash, restoring
// brings back the group trashed together, deleting forever removes a subtree.
import * as Y from "yjs";
import { requireNode, placementKey } from "./checks";
import { descendantIdsOf, getNode, isInTrash } from "./read";
import { readSettings } from "./maps";
import { transactIndex } from "./tx";

export function trashNode(doc: Y.Doc, id: string): void {
  const node = requireNode(doc, id);
  if (node.trashedAt !== undefined) return;
  const now = Date.now();
  const descendants = descendantIdsOf(doc, id).filter((d) => getNode(doc, d)?.trashedAt === undefined);
  transactIndex(doc, (tx) => {
    tx.set(id, { trashedAt: now, updatedAt: now });
    for (const d of descendants) tx.set(d, { trashedAt: now, trashedWith: id });
  });
}

export function restoreNode(doc: Y.Doc, id: string): void {
  const node = requireNode(doc, id);
  if (node.trashedAt === undefined) return;
  const group = node.trashedWith ?? id;
  const now = Date.now();
  const together = descendantIdsOf(doc, id).filter((d) => {
    const n = getNode(doc, d);
    return n?.trashedAt !== undefined && n.trashedWith === group;
  });
  transactIndex(doc, (tx) => {
    tx.set(id, { trashedAt: undefined, trashedWith: undefined, updatedAt: now });
    for (const d of together) tx.set(d, { trashedAt: undefined, trashedWith: undefined });
    tx.flush();
    const parentId = node.parentId;
    if (parentId !== null && (getNode(doc, parentId) === null || isInTrash(doc, parentId))) {
      tx.set(id, { parentId: null, order: placementKey(doc, null, id), movedAt: now, updatedAt: now });
    }
  });
}

export interface DeletedNodes {
  pages: string[];
  databases: string[];
}

/** Removes a node and its descendants; lists the pages and databases whose documents go too. */
export function deleteNodeForever(doc: Y.Doc, id: string): DeletedNodes {
  requireNode(doc, id);
  const ids = [id, ...descendantIdsOf(doc, id)];
  const gone = new Set(ids);
  const result: DeletedNodes = { pages: [], databases: [] };
  for (const d of ids) {
    const kind = getNode(doc, d)?.kind;
    if (kind === "page") result.pages.push(d);
    else if (kind === "database") result.databases.push(d);
  }
  const settings = readSettings(doc);
  transactIndex(doc, (tx) => {
    for (const d of ids) tx.remove(d);
    if (settings.inboxFolderId && gone.has(settings.inboxFolderId)) tx.setting("inboxFolderId", undefined);
    if (settings.archiveFolderId && gone.has(settings.archiveFolderId)) tx.setting("archiveFolderId", undefined);
  });
  return result;
}
