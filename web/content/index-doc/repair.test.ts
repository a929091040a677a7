import { afterEach, describe, expect, it, vi } from "vitest";
import * as Y from "yjs";
import {
  createNode,
  getNode,
  moveNode,
  nodesMap,
  readSettings,
  repairTree,
  setSpecialFolder,
  startTreeRepair,
  childIdsOf,
  type RepairReport,
} from "@/content/index-doc";
import { REMOTE_SYNC } from "@/content/origins";

/** Two devices that start in sync and exchange updates on demand. */
function devices() {
  const a = new Y.Doc();
  const b = new Y.Doc();
  const sync = () => {
    const ua = Y.encodeStateAsUpdate(a, Y.encodeStateVector(b));
    const ub = Y.encodeStateAsUpdate(b, Y.encodeStateVector(a));
    Y.applyUpdate(b, ua, REMOTE_SYNC);
    Y.applyUpdate(a, ub, REMOTE_SYNC);
  };
  return { a, b, sync };
}

afterEach(() => vi.useRealTimers());

describe("tree repair", () => {
  it("cuts the folder moved last when two devices move folders into each other", () => {
    vi.useFakeTimers();
    vi.setSystemTime(1000);
    const { a, b, sync } = devices();
    createNode(a, { id: "x", kind: "folder" });
    createNode(a, { id: "y", kind: "folder" });
    sync();
    vi.setSystemTime(2000);
    moveNode(a, "x", "y");
    vi.setSystemTime(3000);
    moveNode(b, "y", "x");
    sync();
    expect(getNode(a, "x")!.parentId).toBe("y");
    expect(getNode(a, "y")!.parentId).toBe("x");

    const report = repairTree(a);
    expect(report).toEqual({ cut: ["y"], dangling: [], clearedRoles: [], changed: true });
    sync();
    for (const doc of [a, b]) {
      expect(getNode(doc, "y")!.parentId).toBeNull();
      expect(getNode(doc, "x")!.parentId).toBe("y");
    }
    expect(repairTree(b).changed).toBe(false);
  });

  it("breaks movedAt ties by the greatest id", () => {
    const doc = new Y.Doc();
    for (const id of ["p", "q", "r"]) createNode(doc, { id, kind: "folder", movedAt: 5 });
    const m = nodesMap(doc);
    m.get("p")!.set("parentId", "q");
    m.get("q")!.set("parentId", "r");
    m.get("r")!.set("parentId", "p");
    expect(repairTree(doc).cut).toEqual(["r"]);
    expect(childIdsOf(doc, null)).toEqual(["r"]);
  });

  it("moves dangling nodes to the root keeping their order keys, and clears broken roles", () => {
    const { a, b, sync } = devices();
    createNode(a, { id: "f", kind: "folder" });
    createNode(a, { id: "inbox", kind: "folder" });
    setSpecialFolder(a, "inbox", "inbox");
    sync();
    createNode(b, { id: "late", parentId: "f" }); // b adds a child...
    const order = getNode(b, "late")!.order;
    nodesMap(a).delete("f"); // ...while a deletes the parent
    nodesMap(a).delete("inbox");
    sync();
    const report = repairTree(a);
    expect(report).toEqual({ cut: [], dangling: ["late"], clearedRoles: ["inbox"], changed: true });
    expect(getNode(a, "late")).toMatchObject({ parentId: null, order });
    expect(readSettings(a).inboxFolderId).toBeUndefined();
  });

  it("repairs in the background: a full pass first, then passes after remote changes", async () => {
    const { a, b, sync } = devices();
    createNode(a, { id: "x", kind: "folder", movedAt: 1 });
    createNode(a, { id: "y", kind: "folder", movedAt: 1 });
    sync();
    const reports: RepairReport[] = [];
    const origins: unknown[] = [];
    a.on("afterTransaction", (t: Y.Transaction) => origins.push(t.origin));
    const stop = startTreeRepair(a, { onReport: (r) => reports.push(r) });
    await new Promise((r) => setTimeout(r, 5));
    expect(reports).toEqual([{ cut: [], dangling: [], clearedRoles: [], changed: false }]);

    nodesMap(a).get("x")!.set("parentId", "y");
    nodesMap(a).get("x")!.set("movedAt", 2);
    nodesMap(b).get("y")!.set("parentId", "x");
    nodesMap(b).get("y")!.set("movedAt", 3);
    sync();
    await Promise.resolve();
    await Promise.resolve();
    expect(reports[1]).toMatchObject({ cut: ["y"], changed: true });
    expect(origins).toContain("repair");
    expect(getNode(a, "y")!.parentId).toBeNull();

    // Local edits do not trigger a pass; after stop nothing runs.
    const count = reports.length;
    createNode(a, { id: "z" });
    await new Promise((r) => setTimeout(r, 5));
    expect(reports).toHaveLength(count);
    stop();
    nodesMap(b).get("x")!.set("parentId", "gone");
    sync();
    await new Promise((r) => setTimeout(r, 5));
    expect(reports).toHaveLength(count);
  });

  it("treats the children of a remotely deleted node as dangling", async () => {
    const { a, b, sync } = devices();
    createNode(a, { id: "f", kind: "folder" });
    sync();
    const reports: RepairReport[] = [];
    const stop = startTreeRepair(a, { onReport: (r) => reports.push(r) });
    await new Promise((r) => setTimeout(r, 5));
    createNode(a, { id: "kid", parentId: "f" });
    nodesMap(b).delete("f");
    sync();
    await new Promise((r) => setTimeout(r, 5));
    stop();
    expect(reports.at(-1)).toMatchObject({ dangling: ["kid"], changed: true });
    expect(getNode(a, "kid")!.parentId).toBeNull();
  });
});

describe("undo history", () => {
  it("undoes local edits and leaves repairs alone", async () => {
    const { createIndexUndoManager } = await import("@/content/index-doc");
    const doc = new Y.Doc();
    createNode(doc, { id: "x", kind: "folder", movedAt: 1 });
    createNode(doc, { id: "y", kind: "folder", movedAt: 1 });
    const undo = createIndexUndoManager(doc);
    moveNode(doc, "x", "y");
    undo.stopCapturing();
    nodesMap(doc).get("y")!.set("parentId", "x"); // a loop from elsewhere, untracked
    nodesMap(doc).get("y")!.set("movedAt", Date.now() + 1e6);
    repairTree(doc);
    expect(undo.undoStack).toHaveLength(1);
    undo.undo();
    expect(getNode(doc, "x")!.parentId).toBeNull();
    expect(getNode(doc, "y")!.parentId).toBeNull();
  });
});
