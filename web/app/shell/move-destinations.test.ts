import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { createNode, trashNode } from "@/content/index-doc";
import { filterDestinations, moveDestinations, visibleDestinations } from "@/app/shell/move-destinations";

function tree() {
  const doc = new Y.Doc();
  const folder = createNode(doc, { kind: "folder", title: "Projects" });
  const page = createNode(doc, { parentId: folder.id, title: "Plan" });
  const child = createNode(doc, { parentId: page.id, title: "" });
  const db = createNode(doc, { kind: "database", title: "Tasks" });
  const row = createNode(doc, { parentId: db.id, title: "Row" });
  const gone = createNode(doc, { title: "Old" });
  trashNode(doc, gone.id);
  const journal = createNode(doc, { id: "jrnl-2025-01-02-00000", journalDate: "2025-01-02" });
  return { doc, folder, page, child, db, row, journal };
}

describe("move destinations", () => {
  it("leaves out the node and its subtree, the trash, journal pages and database rows", () => {
    const { doc, folder, page, child, db } = tree();
    const forPage = moveDestinations(doc, page.id).map((d) => d.id);
    expect(forPage).toEqual([folder.id, db.id]);
    const forChild = moveDestinations(doc, child.id);
    expect(forChild.map((d) => [d.title, d.depth, d.path])).toEqual([
      ["Projects", 0, "Projects"],
      ["Plan", 1, "Projects / Plan"],
      ["Tasks", 0, "Tasks"],
    ]);
    expect(forChild[0].hasChildren).toBe(true);
    expect(forChild[1].hasChildren).toBe(false);
  });

  it("offers databases only for pages that are not journal pages", () => {
    const { doc, folder, journal, db } = tree();
    expect(moveDestinations(doc, journal.id).map((d) => d.id)).not.toContain(db.id);
    expect(moveDestinations(doc, folder.id).map((d) => d.id)).not.toContain(db.id);
  });

  it("lists children only under expanded entries, and filters by title without case", () => {
    const { doc, child, folder } = tree();
    const all = moveDestinations(doc, child.id);
    expect(visibleDestinations(all, new Set()).map((d) => d.title)).toEqual(["Projects", "Tasks"]);
    expect(visibleDestinations(all, new Set([folder.id])).map((d) => d.title)).toEqual(["Projects", "Plan", "Tasks"]);
    expect(filterDestinations(all, "  pla ").map((d) => d.path)).toEqual(["Projects / Plan"]);
    expect(filterDestinations(all, "zzz")).toEqual([]);
  });
});
