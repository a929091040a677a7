import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import {
  TreeCycleError,
  TreeKindError,
  ancestorIdsOf,
  childIdsOf,
  childrenOf,
  createNode,
  descendantIdsOf,
  getNode,
  isDatabaseRow,
  moveNode,
  nodeTextPath,
  nodeTitle,
  nodesMap,
  renameNode,
  setNodeCover,
  setReviewed,
  setSpecialFolder,
  inboxTarget,
  trashNode,
} from "@/content/index-doc";
import { isId } from "@/content/ids";

const ids = (doc: Y.Doc, parent: string | null) => childrenOf(doc, parent).map((n) => n.id);

function fixture() {
  const doc = new Y.Doc();
  const f = createNode(doc, { id: "folder", kind: "folder", title: "  Folder  " });
  const a = createNode(doc, { id: "a", parentId: "folder", title: "A" });
  const b = createNode(doc, { id: "b", parentId: "folder", title: "B" });
  const c = createNode(doc, { id: "c", parentId: "b", title: "" });
  const db = createNode(doc, { id: "db", kind: "database", title: "Tasks" });
  return { doc, f, a, b, c, db };
}

describe("creating nodes", () => {
  it("fills defaults, trims the title and places each node last", () => {
    const { doc, f, a, b } = fixture();
    expect(f.title).toBe("Folder");
    expect(isId(createNode(doc, {}).id)).toBe(true);
    expect(a.order < b.order).toBe(true);
    expect(a.createdAt).toBe(a.updatedAt);
    expect(a.movedAt).toBe(a.createdAt);
    expect(ids(doc, "folder")).toEqual(["a", "b"]);
    // Absent values are deleted, never stored as null.
    const raw = nodesMap(doc).get("c")!;
    expect(raw.has("icon")).toBe(false);
    expect(raw.has("origin")).toBe(false);
  });

  it("places a node right after the named sibling", () => {
    const { doc } = fixture();
    createNode(doc, { id: "x", parentId: "folder", after: "a" });
    expect(ids(doc, "folder")).toEqual(["a", "x", "b"]);
    expect(() => createNode(doc, { parentId: "folder", after: "c" })).toThrow("Sibling c is not a child of folder");
    expect(() => createNode(doc, { after: "c" })).toThrow("Sibling c is not a child of the root");
  });

  it.each([
    [{ id: "a" }, "Node already exists: a"],
    [{ parentId: "nope" }, "Unknown node: nope"],
    [{ kind: "folder" as const, parentId: "db" }, TreeKindError],
    [{ kind: "database" as const, parentId: "db" }, TreeKindError],
    [{ cover: { kind: "paint" as never, value: "x", positionY: 0 } }, "Invalid cover kind: paint"],
    [{ cover: { kind: "url" as const, value: "", positionY: 0 } }, "Cover value is empty"],
    [{ cover: { kind: "url" as const, value: "u", positionY: 101 } }, "Cover positionY must be between 0 and 100"],
    [{ journalDate: "2025-02-30" }, "Invalid journal date: 2025-02-30"],
  ])("refuses %j", (input, error) => {
    const { doc } = fixture();
    const before = Y.encodeStateAsUpdate(doc);
    expect(() => createNode(doc, input)).toThrow(error as string);
    expect(Y.encodeStateAsUpdate(doc)).toEqual(before);
  });

  it("refuses a parent in the trash unless the node is created trashed", () => {
    const { doc } = fixture();
    trashNode(doc, "folder");
    expect(() => createNode(doc, { parentId: "a" })).toThrow("Parent is in the trash: a");
    expect(createNode(doc, { parentId: "a", trashedAt: 5, trashedWith: "folder" }).trashedWith).toBe("folder");
  });

  it("lets a database hold pages as its rows", () => {
    const { doc } = fixture();
    createNode(doc, { id: "row", parentId: "db" });
    expect(isDatabaseRow(doc, "row")).toBe(true);
    expect(isDatabaseRow(doc, "a")).toBe(false);
  });
});

describe("moving nodes", () => {
  it("moves before and after siblings, stepping over itself", () => {
    const { doc } = fixture();
    createNode(doc, { id: "d", parentId: "folder" });
    moveNode(doc, "d", "folder", { before: "a" });
    expect(ids(doc, "folder")).toEqual(["d", "a", "b"]);
    moveNode(doc, "d", "folder", { after: "a" });
    expect(ids(doc, "folder")).toEqual(["a", "d", "b"]);
    moveNode(doc, "a", "folder");
    expect(ids(doc, "folder")).toEqual(["d", "b", "a"]);
    moveNode(doc, "c", null);
    expect(getNode(doc, "c")!.parentId).toBeNull();
    expect(ids(doc, null)).toEqual(["folder", "db", "c"]);
  });

  it("sets movedAt and updatedAt", () => {
    const { doc } = fixture();
    const before = getNode(doc, "a")!;
    moveNode(doc, "a", null);
    const after = getNode(doc, "a")!;
    expect(after.movedAt).toBeGreaterThanOrEqual(before.movedAt);
    expect(after.updatedAt).toBe(after.movedAt);
  });

  it.each([
    ["folder", "c", {}, TreeCycleError],
    ["folder", "folder", {}, TreeCycleError],
    ["folder", "db", {}, TreeKindError],
    ["a", "folder", { after: "a" }, "Cannot position a node relative to itself"],
    ["a", "folder", { before: "a" }, "Cannot position a node relative to itself"],
    ["missing", null, {}, "Unknown node: missing"],
    ["a", "missing", {}, "Unknown node: missing"],
    ["a", null, { after: "c" }, "Sibling c is not a child of the root"],
  ] as const)("moving %s into %s %j fails", (id, parent, at, error) => {
    const { doc } = fixture();
    expect(() => moveNode(doc, id, parent, at)).toThrow(error as string);
  });

  it("carries the texts callers show", () => {
    const { doc } = fixture();
    expect(() => moveNode(doc, "folder", "c")).toThrow("Cannot move a node into itself or one of its descendants");
    expect(() => moveNode(doc, "folder", "db")).toThrow("A database can only contain pages (its rows)");
    try {
      moveNode(doc, "folder", "c");
    } catch (e) {
      expect(e).toBeInstanceOf(TreeCycleError);
      expect((e as Error).name).toBe("TreeCycleError");
    }
  });
});

describe("reading the tree", () => {
  it("keeps equal keys in id order and children lists current through remote updates", () => {
    const doc = new Y.Doc();
    createNode(doc, { id: "z", order: "a5" });
    createNode(doc, { id: "y", order: "a5" });
    createNode(doc, { id: "x", order: "a6" });
    expect(childIdsOf(doc, null)).toEqual(["y", "z", "x"]);
    const other = new Y.Doc();
    Y.applyUpdate(other, Y.encodeStateAsUpdate(doc));
    childIdsOf(other, null);
    moveNode(doc, "x", null, { before: "y" });
    Y.applyUpdate(other, Y.encodeStateAsUpdate(doc));
    expect(childIdsOf(other, null)).toEqual(["x", "y", "z"]);
  });

  it("is current inside other observers of a remote change", () => {
    const doc = new Y.Doc();
    createNode(doc, { id: "a" });
    const other = new Y.Doc();
    Y.applyUpdate(other, Y.encodeStateAsUpdate(doc));
    const seen: string[][] = [];
    nodesMap(other).observeDeep(() => seen.push(childIdsOf(other, null)));
    expect(childIdsOf(other, null)).toEqual(["a"]);
    createNode(doc, { id: "b" });
    Y.applyUpdate(other, Y.encodeStateAsUpdate(doc));
    expect(seen).toEqual([["a", "b"]]);
  });

  it("hides journal pages at the root but not in a folder", () => {
    const { doc } = fixture();
    createNode(doc, { id: "j", journalDate: "2025-03-09" });
    expect(ids(doc, null)).not.toContain("j");
    moveNode(doc, "j", "folder");
    expect(ids(doc, "folder")).toContain("j");
  });

  it("walks ancestors and descendants without looping", () => {
    const { doc } = fixture();
    expect(ancestorIdsOf(doc, "c")).toEqual(["folder", "b", "c"]);
    expect(descendantIdsOf(doc, "folder")).toEqual(["a", "b", "c"]);
    expect(nodeTextPath(doc, "c")).toBe("Folder / B");
    // A loop left by concurrent edits.
    nodesMap(doc).get("folder")!.set("parentId", "c");
    expect(ancestorIdsOf(doc, "c")).toEqual(["folder", "b", "c"]);
    expect(descendantIdsOf(doc, "folder").sort()).toEqual(["a", "b", "c"]);
    nodesMap(doc).get("folder")!.set("parentId", "gone");
    expect(ancestorIdsOf(doc, "a")).toEqual(["folder", "a"]);
  });

  it("titles journal pages by date and others by title or Untitled", () => {
    expect(nodeTitle({ title: "", journalDate: "2025-03-09" }, "en-US")).toBe("Sunday, March 9, 2025");
    expect(nodeTitle({ title: "" })).toBe("Untitled");
    expect(nodeTitle({ title: "Plan" })).toBe("Plan");
  });
});

describe("field updates", () => {
  it("renames trimmed and checks covers before writing", () => {
    const { doc } = fixture();
    renameNode(doc, "a", "  New  ");
    expect(getNode(doc, "a")!.title).toBe("New");
    expect(() => setNodeCover(doc, "a", { kind: "url", value: "u", positionY: Number.NaN })).toThrow(
      "Cover positionY must be between 0 and 100",
    );
    expect(() => renameNode(doc, "nope", "x")).toThrow("Unknown node: nope");
  });

  it("marks reviewed only when the origin differs, dropping a default origin", () => {
    const { doc } = fixture();
    expect(setReviewed(doc, "a", false)).toBe(false);
    createNode(doc, { id: "ai", origin: { by: "ai", reviewed: false, model: "m1" } });
    expect(setReviewed(doc, "ai", false)).toBe(false);
    expect(setReviewed(doc, "ai", true)).toBe(true);
    expect(getNode(doc, "ai")!.origin).toEqual({ by: "ai", reviewed: true, model: "m1" });
    createNode(doc, { id: "u", origin: { by: "user", reviewed: false } });
    setReviewed(doc, "u", true);
    expect(nodesMap(doc).get("u")!.has("origin")).toBe(false);
  });

  it("sets special folders only to folders", () => {
    const { doc } = fixture();
    expect(() => setSpecialFolder(doc, "inbox", "a")).toThrow("Not a folder: a");
    setSpecialFolder(doc, "inbox", "folder");
    expect(inboxTarget(doc)).toBe("folder");
    trashNode(doc, "folder");
    expect(inboxTarget(doc)).toBeNull();
  });
});
