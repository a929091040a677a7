// Deleting nodes for good: out of the index, their documents out of the
// store, and deleted rows out of their databases.
import * as Y from "yjs";
import { deleteNodeForever, getNode, isDatabaseRow } from "@/content/index-doc";
import { dbDocName, pageDocName, sealedDocName } from "@/content/names";
import { LOCAL } from "@/content/origins";
import { purgeRowRecords, rowsMap, templatesMap } from "@/databases";
import type { TreeDocs, TreeStore } from "./types";

export interface DeleteForeverDeps {
  workspaceId: string;
  indexDoc: Y.Doc;
  docs: TreeDocs;
  store: TreeStore;
  undo: Y.UndoManager | null;
}

export interface DeleteForeverResult {
  pages: string[];
  databases: string[];
  /** Row and row-template ids found in the removed databases. */
  contained: string[];
}

const SEALED_META = "e2ee_sealed:";

async function withDb<T>(docs: TreeDocs, id: string, fn: (doc: Y.Doc) => T): Promise<T> {
  const handle = await docs.openDatabase(id);
  try {
    return fn(handle.doc);
  } finally {
    handle.release();
  }
}

/** Removes the heads and everything under them; heads already gone are skipped. */
export async function deleteForever(deps: DeleteForeverDeps, heads: readonly string[]): Promise<DeleteForeverResult> {
  const { indexDoc, docs, store, workspaceId } = deps;
  // 1. Rows keep a record in their database; note which database.
  const rowDb = new Map<string, string>();
  for (const id of heads) {
    const node = getNode(indexDoc, id);
    if (node && node.parentId !== null && isDatabaseRow(indexDoc, id)) rowDb.set(id, node.parentId);
  }
  // 2. Out of the index.
  const pages: string[] = [];
  const databases: string[] = [];
  indexDoc.transact(() => {
    for (const id of heads) {
      if (!getNode(indexDoc, id)) continue;
      const removed = deleteNodeForever(indexDoc, id);
      pages.push(...removed.pages);
      databases.push(...removed.databases);
    }
  }, LOCAL);
  // 3. What was deleted cannot come back.
  deps.undo?.clear();
  // 4. Rows and row templates of removed databases.
  const contained = new Set<string>();
  await Promise.all(
    databases.map((id) =>
      withDb(docs, id, (db) => {
        rowsMap(db).forEach((_v, rowId) => contained.add(rowId));
        templatesMap(db).forEach((_v, templateId) => contained.add(templateId));
      }).catch(() => {}),
    ),
  );
  for (const id of pages) contained.delete(id);
  // 5. The documents, their sealed forms and the sealed markers, all together,
  // once the loaded copies are gone: a copy kept for a while after its release
  // would otherwise come back on the next open, with writes that need the
  // deleted state.
  const names = [
    ...[...pages, ...contained].map((id) => pageDocName(workspaceId, id)),
    ...databases.map((id) => dbDocName(workspaceId, id)),
  ];
  await docs.drop?.(names.flatMap((name) => [name, sealedDocName(name)])).catch(() => {});
  await Promise.allSettled(
    names.flatMap((name) => {
      const sealed = sealedDocName(name);
      return [store.deleteDoc(name), store.deleteDoc(sealed), store.setMeta(SEALED_META + sealed, null)];
    }),
  );
  // 6. A row deleted on its own leaves its database's rows and card orders.
  const gone = new Set(databases);
  await Promise.allSettled(
    [...rowDb].filter(([, dbId]) => !gone.has(dbId)).map(([rowId, dbId]) => withDb(docs, dbId, (db) => purgeRowRecords(db, [rowId]))),
  );
  return { pages, databases, contained: [...contained] };
}
