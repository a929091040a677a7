import * as Y from "yjs";
import { describe, expect, it } from "vitest";
import { createNode, getNode, nodesMap } from "@/content/index-doc";
import { createDatabaseDocument } from "@/databases/create";
import { readSnapshot } from "@/databases/snapshot";
import { createDatabaseFromTable, type TableToDatabaseDeps } from "./table-to-database";

function deps(openFails = false) {
  const index = new Y.Doc();
  const pageId = createNode(index, { kind: "page", title: "Notes", userId: "u1" }).id;
  const dbs = new Map<string, Y.Doc>();
  const shown: string[] = [];
  const d: TableToDatabaseDeps = {
    pageId,
    indexDoc: index,
    userId: "u1",
    createDatabaseUnder: async (parentId) => {
      const id = createNode(index, { kind: "database", parentId: parentId ?? null, userId: "u1" }).id;
      const doc = new Y.Doc();
      createDatabaseDocument(doc, "u1", "table");
      dbs.set(id, doc);
      return id;
    },
    openDatabase: async (id) => {
      if (openFails) throw new Error("disk full");
      return { doc: dbs.get(id)!, release: () => {} };
    },
    notices: { loading: (m) => shown.push(`loading ${m}`), success: (m) => shown.push(`success ${m}`), dismiss: () => shown.push("dismiss") },
  };
  return { d, index, dbs, shown, pageId };
}

describe("a database from a table", () => {
  it("is created under the page and filled; a large table shows its progress notices", async () => {
    const { d, index, dbs, shown, pageId } = deps();
    const rows = Array.from({ length: 201 }, (_, i) => [`r${i}`, i % 2 ? "odd" : ""]);
    const id = await createDatabaseFromTable(d, { columns: ["Name", "Kind"], rows });
    expect(getNode(index, id)).toMatchObject({ kind: "database", parentId: pageId });
    const snap = readSnapshot(dbs.get(id)!, index, id);
    expect(snap.properties.map((p) => p.name)).toEqual(["Name", "Kind"]);
    expect(snap.rows.size).toBe(201);
    expect(shown).toEqual(["loading Turning the table into a database…", "success Table turned into a database"]);
  });

  it("that fails to fill is moved to the trash and the error passed on", async () => {
    const { d, index, shown } = deps(true);
    await expect(createDatabaseFromTable(d, { columns: ["A"], rows: [["x"]] })).rejects.toThrow("disk full");
    const made = [...nodesMap(index).keys()].map((k) => getNode(index, k)!).find((n) => n.kind === "database")!;
    expect(made.trashedAt).toBeDefined();
    expect(shown).toEqual([]);
  });
});
