// Deleting for good against a real document manager over an in-memory store.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as Y from "yjs";
import { createIndexUndoManager, trashNode } from "@/content/index-doc";
import { journalId } from "@/content/ids";
import { pageDocName } from "@/content/names";
import { DocManager } from "@/sync/doc-manager";
import { MemoryStore, channelBus } from "@/sync/test-fakes";
import { createTreeActions } from "./tree-actions";

const WS = "w1";

function workspace(store: MemoryStore) {
  const docs = new DocManager({ store, workspaceId: WS, followLifecycle: false, openChannel: channelBus().open });
  const index = new Y.Doc();
  const actions = createTreeActions({
    workspaceId: WS,
    indexDoc: index,
    userDoc: new Y.Doc(),
    userId: "u1",
    docs,
    store: { deleteDoc: async (name) => void store.docs.delete(name), setMeta: (k, v) => store.setMeta(k, v) },
    undo: createIndexUndoManager(index),
    navigate: { page() {}, database() {}, folder() {} },
    renaming: { set() {} },
    access: { readOnly: false, reason: null },
    notify() {},
    today: () => "2025-03-04",
  });
  return { docs, index, actions };
}

const text = (doc: Y.Doc) => doc.getText("t").toString();
const type = (doc: Y.Doc, s: string) => doc.transact(() => doc.getText("t").insert(doc.getText("t").length, s), "local");

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("delete forever", () => {
  it("a journal day deleted and reopened at once starts empty, and what is typed survives a reload", async () => {
    const store = new MemoryStore();
    const { docs, index, actions } = workspace(store);
    const id = journalId("2025-03-04");
    actions.openJournal();
    const first = await docs.openPage(id);
    type(first.doc, "old body");
    first.release();
    await vi.advanceTimersByTimeAsync(200);
    trashNode(index, id);
    // A write still queued when the day is deleted must not land afterwards.
    const again = await docs.openPage(id);
    type(again.doc, " and more");
    again.release();
    await actions.deleteForever(id);
    expect(store.docs.has(pageDocName(WS, id))).toBe(false);

    // Within the unload delay: the old body must not come back.
    actions.openJournal();
    const reopened = await docs.openPage(id);
    expect(text(reopened.doc)).not.toContain("old body");
    type(reopened.doc, "new day");
    reopened.release();
    await vi.advanceTimersByTimeAsync(31_000);
    docs.destroy();

    const later = workspace(store).docs;
    const reloaded = await later.openPage(id);
    expect(text(reloaded.doc)).toBe("new day");
  });
});
