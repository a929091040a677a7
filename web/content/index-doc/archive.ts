// Archive: moving a node into the archive folder and back where it came from.
import * as Y from "yjs";
import { placementKey, requireNode } from "./checks";
import { getNode, isInTrash, isSelfOrAncestor } from "./read";
import { readSettings } from "./maps";
import { moveNode } from "./write";
import { transactIndex } from "./tx";

export function archiveNode(doc: Y.Doc, id: string): void {
  const node = requireNode(doc, id);
  const folderId = readSettings(doc).archiveFolderId;
  if (!folderId || !getNode(doc, folderId)) throw new Error("No archive folder is set");
  if (node.parentId === folderId) return;
  transactIndex(doc, (tx) => {
    moveNode(doc, id, folderId);
    tx.set(id, { archivedFrom: node.parentId });
  });
}

export function unarchiveNode(doc: Y.Doc, id: string): void {
  const node = requireNode(doc, id);
  if (node.archivedFrom === undefined) return;
  const from = node.archivedFrom;
  // Back where it came from, unless that place is gone, in the trash, or now
  // lies inside the node itself; then to the root.
  const back =
    from !== null && getNode(doc, from) !== null && !isInTrash(doc, from) && !isSelfOrAncestor(doc, id, from)
      ? from
      : null;
  const now = Date.now();
  transactIndex(doc, (tx) =>
    tx.set(id, {
      parentId: back,
      order: placementKey(doc, back, id),
      movedAt: now,
      updatedAt: now,
      archivedFrom: undefined,
    }),
  );
}
