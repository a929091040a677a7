// A database in a fresh index for the screen tests: the documents and the
// container input every test starts from.
import * as Y from "yjs";
import { createIndexUndoManager, createNode } from "@/content/index-doc";

export function containerFixture(opts: { createdBy?: string; readOnly?: boolean } = {}) {
  const index = new Y.Doc();
  const db = new Y.Doc();
  const dbId = createNode(index, { kind: "database", title: "Tasks", userId: opts.createdBy ?? "u1" }).id;
  const input = {
    workspaceId: "w1",
    dbId,
    docs: { openDatabase: async () => ({ doc: db, release: () => {} }) },
    index,
    indexUndo: createIndexUndoManager(index),
    userId: "u1",
    server: false,
    workspaceReadOnly: !!opts.readOnly,
    workspaceHint: "You can view this workspace",
    lock: null,
  };
  return { index, db, dbId, input };
}
