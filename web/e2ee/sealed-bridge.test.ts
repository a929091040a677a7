import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { generateWorkspaceKey } from "@/e2ee/keys";
import { readEntryHeader, sealEntry } from "@/e2ee/entry";
import { listEntries, SealedBridge, SEALED_META_PREFIX, type BridgeState } from "@/e2ee/sealed-bridge";
import { MemoryKeyRing } from "@/e2ee/sealed-test-kit";
import { MemoryStore } from "@/sync/test-fakes";
import { LOCAL } from "@/content/origins";

const OUTER = "ws:w1:epage:p1";

function setup(ring = new MemoryKeyRing(), store = new MemoryStore()) {
  const inner = new Y.Doc();
  const outer = new Y.Doc();
  const bridge = new SealedBridge({ inner, outer, outerName: OUTER, keys: ring, store, writable: true, batchMs: 5 });
  return { inner, outer, bridge, ring, store };
}

const type = (doc: Y.Doc, text: string) => doc.transact(() => doc.getText("t").insert(doc.getText("t").length, text), LOCAL);
const entryKinds = (outer: Y.Doc) => listEntries(outer.getArray<Uint8Array>("entries")).map((e) => readEntryHeader(e.bytes).kind);
const until = async (check: () => boolean) => {
  for (let i = 0; i < 400 && !check(); i++) await new Promise((r) => setTimeout(r, 5));
  expect(check()).toBe(true);
};

/** Seals an update as another device would and appends it to the sealed document. */
async function foreignEntry(outer: Y.Doc, key: CryptoKey, epoch: number, update: Uint8Array, kind: "delta" | "snapshot" = "delta") {
  const record = await sealEntry({ key, epoch, kind, plaintext: update, docKind: "epage", docId: "p1" });
  const other = new Y.Doc();
  Y.applyUpdate(other, Y.encodeStateAsUpdate(outer));
  other.getArray<Uint8Array>("entries").push([record]);
  Y.applyUpdate(outer, Y.encodeStateAsUpdate(other, Y.encodeStateVector(outer)), "remote");
}

function textUpdate(text: string): Uint8Array {
  const d = new Y.Doc();
  d.getText("t").insert(0, text);
  return Y.encodeStateAsUpdate(d);
}

describe("SealedBridge", () => {
  it("refuses a name that is not a sealed document", () => {
    expect(() => new SealedBridge({ inner: new Y.Doc(), outer: new Y.Doc(), outerName: "ws:w1:page:p1", keys: new MemoryKeyRing(), store: new MemoryStore(), writable: true })).toThrow(
      "Not a sealed doc name: ws:w1:page:p1",
    );
  });

  it("keeps edits made without a key and seals them as one delta when the key arrives", async () => {
    const { inner, outer, bridge, ring } = setup();
    await bridge.ready;
    type(inner, "one ");
    await new Promise((r) => setTimeout(r, 20));
    type(inner, "two");
    await bridge.flush();
    expect(entryKinds(outer)).toEqual([]);
    ring.add(1, await generateWorkspaceKey());
    await bridge.retry();
    expect(entryKinds(outer)).toEqual(["delta"]);
    expect(outer.getMap("header").get("v")).toBe(1);
  });

  it("holds `applied` at an entry waiting for a newer key and applies it when the key arrives", async () => {
    const k1 = await generateWorkspaceKey();
    const k2 = await generateWorkspaceKey();
    const { inner, outer, bridge, ring, store } = setup();
    ring.add(1, k1);
    await bridge.ready;
    await foreignEntry(outer, k1, 1, textUpdate("old"));
    await foreignEntry(outer, k2, 2, textUpdate("new"));
    const waitingClock = listEntries(outer.getArray("entries"))[1].clock;
    expect(await bridge.settle()).toEqual({ waiting: 1, unreadable: 0 });
    const state = (await store.getMeta<BridgeState>(SEALED_META_PREFIX + OUTER))!;
    const applied = Y.decodeStateVector(Uint8Array.from(atob(state.applied), (c) => c.charCodeAt(0)));
    expect([...applied.values()]).toContain(waitingClock);
    expect(inner.getText("t").toString()).toBe("old");

    ring.add(2, k2);
    await bridge.retry();
    expect(await bridge.settle()).toEqual({ waiting: 0, unreadable: 0 });
    expect(inner.getText("t").toString()).toContain("new");
  });

  it.each([
    { what: "101 small entries", count: 101, size: 10 },
    { what: "300000 bytes after the last snapshot", count: 100, size: 3000 },
  ])("compacts $what once into a single snapshot", async ({ count, size }) => {
    const key = await generateWorkspaceKey();
    const { inner, outer, bridge, ring } = setup();
    ring.add(1, key);
    await bridge.ready;
    await foreignEntry(outer, key, 1, textUpdate("base"), "snapshot");
    const other = new Y.Doc();
    const records: Uint8Array[] = [];
    for (let i = 0; i < count - 1; i++) {
      const before = Y.encodeStateVector(other);
      other.getText("t").insert(0, String(i % 10).repeat(size));
      records.push(await sealEntry({ key, epoch: 1, kind: "delta", plaintext: Y.encodeStateAsUpdate(other, before), docKind: "epage", docId: "p1" }));
    }
    let compactions = 0;
    outer.on("update", (_u: Uint8Array, origin: unknown) => {
      if (origin === "sealed-bridge") compactions++;
    });
    const remote = new Y.Doc();
    Y.applyUpdate(remote, Y.encodeStateAsUpdate(outer));
    remote.transact(() => remote.getArray<Uint8Array>("entries").push(records));
    Y.applyUpdate(outer, Y.encodeStateAsUpdate(remote, Y.encodeStateVector(outer)), "remote");
    await until(() => entryKinds(outer).length === 1);
    await bridge.settle();
    expect(entryKinds(outer)).toEqual(["snapshot"]);
    expect(compactions).toBe(1);
    expect(inner.getText("t").length).toBe(4 + (count - 1) * size);
  });

  it("seals a large first catch-up of a new sealed document as one snapshot, with nothing beside it", async () => {
    const ring = new MemoryKeyRing();
    ring.add(1, await generateWorkspaceKey());
    const inner = new Y.Doc();
    inner.getText("t").insert(0, "p".repeat(300000));
    const outer = new Y.Doc();
    const bridge = new SealedBridge({ inner, outer, outerName: OUTER, keys: ring, store: new MemoryStore(), writable: true, forceCatchUp: true });
    await bridge.settle();
    expect(entryKinds(outer)).toEqual(["snapshot"]);
  });

  it("compacts a large delta left before a snapshot that already holds it", async () => {
    const key = await generateWorkspaceKey();
    const outer = new Y.Doc();
    const text = textUpdate("q".repeat(300000));
    await foreignEntry(outer, key, 1, text);
    await foreignEntry(outer, key, 1, text, "snapshot");
    const ring = new MemoryKeyRing();
    ring.add(1, key);
    const inner = new Y.Doc();
    const bridge = new SealedBridge({ inner, outer, outerName: OUTER, keys: ring, store: new MemoryStore(), writable: true });
    await bridge.settle();
    expect(entryKinds(outer)).toEqual(["snapshot"]);
    expect(inner.getText("t").length).toBe(300000);
  });

  it("never deletes an entry it could not decrypt, and applies it once the right key arrives", async () => {
    const right = await generateWorkspaceKey();
    const wrong = await generateWorkspaceKey();
    const { inner, outer, bridge, ring } = setup();
    ring.add(1, wrong);
    await bridge.ready;
    await foreignEntry(outer, right, 1, textUpdate("theirs"));
    for (let i = 0; i < 101; i++) {
      type(inner, "x");
      await bridge.flush();
    }
    const theirs = listEntries(outer.getArray("entries"))[0].id;
    expect(await bridge.settle()).toEqual({ waiting: 0, unreadable: 1 });
    const kinds = entryKinds(outer);
    expect(kinds).toContain("snapshot");
    expect(kinds.length).toBeLessThan(10);
    expect(listEntries(outer.getArray("entries"))[0].id).toBe(theirs);

    ring.add(1, right);
    await bridge.retry();
    expect(await bridge.settle()).toEqual({ waiting: 0, unreadable: 0 });
    expect(inner.getText("t").toString()).toContain("theirs");
  });

  it("two bridges on two copies of a sealed document converge", async () => {
    const key = await generateWorkspaceKey();
    const a = setup();
    const b = setup();
    a.ring.add(1, key);
    b.ring.add(1, key);
    a.outer.on("update", (u: Uint8Array, origin: unknown) => origin !== "link" && Y.applyUpdate(b.outer, u, "link"));
    b.outer.on("update", (u: Uint8Array, origin: unknown) => origin !== "link" && Y.applyUpdate(a.outer, u, "link"));
    await Promise.all([a.bridge.ready, b.bridge.ready]);
    type(a.inner, "from a. ");
    type(b.inner, "from b. ");
    await Promise.all([a.bridge.flush(), b.bridge.flush()]);
    await until(() => a.inner.getText("t").toString() === b.inner.getText("t").toString() && a.inner.getText("t").length === 16);
    // Nothing readable travels in the sealed document.
    expect(new TextDecoder("latin1").decode(Y.encodeStateAsUpdate(a.outer))).not.toContain("from");
  });

  it("restarts from its stored state without applying twice, and seals edits made while it was closed", async () => {
    const key = await generateWorkspaceKey();
    const first = setup();
    first.ring.add(1, key);
    await first.bridge.ready;
    type(first.inner, "kept");
    await first.bridge.close();
    first.inner.transact(() => first.inner.getText("t").insert(0, ">"), LOCAL);

    const again = new SealedBridge({ inner: first.inner, outer: first.outer, outerName: OUTER, keys: first.ring, store: first.store, writable: true });
    await again.ready;
    expect(first.inner.getText("t").toString()).toBe(">kept");
    expect(entryKinds(first.outer)).toEqual(["delta", "delta"]);
  });

  it("writes the files the document mentions into refs", async () => {
    const { inner, outer, bridge, ring } = setup();
    ring.add(1, await generateWorkspaceKey());
    await bridge.ready;
    const h = "a".repeat(64);
    inner.transact(() => inner.getMap("m").set("src", `eblob:${h}`), LOCAL);
    await bridge.flush();
    expect([...outer.getMap("refs").keys()]).toEqual([`blob:${h}`]);
    inner.transact(() => inner.getMap("m").delete("src"), LOCAL);
    bridge.setBlobRefs([]);
    expect(outer.getMap("refs").size).toBe(0);
  });
});
