import { describe, expect, it, vi } from "vitest";
import * as Y from "yjs";
import { createNode, moveNode, nodesMap, renameNode, setWorkspaceSettings } from "@/content/index-doc";
import { trashNode } from "@/content/index-doc";
import { REMOTE_SYNC } from "@/content/origins";
import { getIndexView } from "@/app/shell/index-view";

/** Two replicas: writes on `remote` reach `local` as synchronisation updates. */
function replicas() {
  const local = new Y.Doc();
  const remote = new Y.Doc();
  remote.on("update", (u: Uint8Array, origin: unknown) => {
    if (origin !== "from-local") Y.applyUpdate(local, u, REMOTE_SYNC);
  });
  local.on("update", (u: Uint8Array, origin: unknown) => {
    if (origin !== REMOTE_SYNC) Y.applyUpdate(remote, u, "from-local");
  });
  return { local, remote };
}

describe("IndexView", () => {
  it("is shared per document and lists visible children in tree order with page counts", () => {
    const doc = new Y.Doc();
    expect(getIndexView(doc)).toBe(getIndexView(doc));
    const folder = createNode(doc, { kind: "folder", title: "F", order: "a1" });
    createNode(doc, { title: "B", order: "a2", id: "bbbbbbbbbbbbbbbbbbbbb" });
    createNode(doc, { title: "A", order: "a2", id: "aaaaaaaaaaaaaaaaaaaaa" });
    const gone = createNode(doc, { title: "gone", order: "a3" });
    trashNode(doc, gone.id);
    createNode(doc, { id: "jrnl-2025-01-02-00000", journalDate: "2025-01-02" });
    createNode(doc, { parentId: folder.id, journalDate: "2025-01-03", id: "jrnl-2025-01-03-00000" });
    createNode(doc, { parentId: folder.id, kind: "database" });
    const view = getIndexView(doc);
    // Equal order keys fall back to the ids; trashed nodes and root journal pages are hidden.
    expect(view.children(null)).toEqual([folder.id, "aaaaaaaaaaaaaaaaaaaaa", "bbbbbbbbbbbbbbbbbbbbb"]);
    expect(view.pageCount(null)).toBe(2);
    expect(view.children(folder.id)).toHaveLength(2);
    expect(view.pageCount(folder.id)).toBe(1);
    expect(view.allNodes()).toHaveLength(7);
  });

  it("keeps values until a change touches them", () => {
    const doc = new Y.Doc();
    const a = createNode(doc, { title: "A" });
    const b = createNode(doc, { title: "B" });
    const view = getIndexView(doc);
    view.subscribeNode(a.id, () => {});
    const first = view.node(a.id);
    const kids = view.children(null);
    const all = view.allNodes();
    expect(view.node(a.id)).toBe(first);
    renameNode(doc, b.id, "B2");
    expect(view.node(a.id)).toBe(first);
    expect(view.children(null)).toBe(kids);
    expect(view.allNodes()).not.toBe(all);
    expect(view.node(b.id)?.title).toBe("B2");
  });

  it("tells only the subscribers whose value changed when remote changes arrive", () => {
    const { local, remote } = replicas();
    const a = createNode(remote, { title: "A" });
    const f = createNode(remote, { kind: "folder", title: "F" });
    const view = getIndexView(local);
    const onA = vi.fn();
    const onRoot = vi.fn();
    const onFolder = vi.fn();
    const onCount = vi.fn();
    const onStructure = vi.fn();
    const onAll = vi.fn();
    view.subscribeNode(a.id, onA);
    view.subscribeChildren(null, onRoot);
    view.subscribeChildren(f.id, onFolder);
    view.subscribePageCount(f.id, onCount);
    view.subscribeStructure(onStructure);
    view.subscribeAll(onAll);
    view.node(a.id);
    view.children(null);
    view.children(f.id);
    view.pageCount(f.id);
    const v0 = view.structureVersion();

    renameNode(remote, a.id, "A2");
    expect(onA).toHaveBeenCalledTimes(1);
    expect(view.node(a.id)?.title).toBe("A2");
    expect(onRoot).not.toHaveBeenCalled();
    expect(onStructure).not.toHaveBeenCalled();
    expect(onAll).toHaveBeenCalledTimes(1);

    moveNode(remote, a.id, f.id);
    expect(view.structureVersion()).toBe(v0 + 1);
    expect(onStructure).toHaveBeenCalledTimes(1);
    expect(onRoot).toHaveBeenCalledTimes(1);
    expect(onFolder).toHaveBeenCalledTimes(1);
    expect(onCount).toHaveBeenCalledTimes(1);
    expect(view.children(null)).toEqual([f.id]);
    expect(view.children(f.id)).toEqual([a.id]);
    expect(view.pageCount(f.id)).toBe(1);

    // A new node appended to the folder changes the folder list, not the root list.
    createNode(remote, { parentId: f.id, kind: "folder" });
    expect(onFolder).toHaveBeenCalledTimes(2);
    expect(onCount).toHaveBeenCalledTimes(1);
    expect(onRoot).toHaveBeenCalledTimes(1);
  });

  it("keeps every subscribed list right through moves in one write, moves made by an observer, and removals", () => {
    const doc = new Y.Doc();
    const f = createNode(doc, { kind: "folder", title: "F", order: "a0" });
    const g = createNode(doc, { kind: "folder", title: "G", order: "a1" });
    const a = createNode(doc, { title: "A", parentId: f.id });
    const b = createNode(doc, { title: "B", parentId: f.id });
    const view = getIndexView(doc);
    const lists = () => ({ root: view.children(null), f: view.children(f.id), g: view.children(g.id) });
    for (const p of [null, f.id, g.id]) view.subscribeChildren(p, () => {});
    lists();

    // There and back in one transaction: nothing moved in the end.
    doc.transact(() => {
      moveNode(doc, a.id, g.id);
      moveNode(doc, a.id, f.id);
    });
    expect(lists()).toEqual({ root: [f.id, g.id], f: [b.id, a.id], g: [] });

    // An observer that moves a node again while the first move is being told.
    const off = view.subscribeChildren(g.id, () => {
      if (view.children(g.id).includes(b.id)) moveNode(doc, b.id, null);
    });
    moveNode(doc, b.id, g.id);
    off();
    expect(lists()).toEqual({ root: [f.id, g.id, b.id], f: [a.id], g: [] });

    // Removed and made again under another parent before anyone looked.
    doc.transact(() => {
      nodesMap(doc).delete(a.id);
      createNode(doc, { id: a.id, title: "A again", parentId: g.id });
    });
    expect(lists()).toEqual({ root: [f.id, g.id, b.id], f: [], g: [a.id] });
  });

  it("patches the list of all nodes for a renamed node and reads it again after a move", () => {
    const doc = new Y.Doc();
    const a = createNode(doc, { title: "A" });
    const b = createNode(doc, { title: "B" });
    const folder = createNode(doc, { kind: "folder", title: "F" });
    const view = getIndexView(doc);
    const before = view.allNodes();
    renameNode(doc, a.id, "A2");
    const renamed = view.allNodes();
    expect(renamed).not.toBe(before);
    expect(renamed.find((n) => n.id === a.id)?.title).toBe("A2");
    // The others are the same records, in the same places.
    expect(renamed.filter((n) => n.id !== a.id)).toEqual(before.filter((n) => n.id !== a.id));
    expect(renamed.map((n) => n.id)).toEqual(before.map((n) => n.id));
    moveNode(doc, b.id, folder.id);
    renameNode(doc, b.id, "B2");
    expect(view.allNodes().find((n) => n.id === b.id)).toMatchObject({ title: "B2", parentId: folder.id });
  });

  it("counts every node change for readers that look nodes up one by one", () => {
    const doc = new Y.Doc();
    const a = createNode(doc, { title: "A" });
    const view = getIndexView(doc);
    const told = vi.fn();
    view.subscribeAll(told);
    const before = view.changeVersion();
    renameNode(doc, a.id, "Renamed");
    expect(view.changeVersion()).toBe(before + 1);
    expect(view.node(a.id)?.title).toBe("Renamed");
    createNode(doc, { title: "B" });
    expect(view.changeVersion()).toBe(before + 2);
    expect(told).toHaveBeenCalledTimes(2);
  });

  it("reports settings changes", () => {
    const doc = new Y.Doc();
    const view = getIndexView(doc);
    const fn = vi.fn();
    view.subscribeSettings(fn);
    expect(view.settings().name).toBe("");
    setWorkspaceSettings(doc, { name: "Notes" });
    expect(fn).toHaveBeenCalledTimes(1);
    expect(view.settings().name).toBe("Notes");
    setWorkspaceSettings(doc, { name: "Notes" });
    expect(fn).toHaveBeenCalledTimes(1);
  });
});
