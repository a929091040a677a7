import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import {
  archiveNode,
  childrenOf,
  createNode,
  deleteNodeForever,
  getNode,
  inboxTarget,
  isInTrash,
  moveNode,
  readSettings,
  restoreNode,
  setSpecialFolder,
  trashItems,
  trashNode,
  unarchiveNode,
} from "@/content/index-doc";

function tree() {
  const doc = new Y.Doc();
  createNode(doc, { id: "f", kind: "folder", title: "F" });
  createNode(doc, { id: "p", parentId: "f" });
  createNode(doc, { id: "q", parentId: "p" });
  createNode(doc, { id: "old", parentId: "f" });
  return doc;
}

describe("trash", () => {
  it("cascades to descendants but keeps an earlier trashing apart", () => {
    const doc = tree();
    trashNode(doc, "old");
    const oldAt = getNode(doc, "old")!.trashedAt;
    trashNode(doc, "f");
    const f = getNode(doc, "f")!;
    expect(getNode(doc, "p")).toMatchObject({ trashedAt: f.trashedAt, trashedWith: "f" });
    expect(getNode(doc, "q")).toMatchObject({ trashedAt: f.trashedAt, trashedWith: "f" });
    expect(getNode(doc, "old")!.trashedAt).toBe(oldAt);
    expect(getNode(doc, "old")!.trashedWith).toBeUndefined();
    expect(trashItems(doc).map((n) => n.id).sort()).toEqual(["f", "old"]);
    expect(childrenOf(doc, null)).toEqual([]);

    restoreNode(doc, "f");
    expect(isInTrash(doc, "p")).toBe(false);
    expect(isInTrash(doc, "q")).toBe(false);
    expect(getNode(doc, "old")!.trashedAt).toBe(oldAt);
    expect(trashItems(doc).map((n) => n.id)).toEqual(["old"]);
  });

  it("restores a page out of a trashed folder to the root, with what went along with it", () => {
    const doc = tree();
    trashNode(doc, "f");
    restoreNode(doc, "p");
    expect(getNode(doc, "p")).toMatchObject({ parentId: null });
    expect(getNode(doc, "p")!.trashedAt).toBeUndefined();
    expect(getNode(doc, "q")!.trashedAt).toBeUndefined();
    expect(isInTrash(doc, "f")).toBe(true);
    expect(childrenOf(doc, null).map((n) => n.id)).toEqual(["p"]);
    // Once the folder is restored too, the page is no longer listed as trashed.
    expect(trashItems(doc).map((n) => n.id)).toEqual(["f"]);
  });

  it("lists nodes whose trashing head is gone or back, newest first, ties by order", () => {
    const doc = tree();
    createNode(doc, { id: "loose" });
    trashNode(doc, "loose"); // trashed now, far later than the two below
    createNode(doc, { id: "r", trashedAt: 3000, trashedWith: "ghost" });
    createNode(doc, { id: "s", trashedAt: 3000, trashedWith: "f" });
    createNode(doc, { id: "t", trashedAt: 1000 });
    expect(trashItems(doc).map((n) => n.id)).toEqual(["loose", "r", "s", "t"]);
  });

  it("deletes a subtree forever, clears roles that named it and reports its documents", () => {
    const doc = tree();
    createNode(doc, { id: "db", kind: "database", parentId: "f" });
    createNode(doc, { id: "row", parentId: "db" });
    setSpecialFolder(doc, "inbox", "f");
    const result = deleteNodeForever(doc, "f");
    expect(result.pages.sort()).toEqual(["old", "p", "q", "row"]);
    expect(result.databases).toEqual(["db"]);
    expect(getNode(doc, "q")).toBeNull();
    expect(readSettings(doc).inboxFolderId).toBeUndefined();
    expect(inboxTarget(doc)).toBeNull();
    expect(createNode(doc, { parentId: inboxTarget(doc) }).parentId).toBeNull();
  });

  it("does nothing for a node already trashed or not trashed", () => {
    const doc = tree();
    const before = Y.encodeStateVector(doc);
    restoreNode(doc, "p");
    expect(Y.encodeStateVector(doc)).toEqual(before);
    trashNode(doc, "p");
    const at = getNode(doc, "p")!.trashedAt;
    trashNode(doc, "p");
    expect(getNode(doc, "p")!.trashedAt).toBe(at);
  });
});

describe("archive", () => {
  function withArchive() {
    const doc = tree();
    createNode(doc, { id: "arch", kind: "folder" });
    setSpecialFolder(doc, "archive", "arch");
    return doc;
  }

  it("needs an archive folder", () => {
    const doc = tree();
    expect(() => archiveNode(doc, "p")).toThrow("No archive folder is set");
  });

  it("moves a node in and back where it came from", () => {
    const doc = withArchive();
    archiveNode(doc, "p");
    expect(getNode(doc, "p")).toMatchObject({ parentId: "arch", archivedFrom: "f" });
    unarchiveNode(doc, "p");
    expect(getNode(doc, "p")!.parentId).toBe("f");
    expect(getNode(doc, "p")!.archivedFrom).toBeUndefined();
    archiveNode(doc, "f");
    expect(getNode(doc, "f")!.archivedFrom).toBeNull();
    unarchiveNode(doc, "f");
    expect(getNode(doc, "f")!.parentId).toBeNull();
  });

  it("leaves a node already in the archive alone", () => {
    const doc = withArchive();
    createNode(doc, { id: "in", parentId: "arch" });
    const before = Y.encodeStateVector(doc);
    archiveNode(doc, "in");
    expect(Y.encodeStateVector(doc)).toEqual(before);
    expect(getNode(doc, "in")!.archivedFrom).toBeUndefined();
  });

  it("unarchives to the root when the old parent was deleted or trashed", () => {
    const doc = withArchive();
    archiveNode(doc, "p");
    deleteNodeForever(doc, "f");
    unarchiveNode(doc, "p");
    expect(getNode(doc, "p")!.parentId).toBeNull();

    createNode(doc, { id: "g", kind: "folder" });
    createNode(doc, { id: "h", parentId: "g" });
    archiveNode(doc, "h");
    trashNode(doc, "g");
    unarchiveNode(doc, "h");
    expect(getNode(doc, "h")!.parentId).toBeNull();
    expect(isInTrash(doc, "h")).toBe(false);
  });
});
