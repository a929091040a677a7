import * as Y from "yjs";
import { describe, expect, it } from "vitest";
import { createNode, trashNode } from "@/content/index-doc";
import { createDatabaseDocument } from "./create";
import { numberRowsLocally } from "./numbering";
import { createRowKeyService } from "./row-keys";
import { addRow } from "./rows";
import { addProperty, setPropertyPrefix } from "./schema";

describe("row key lookup", () => {
  it("finds rows by key in open and stored databases, skipping trashed rows", async () => {
    const index = new Y.Doc();
    const stored = new Map<string, Uint8Array>();
    const make = (title: string, prefix: string) => {
      const db = new Y.Doc();
      const dbId = createNode(index, { kind: "database", title }).id;
      createDatabaseDocument(db, "u1", "table");
      const uid = addProperty(db, { name: "ID", type: "unique_id", prefix });
      const ctx = { index, db, dbId, userId: "u1" };
      const rows = [addRow({ ...ctx, now: 1 }, { title: `${title} one` }), addRow({ ...ctx, now: 2 }, { title: `${title} two` })];
      numberRowsLocally(db, index, dbId);
      stored.set(dbId, Y.encodeStateAsUpdate(db));
      return { db, dbId, rows, uid };
    };
    const a = make("Bugs", "NV");
    make("Tasks", "NV");
    make("Other", "OT");
    let clock = 0;
    const loads: string[] = [];
    const service = createRowKeyService({
      index,
      now: () => clock,
      loadDatabase: async (id) => {
        loads.push(id);
        const doc = new Y.Doc();
        Y.applyUpdate(doc, stored.get(id)!);
        return doc;
      },
    });
    const detach = service.attach(a.dbId, a.db);
    const hits = await service.lookup(" nv-2 ");
    expect(hits.map((h) => [h.dbTitle, h.rowTitle, h.key])).toEqual([
      ["Bugs", "Bugs two", "NV-2"],
      ["Tasks", "Tasks two", "NV-2"],
    ]);
    expect(loads).not.toContain(a.dbId);
    expect(service.otherOwners("nv", a.dbId)).toEqual(["Tasks"]);
    expect(await service.lookup("OT-1")).toHaveLength(1);
    expect(await service.lookup("hello")).toEqual([]);

    trashNode(index, a.rows[0]);
    expect((await service.lookup("NV-1")).map((h) => h.dbTitle)).toEqual(["Tasks"]);

    // the open database follows its prefix at once
    setPropertyPrefix(a.db, a.uid, "BG");
    expect((await service.lookup("BG-2")).map((h) => h.rowTitle)).toEqual(["Bugs two"]);
    detach();
  });
});
