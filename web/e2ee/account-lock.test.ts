import { describe, expect, it, vi } from "vitest";
import * as Y from "yjs";
import { lockAccount, lockNotice, KEYS_NOT_REMOVED } from "@/e2ee/account-lock";
import { toBase64 } from "@/e2ee/bytes";
import { E2eeChannel } from "@/e2ee/e2ee-channel";
import { BAD_EPOCH, KeyStore, memoryBackend, ONLY_NON_EXTRACTABLE, type KeyBackend } from "@/e2ee/key-store";
import { generateWorkspaceKey } from "@/e2ee/keys";
import { registerLockHooks } from "@/e2ee/lock-hooks";
import { WorkspaceKeyRing } from "@/e2ee/key-ring";
import { newDevice } from "@/e2ee/test-keys";
import { createNode, nodesMap } from "@/content/index-doc";
import { indexDocName, pageDocName } from "@/content/names";
import { MemoryStore } from "@/sync/test-fakes";

describe("key store", () => {
  it("keeps only non-extractable keys under whole epochs, lists epochs in order and clears one account", async () => {
    const store = new KeyStore(memoryBackend());
    const key = await generateWorkspaceKey();
    await expect(store.setWorkspaceKey("a", "w", 1, await generateWorkspaceKey(true))).rejects.toThrow(ONLY_NON_EXTRACTABLE);
    for (const epoch of [0, 1.5, -1]) await expect(store.setWorkspaceKey("a", "w", epoch, key)).rejects.toThrow(BAD_EPOCH);
    for (const epoch of [10, 2, 1]) await store.setWorkspaceKey("a", "w", epoch, key);
    await store.setWorkspaceKey("a", "w2", 3, key);
    // Ids that share a prefix or hold separators stay apart.
    await store.setWorkspaceKey("a/b", "w", 7, key);
    await store.setWorkspaceKey("ab", "w", 8, key);
    expect(await store.workspaceEpochs("a", "w")).toEqual([1, 2, 10]);
    await store.clearAccount("a");
    expect(await store.workspaceEpochs("a", "w")).toEqual([]);
    expect(await store.holdsAccount("a")).toBe(false);
    expect(await store.workspaceEpochs("a/b", "w")).toEqual([7]);
    expect(await store.workspaceEpochs("ab", "w")).toEqual([8]);
  });

  it("knows the stored epochs after one read, through its own writes, a lock and another tab's key notices", async () => {
    const backend = memoryBackend();
    const reads = vi.spyOn(backend, "keys");
    const tabs = `norvane-e2ee-test-tabs-${process.pid}`;
    const mine = { store: new KeyStore(backend), channel: new E2eeChannel(tabs) };
    const other = { store: new KeyStore(backend), channel: new E2eeChannel(tabs) };
    const ring = new WorkspaceKeyRing("acc", "w", mine);
    const key = await generateWorkspaceKey();
    expect(await mine.store.workspaceEpochs("acc", "w")).toEqual([]);
    await mine.store.setWorkspaceKey("acc", "w", 1, key);
    expect((await ring.current())?.epoch).toBe(1);
    expect(reads).toHaveBeenCalledTimes(1);
    // Another tab stores a newer epoch and tells of it.
    await other.store.setWorkspaceKey("acc", "w", 2, key);
    other.channel.post({ type: "keys-updated", accountId: "acc", workspaceId: "w" });
    const deadline = Date.now() + 5000;
    while ((await ring.current())?.epoch !== 2 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 10));
    expect((await ring.current())?.epoch).toBe(2);
    await lockAccount({ accountId: "acc", docStore: new MemoryStore() as never, workspaceIds: async () => [], ...mine });
    expect(await ring.current()).toBeNull();
    mine.channel.close();
    other.channel.close();
  });
});

/** A workspace on the device with two encrypted pages: one fully sealed, one with an edit after its last seal. */
async function deviceWithPages() {
  const docStore = Object.assign(new MemoryStore(), {
    async deleteDoc(this: MemoryStore, name: string) {
      this.docs.delete(name);
    },
  });
  const index = new Y.Doc();
  const sealed = createNode(index, { kind: "page", title: "Sealed", parentId: null }).id;
  const edited = createNode(index, { kind: "page", title: "Edited", parentId: null }).id;
  const plain = createNode(index, { kind: "page", title: "Plain", parentId: null }).id;
  for (const id of [sealed, edited]) nodesMap(index).get(id)!.set("encrypted", true);
  await docStore.appendUpdates(indexDocName("w"), [Y.encodeStateAsUpdate(index)]);
  for (const id of [sealed, edited, plain]) {
    const page = new Y.Doc();
    page.getText("t").insert(0, "secret words");
    const sv = toBase64(Y.encodeStateVector(page));
    if (id === edited) page.getText("t").insert(0, "more ");
    await docStore.appendUpdates(pageDocName("w", id), [Y.encodeStateAsUpdate(page)]);
    await docStore.setMeta(`e2ee_sealed:ws:w:epage:${id}`, { sv, applied: sv });
  }
  return { docStore, sealed, edited, plain };
}

describe("locking", () => {
  it("removes sealed readable copies, keeps one with unsealed edits, and flushes first", async () => {
    const { docStore, sealed, edited, plain } = await deviceWithPages();
    const device = newDevice();
    await device.store.setWorkspaceKey("acc", "w", 1, await generateWorkspaceKey());
    const heard: string[] = [];
    device.channel.subscribe((m) => heard.push(m.type));
    const order: string[] = [];
    const off = registerLockHooks({ flushSealed: async () => void order.push("flush"), dropSealedFileViews: () => void order.push("drop") });
    try {
      const result = await lockAccount({ accountId: "acc", docStore, workspaceIds: async () => ["w"], ...device });
      expect(result).toEqual({ keysRemoved: true, kept: [{ workspaceId: "w", id: edited, title: "Edited" }], failed: [] });
      expect(lockNotice(result).text).toMatch(/^Encrypted pages locked\. 1 encrypted page keeps its readable copy/);
    } finally {
      off();
    }
    expect(order).toEqual(["flush", "drop"]);
    expect(heard).toEqual(["locked"]);
    expect(await docStore.loadDoc(pageDocName("w", sealed))).toBeNull();
    expect(docStore.meta.get(`e2ee_sealed:ws:w:epage:${sealed}`)).toBeNull();
    expect(await docStore.loadDoc(pageDocName("w", edited))).not.toBeNull();
    expect(docStore.meta.get(`e2ee_sealed:ws:w:epage:${edited}`)).not.toBeNull();
    expect(await docStore.loadDoc(pageDocName("w", plain))).not.toBeNull();
  });

  it("a key ring forgets keys it read once the account locks", async () => {
    const device = newDevice();
    await device.store.setWorkspaceKey("acc", "w", 1, await generateWorkspaceKey());
    const ring = new WorkspaceKeyRing("acc", "w", device);
    expect(await ring.forEpoch(1)).not.toBeNull();
    const result = await lockAccount({ accountId: "acc", docStore: new MemoryStore() as never, workspaceIds: async () => [], ...device });
    expect(result.keysRemoved).toBe(true);
    expect(await ring.forEpoch(1)).toBeNull();
    expect(await ring.current()).toBeNull();
  });

  it("says the keys could not be removed when they are still there", async () => {
    const backend = memoryBackend();
    const stuck: KeyBackend = { ...backend, deleteRange: async () => Promise.reject(new Error("blocked")) };
    const store = new KeyStore(stuck);
    await store.setWorkspaceKey("acc", "w", 1, await generateWorkspaceKey());
    const result = await lockAccount({ accountId: "acc", docStore: new MemoryStore() as never, workspaceIds: async () => [], store, channel: newDevice().channel });
    expect(result.keysRemoved).toBe(false);
    expect(lockNotice(result)).toEqual({ ok: false, text: KEYS_NOT_REMOVED });
  });
});
