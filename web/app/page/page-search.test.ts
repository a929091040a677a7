import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { createNode, trashNode } from "@/content/index-doc";
import { searchDatabases, searchPages } from "@/app/page/page-search";

function workspace() {
  const doc = new Y.Doc();
  const self = createNode(doc, { title: "Plan", updatedAt: 50 });
  const folder = createNode(doc, { kind: "folder", title: "Work" });
  const contains = createNode(doc, { parentId: folder.id, title: "Yearly plan", updatedAt: 40 });
  const exact = createNode(doc, { title: "plan", updatedAt: 10 });
  const prefixOld = createNode(doc, { title: "Planning", updatedAt: 20 });
  const prefixNew = createNode(doc, { title: "Plans", updatedAt: 30 });
  const db = createNode(doc, { kind: "database", title: "" });
  const row = createNode(doc, { parentId: db.id, title: "Plan row", updatedAt: 5 });
  const gone = createNode(doc, { title: "Plan B", updatedAt: 99 });
  trashNode(doc, gone.id);
  const other = createNode(doc, { title: "Groceries", updatedAt: 60 });
  return { doc, self, folder, contains, exact, prefixOld, prefixNew, row, other };
}

describe("page search", () => {
  it("ranks exact, then starting, then containing titles, newest first within each, without this page or the trash", () => {
    const w = workspace();
    const found = searchPages(w.doc, "PLAN", w.self.id, []);
    expect(found.map((p) => p.id)).toEqual([w.exact.id, w.prefixNew.id, w.prefixOld.id, w.row.id, w.contains.id]);
    expect(found.find((p) => p.id === w.contains.id)?.path).toEqual(["Work"]);
    expect(found.find((p) => p.id === w.row.id)?.subtitle).toBe("in Untitled database");
  });

  it("lists recent pages first for an empty query, then the rest newest first, at most 8", () => {
    const w = workspace();
    for (let i = 0; i < 6; i++) createNode(w.doc, { title: `Extra ${i}`, updatedAt: i });
    const found = searchPages(w.doc, " ", w.self.id, [w.prefixOld.id, "missing", w.exact.id]);
    expect(found).toHaveLength(8);
    expect(found.slice(0, 4).map((p) => p.id)).toEqual([w.prefixOld.id, w.exact.id, w.other.id, w.contains.id]);
  });

  it("finds databases outside the trash, untitled ones named, those under this page marked", () => {
    const w = workspace();
    createNode(w.doc, { kind: "database", parentId: w.self.id, title: "Plan tasks", updatedAt: Date.now() + 60_000 });
    const gone = createNode(w.doc, { kind: "database", title: "Plan archive" });
    trashNode(w.doc, gone.id);
    expect(searchDatabases(w.doc, "plan", w.self.id).map((d) => [d.title, d.subtitle])).toEqual([["Plan tasks", "On this page"]]);
    expect(searchDatabases(w.doc, "", w.self.id).map((d) => d.title)).toEqual(["Plan tasks", "Untitled database"]);
    expect(searchDatabases(w.doc, "", w.self.id)[0].path).toEqual(["Plan"]);
  });
});
