import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { createNode, getNode, trashNode, restoreNode } from "@/content/index-doc";
import { journalId } from "@/content/ids";
import { getIndexView } from "@/app/shell/index-view";
import { dropTarget, isNoOpDrop, ROW_HEIGHT, type DropInput } from "./drop-target";
import { visibleRows, type VisibleRow } from "./visible-rows";
import { treeKey } from "./tree-keys";
import { carriesMark, ancestorsOfShown, revealAncestors } from "./reveal";
import { isExpanded, setExpanded } from "@/content/user-doc";

/**
 * a (folder, open)
 *   a1 (page)
 *   a2 (folder, closed, has a child)
 * db (database with rows)
 * p (page)
 */
function workspace() {
  const index = new Y.Doc();
  const user = new Y.Doc();
  createNode(index, { id: "a", kind: "folder", title: "A" });
  createNode(index, { id: "a1", parentId: "a", title: "A1" });
  createNode(index, { id: "a2", kind: "folder", parentId: "a", title: "A2" });
  createNode(index, { id: "a2x", parentId: "a2", title: "deep" });
  createNode(index, { id: "db", kind: "database" });
  createNode(index, { id: "row", parentId: "db" });
  createNode(index, { id: "p", title: "P" });
  createNode(index, { id: journalId("2025-01-02"), journalDate: "2025-01-02" });
  setExpanded(user, "a", true);
  setExpanded(user, "db", true);
  return { index, user };
}

const rowsOf = (w: ReturnType<typeof workspace>) =>
  visibleRows(getIndexView(w.index), (id) => isExpanded(w.user, id));

describe("visible rows", () => {
  it("flattens open rows, keeps database rows and root journal days out, and follows the trash", () => {
    const w = workspace();
    expect(rowsOf(w).map((r) => `${"  ".repeat(r.depth)}${r.id}${r.hasChildren ? (r.expanded ? "-" : "+") : ""}`)).toEqual([
      "a-",
      "  a1",
      "  a2+",
      "db",
      "p",
    ]);
    trashNode(w.index, "a2");
    expect(rowsOf(w).map((r) => r.id)).toEqual(["a", "a1", "db", "p"]);
    restoreNode(w.index, "a2");
    expect(rowsOf(w).map((r) => r.id)).toContain("a2");
  });

  it("shows only the top level when collapsed", () => {
    const w = workspace();
    const rows = visibleRows(getIndexView(w.index), () => true, { topLevelOnly: true });
    expect(rows.map((r) => [r.id, r.expanded])).toEqual([
      ["a", false],
      ["db", false],
      ["p", false],
    ]);
  });
});

describe("drop targets", () => {
  const w = workspace();
  const rows = rowsOf(w); // a, a1, a2, db, p
  const idx = (id: string) => rows.findIndex((r) => r.id === id);
  const leaf = (id: string) => getNode(w.index, id)?.kind === "database";
  const target = (dragged: string, over: string, part: number, dx = 0, plain = true) =>
    dropTarget({
      rows,
      draggedIndex: idx(dragged),
      y: idx(over) * ROW_HEIGHT + part * ROW_HEIGHT,
      dx,
      isLeaf: leaf,
      draggedIsPlainPage: plain,
    } satisfies DropInput);

  it.each([
    ["onto itself", "a1", "a1", 0.5, 0, true, null],
    ["into its own subtree", "a", "a2", 0.5, 0, false, null],
    ["a page into a database", "p", "db", 0.5, 0, true, { kind: "inside", parentId: "db" }],
    ["a folder into a database", "a2", "db", 0.5, 0, false, null],
    ["a page into a closed folder", "p", "a2", 0.5, 0, true, { kind: "inside", parentId: "a2" }],
  ] as const)("inside: %s", (_n, dragged, over, part, dx, plain, want) => {
    const t = target(dragged, over, part, dx, plain);
    if (want === null) expect(t).toBeNull();
    else expect(t).toMatchObject(want);
  });

  it("dragging 20 px right under a closed folder stays beside it", () => {
    // After a2 (closed, has children): a2 takes nothing by position.
    expect(target("p", "a2", 0.9, 20)).toMatchObject({ kind: "line", depth: 1, parentId: "a", at: { after: "a2" } });
  });

  it("the horizontal distance picks the depth between the rows' limits", () => {
    // Between a1 and a2: depth 1 or 2 (a1 takes children).
    expect(target("p", "a1", 0.9, 0)).toMatchObject({ depth: 1, parentId: "a", at: { after: "a1" } });
    expect(target("p", "a1", 0.9, 60)).toMatchObject({ depth: 2, parentId: "a1", at: {} });
    expect(target("p", "a1", 0.9, -100)).toMatchObject({ depth: 1 });
    // Above a database: nothing goes under it by position.
    expect(target("a1", "db", 0.9, 40)).toMatchObject({ depth: 0, parentId: null, at: { after: "db" } });
    // Past the last row.
    expect(dropTarget({ rows, draggedIndex: idx("a1"), y: 99 * ROW_HEIGHT, dx: -20, isLeaf: leaf, draggedIsPlainPage: true })).toMatchObject({
      kind: "line",
      index: rows.length,
      depth: 0,
      parentId: null,
      at: { after: "p" },
    });
    // Before the first row.
    expect(target("p", "a", 0.1)).toMatchObject({ depth: 0, parentId: null, at: { before: "a" } });
  });

  it("a drop that leaves the node where it is does nothing", () => {
    const siblings = ["a", "db", "p"];
    expect(isNoOpDrop({ parentId: null }, siblings, "db", null, { after: "a" })).toBe(true);
    expect(isNoOpDrop({ parentId: null }, siblings, "db", null, { before: "p" })).toBe(true);
    expect(isNoOpDrop({ parentId: null }, siblings, "p", null, {})).toBe(true);
    expect(isNoOpDrop({ parentId: null }, siblings, "a", null, { after: "db" })).toBe(false);
    expect(isNoOpDrop({ parentId: null }, siblings, "p", "a", {})).toBe(false);
  });
});

describe("keyboard and reveal", () => {
  const byId = (rows: VisibleRow[], id: string) => rows.findIndex((r) => r.id === id);

  it("moves, opens, closes and trashes with focus after the subtree", () => {
    const w = workspace();
    const rows = rowsOf(w);
    expect(treeKey(rows, byId(rows, "a"), "ArrowRight")).toEqual({ kind: "focus", index: 1 });
    expect(treeKey(rows, byId(rows, "a2"), "ArrowRight")).toEqual({ kind: "expand", id: "a2" });
    expect(treeKey(rows, byId(rows, "a2"), "ArrowLeft")).toEqual({ kind: "focus", index: 0 });
    expect(treeKey(rows, byId(rows, "a"), "ArrowLeft")).toEqual({ kind: "collapse", id: "a" });
    expect(treeKey(rows, byId(rows, "a"), "Delete")).toEqual({ kind: "trash", id: "a", focusAfter: byId(rows, "db") });
    expect(treeKey(rows, byId(rows, "p"), "Backspace")).toEqual({ kind: "trash", id: "p", focusAfter: byId(rows, "db") });
    expect(treeKey(rows, byId(rows, "p"), "End")).toEqual({ kind: "focus", index: rows.length - 1 });
  });

  it("with a depth limit of 2 opens only the top-level ancestor, which carries the mark", () => {
    const w = workspace();
    setExpanded(w.user, "a", false);
    revealAncestors(w.index, w.user, "a2x", 2);
    expect(isExpanded(w.user, "a")).toBe(true);
    expect(isExpanded(w.user, "a2")).toBe(false);
    const rows = rowsOf(w);
    const above = ancestorsOfShown((id) => getNode(w.index, id)?.parentId, "a2x");
    expect(rows.filter((r) => carriesMark(r, above, 2)).map((r) => r.id)).toEqual(["a", "a2"]);
    revealAncestors(w.index, w.user, "a2x", null);
    expect(isExpanded(w.user, "a2")).toBe(true);
  });
});
