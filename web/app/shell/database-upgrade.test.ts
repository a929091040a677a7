import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { createNode, childIdsOf, trashNode } from "@/content/index-doc";
import { dbDocName } from "@/content/names";
import { initDatabase, layoutVersion, rowsMap } from "@/databases";
import { DocManager } from "@/sync/doc-manager";
import { MemoryStore } from "@/sync/test-fakes";
import { startDatabaseUpgrade } from "@/app/shell/database-upgrade";

const WS = "wswswswswswswswswsws1";

/** A database document of the old layout with `rows` rows kept inside it. */
function oldDatabase(store: MemoryStore, id: string, rows: string[]) {
  const db = new Y.Doc();
  initDatabase(db, "u1", "table", 1);
  db.transact(() => {
    for (const r of rows) {
      const row = new Y.Map<unknown>();
      row.set("order", "a0");
      row.set("createdAt", 1);
      rowsMap(db).set(r, row);
    }
  });
  store.docs.set(dbDocName(WS, id), [Y.encodeStateAsUpdate(db)]);
}

async function setup() {
  const store = new MemoryStore();
  const docs = new DocManager({ store, workspaceId: WS, followLifecycle: false, openChannel: () => null });
  const index = (await docs.openIndex()).doc;
  const live = createNode(index, { kind: "database", title: "Live", id: "livelivelivelivelive1" });
  const gone = createNode(index, { kind: "database", title: "Gone", id: "gonegonegonegonegone1" });
  trashNode(index, gone.id);
  oldDatabase(store, live.id, ["row1row1row1row1row1r", "row2row2row2row2row2r"]);
  oldDatabase(store, gone.id, ["row3row3row3row3row3r"]);
  return { store, docs, index, live, gone };
}

const until = async (check: () => boolean | Promise<boolean>) => {
  for (let i = 0; i < 100 && !(await check()); i++) await new Promise((r) => setTimeout(r, 20));
};

describe("database upgrade pass", () => {
  it("turns the rows of live old-layout databases into pages, leaving those in the trash", async () => {
    const { docs, index, live, gone } = await setup();
    startDatabaseUpgrade({ docs, indexDoc: index, userId: "u1", access: { readOnly: false, syncEnabled: false } });
    await until(() => childIdsOf(index, live.id).length === 2);
    expect(childIdsOf(index, live.id)).toHaveLength(2);
    const db = (await docs.openDatabase(live.id)).doc;
    expect(layoutVersion(db)).toBe(2);
    // Databases in the trash are left alone.
    expect(childIdsOf(index, gone.id)).toHaveLength(0);
  });

  it("does nothing in a read-only workspace or on a server without synchronisation", async () => {
    for (const input of [
      { access: { readOnly: true, syncEnabled: true } },
      { access: { readOnly: false, syncEnabled: true }, onServer: true },
    ]) {
      const { docs, index, live } = await setup();
      startDatabaseUpgrade({ docs, indexDoc: index, userId: "u1", ...input });
      await new Promise((r) => setTimeout(r, 400));
      expect(childIdsOf(index, live.id)).toHaveLength(0);
    }
  });
});
