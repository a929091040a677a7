import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import * as Y from "yjs";
import { createNode, getNode, setEncrypted, trashNode } from "@/content/index-doc";
import { pageDocName, sealedDocName } from "@/content/names";
import { LOCAL } from "@/content/origins";
import { WorkspaceRequestError } from "@/accounts/server";
import { generateWorkspaceKey } from "@/e2ee/keys";
import { sealEntry } from "@/e2ee/entry";
import { decryptTargets, encryptTargets, TEXTS, type RunDeps } from "@/e2ee/encrypt-pages";
import { selectTargets, targetCounts, type Target } from "@/e2ee/encrypt-pages-targets";
import { MemoryKeyRing } from "@/e2ee/sealed-test-kit";
import { sha256Hex } from "@/store/blob-hash";
import {
  createServerWorkspace,
  signUpAccount,
  startClient,
  startNorvaneServer,
  until,
  type NorvaneServer,
  type TestAccount,
  type TestClient,
} from "@/sync/test-server";

describe("target selection", () => {
  const tree = () => {
    const doc = new Y.Doc();
    createNode(doc, { id: "page", title: "Page" });
    createNode(doc, { id: "sub", title: "Sub", parentId: "page" });
    createNode(doc, { id: "gone", title: "Gone", parentId: "page" });
    trashNode(doc, "gone");
    createNode(doc, { id: "db", kind: "database", title: "Db", parentId: "page" });
    for (let i = 0; i < 30; i++) createNode(doc, { id: `r${i}`, title: `Row ${i}`, parentId: "db" });
    createNode(doc, { id: "deep", title: "Deep", parentId: "r0" });
    return doc;
  };
  const ids = (t: Target[]) => t.map((x) => x.id);

  it.each([
    { what: "a database takes its 30 rows even without sub-pages", id: "db", children: false, count: 32, first: { id: "db", kind: "db" } },
    { what: "a page alone", id: "page", children: false, count: 1, first: { id: "page", kind: "page" } },
    { what: "a page with everything below, trash left out", id: "page", children: true, count: 34, first: { id: "page", kind: "page" } },
  ])("$what", ({ id, children, count, first }) => {
    const targets = selectTargets(tree(), id, "encrypt", children);
    expect(targets).toHaveLength(count);
    expect(targets[0]).toEqual(first);
    expect(ids(targets)).not.toContain("gone");
  });

  it("decrypting takes only encrypted nodes, and counts rows apart from sub-pages", () => {
    const doc = tree();
    setEncrypted(doc, ["page", "db", "r1", "r2"], true);
    expect(ids(selectTargets(doc, "page", "decrypt", true))).toEqual(["page", "db", "r1", "r2"]);
    expect(targetCounts(doc, "db", "decrypt")).toEqual({ rows: 2, subPages: 0 });
    expect(targetCounts(doc, "page", "encrypt")).toEqual({ rows: 28, subPages: 2 });
  });
});

let server: NorvaneServer;
let owner: TestAccount;
const clients: TestClient[] = [];
beforeAll(async () => {
  server = await startNorvaneServer();
  owner = await signUpAccount(server, "runs@example.com");
});
afterEach(() => {
  for (const c of clients.splice(0)) c.destroy();
});
afterAll(() => server.close());

async function setup(ws: string, ring = new MemoryKeyRing()) {
  if (!server.workspaces.has(ws)) await createServerWorkspace(server, owner, ws);
  const c = startClient(server, owner, ws, { keyRing: ring });
  clients.push(c);
  const blobs = new Map<string, Blob>();
  const requests: string[] = [];
  const index = await c.docs.openIndex();
  const deps: RunDeps = {
    workspaceId: ws,
    indexDoc: index.doc,
    docs: c.docs,
    store: {
      getMeta: (k) => c.store.getMeta(k),
      setMeta: (k, v) => c.store.setMeta(k, v),
      deleteDoc: async (name) => void c.store.docs.delete(name),
      async putBlob(file) {
        const hash = await sha256Hex(new Uint8Array(await file.arrayBuffer()));
        blobs.set(hash, file);
        return { hash };
      },
    },
    engine: c.engine,
    keys: ring,
    ensureEpoch: async () => {
      const current = await ring.current();
      if (!current) throw new Error("Unlock encrypted pages first.");
      return current;
    },
    loadBlob: async (hash) => blobs.get(hash) ?? null,
    uploadBlob: () => {},
    async request(path, body) {
      requests.push(path.split("/e2ee/")[1]);
      const res = await server.call("POST", path, { token: owner.token, body });
      if (res.status >= 300) throw new WorkspaceRequestError(res.json.error.message, res.status, res.json.error.code);
      return res.json;
    },
  };
  return { c, deps, ring, index: index.doc, blobs, requests };
}

describe("encrypting and decrypting through the server", () => {
  it("encrypts a page and its sub-page with a file, then decrypts them again", { timeout: 60000 }, async () => {
    const { c, deps, ring, index, blobs } = await setup("w1");
    ring.add(1, await generateWorkspaceKey());
    createNode(index, { id: "p1", title: "Plans" });
    createNode(index, { id: "p2", title: "Inner", parentId: "p1" });
    const gif = new Blob([new Uint8Array([0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 1, 2, 3])]);
    const { hash } = await deps.store.putBlob(gif);
    const h1 = await c.docs.open(pageDocName("w1", "p1"));
    const h2 = await c.docs.open(pageDocName("w1", "p2"));
    h1.doc.transact(() => {
      h1.doc.getText("t").insert(0, "walrus");
      h1.doc.getMap("m").set("src", `blob:${hash}`);
    }, LOCAL);
    h2.doc.transact(() => h2.doc.getText("t").insert(0, "ocelot"), LOCAL);
    expect(await c.engine.whenSent(pageDocName("w1", "p1"), 10000)).toBe(true);
    expect(await c.engine.whenSent(pageDocName("w1", "p2"), 10000)).toBe(true);

    const progress: number[] = [];
    const result = await encryptTargets({ ...deps, onProgress: (d, t) => progress.push(d / t) }, selectTargets(index, "p1", "encrypt", true));
    expect(result).toEqual({ total: 2, done: 2 });
    expect(progress.at(-1)).toBe(1);
    expect(getNode(index, "p1")?.encrypted && getNode(index, "p2")?.encrypted).toBe(true);
    expect(server.docState(pageDocName("w1", "p1"))).toBeNull();
    await until(() => h1.doc.getMap("m").get("src") !== `blob:${hash}`, "the sealed file reference");
    const sealedRef = String(h1.doc.getMap("m").get("src"));
    expect(sealedRef).toMatch(/^eblob:[0-9a-f]{64}$/);
    expect(blobs.get(sealedRef.slice(6))?.type).toBe("application/vnd.norvane.sealed");

    const back = await decryptTargets(deps, selectTargets(index, "p1", "decrypt", true));
    expect(back).toEqual({ total: 2, done: 2 });
    expect(getNode(index, "p1")?.encrypted).toBeUndefined();
    expect(h1.doc.getMap("m").get("src")).toBe(`blob:${hash}`);
    const plain = server.docState(pageDocName("w1", "p1"));
    expect(plain && new TextDecoder("latin1").decode(plain)).toContain("walrus");
    expect(c.store.docs.has(sealedDocName(pageDocName("w1", "p1")))).toBe(false);
    h1.release();
    h2.release();
  });

  it("stops before any request: more than 10,000 pages, no key, an entry waiting for a newer key", async () => {
    const { c, deps, ring, index, requests } = await setup("w2");
    const many = Array.from({ length: 10001 }, (_, i) => ({ id: `p${i}`, kind: "page" as const }));
    expect(await encryptTargets(deps, many)).toEqual({ total: 10001, done: 0, error: TEXTS.tooManyEncrypt });
    expect(await decryptTargets(deps, many)).toEqual({ total: 10001, done: 0, error: TEXTS.tooManyDecrypt });
    expect((await decryptTargets(deps, [{ id: "x", kind: "page" }])).error).toBe(TEXTS.noKey);
    expect((await encryptTargets(deps, [{ id: "x", kind: "page" }])).error).toBe("Unlock encrypted pages first.");

    ring.add(1, await generateWorkspaceKey());
    createNode(index, { id: "s1", title: "Sealed" });
    setEncrypted(index, ["s1"], true);
    const name = pageDocName("w2", "s1");
    const outer = await c.docs.open(sealedDocName(name));
    const newer = await sealEntry({ key: await generateWorkspaceKey(), epoch: 2, kind: "delta", plaintext: Y.encodeStateAsUpdate(new Y.Doc()), docKind: "epage", docId: "s1" });
    outer.doc.getArray<Uint8Array>("entries").push([newer]);
    expect(await decryptTargets(deps, [{ id: "s1", kind: "page" }])).toEqual({ total: 1, done: 0, error: TEXTS.waiting });
    expect(requests).toEqual([]);
    outer.release();
  });

  it("a batch with a page the server no longer sees as sealed goes one by one, and that page is simply plain", async () => {
    const { deps, ring, index, requests } = await setup("w3");
    ring.add(1, await generateWorkspaceKey());
    createNode(index, { id: "a", title: "A" });
    createNode(index, { id: "b", title: "B" });
    expect(await encryptTargets(deps, [{ id: "a", kind: "page" }])).toEqual({ total: 1, done: 1 });
    // Marked here only: the server never sealed it.
    setEncrypted(index, ["b"], true);
    requests.length = 0;
    const result = await decryptTargets(deps, [
      { id: "a", kind: "page" },
      { id: "b", kind: "page" },
    ]);
    expect(result).toEqual({ total: 2, done: 2 });
    expect(requests).toEqual(["unseal/start", "unseal/start", "unseal/start", "unseal/finish"]);
    expect(getNode(index, "b")?.encrypted).toBeUndefined();
  });
});
