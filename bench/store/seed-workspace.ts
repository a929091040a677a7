// Writing into a closed program's database file through the store's own
// document storage: the workspace's index document is loaded, changed by the
// caller (who may store page documents meanwhile) and its change appended.
import * as Y from "yjs";
import { indexDocName } from "@/content/names";
import { DocStorage } from "@/store/docs";
import { openNodeSqlite } from "@/store/node-sqlite";
import { currentSchemaVersion } from "@/store/schema";

export function seedWorkspace<T>(dbPath: string, workspaceId: string, fill: (index: Y.Doc, storage: DocStorage) => T): T {
  const conn = openNodeSqlite(dbPath);
  try {
    if (!(currentSchemaVersion(conn) > 0)) throw new Error(`${dbPath} holds no store`);
    const storage = new DocStorage(conn);
    const indexName = indexDocName(workspaceId);
    const stored = storage.loadDoc(indexName);
    if (!stored) throw new Error(`no index document ${indexName}`);
    const index = new Y.Doc();
    Y.applyUpdate(index, stored);
    const before = Y.encodeStateVector(index);
    const result = fill(index, storage);
    storage.appendUpdates(indexName, [Y.encodeStateAsUpdate(index, before)]);
    return result;
  } finally {
    conn.close();
  }
}
