import { afterEach, describe, expect, it } from "vitest";
import { createNode, setEncrypted } from "@/content/index-doc";
import { pageDocName } from "@/content/names";
import { LOCAL } from "@/content/origins";
import { generateWorkspaceKey } from "@/e2ee/keys";
import { SealedDocs } from "@/e2ee/sealed-docs";
import { MemoryKeyRing } from "@/e2ee/sealed-test-kit";
import { DocManager } from "@/sync/doc-manager";
import { MemoryStore } from "@/sync/test-fakes";

const until = async (check: () => boolean, what: string) => {
  for (let i = 0; i < 200 && !check(); i++) await new Promise((r) => setTimeout(r, 5));
  if (!check()) throw new Error(`timed out waiting for ${what}`);
};

const cleanups: (() => void)[] = [];
afterEach(() => {
  for (const c of cleanups.splice(0)) c();
});

async function setup() {
  const store = new MemoryStore();
  const docs = new DocManager({ store, workspaceId: "w1", followLifecycle: false, openChannel: () => null, flushIntervalMs: 5 });
  const ring = new MemoryKeyRing();
  const key = await generateWorkspaceKey();
  ring.add(1, key);
  const sealed = new SealedDocs({ docs, store, workspaceId: "w1", keys: ring, writable: true, whenSynced: async () => true, batchMs: 5 });
  cleanups.push(() => sealed.destroy(), () => docs.destroy());
  const index = await docs.openIndex();
  for (const id of ["p1", "p2"]) createNode(index.doc, { id, title: id });
  setEncrypted(index.doc, ["p1", "p2"], true);
  await sealed.indexReady;
  return { store, docs, ring, key, sealed };
}

describe("after an unlock", () => {
  it("rebuilds the encrypted pages that were open when the account locked, once a key can read them", async () => {
    const { store, docs, ring, key, sealed } = await setup();
    const [p1, p2] = [pageDocName("w1", "p1"), pageDocName("w1", "p2")];
    const page = await docs.open(p1);
    page.doc.transact(() => page.doc.getText("t").insert(0, "zebrafish"), LOCAL);
    page.release();
    await sealed.flush();

    // The lock: keys gone, the readable copy dropped from memory and the store.
    ring.lock();
    await docs.drop([p1]);
    store.docs.delete(p1);
    expect(docs.loadedDocs()).not.toContain(p1);

    // The account's unlock comes before the workspace's key: nothing is read yet.
    (ring as unknown as { emit(e: string): void }).emit("updated");
    await new Promise((r) => setTimeout(r, 30));
    expect(docs.loadedDocs()).not.toContain(p1);

    ring.add(1, key);
    await until(() => docs.loadedDocs().includes(p1), "the page read again");
    const again = await docs.open(p1);
    expect(again.doc.getText("t").toString()).toBe("zebrafish");
    again.release();
    // Only what was open is read again.
    expect(docs.loadedDocs()).not.toContain(p2);
  });
});
