// The upload queue and the server's file routes, against the local server.
import { createHash } from "node:crypto";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import * as Y from "yjs";
import { WorkspaceRequestError } from "@/accounts/server";
import { pageDocName } from "@/content/names";
import { blobExistsOnServer, downloadBlobFromServer, uploadBlobToServer, type Fetcher } from "@/store/blob-server";
import { HASH_MISMATCH, syncedBlobSource } from "@/store/blob-view";
import { channelBus, MemoryStore } from "@/sync/test-fakes";
import { createServerWorkspace, signUpAccount, startClient, startNorvaneServer, until, type NorvaneServer, type TestAccount } from "@/sync/test-server";
import { attemptsKey, BlobUploadQueue, inflightKey, pendingKey } from "@/sync/uploads/blob-upload-queue";
import { queueReferencedFiles } from "@/sync/uploads/queue-referenced";
import { openNodeSqlite } from "@/store/node-sqlite";
import { migrate } from "@/store/schema";
import { createStoreApi } from "@/store/store-api";
import { createWorkerStore } from "@/store/worker-store";

let server: NorvaneServer;
let owner: TestAccount;
let editor: TestAccount;
const cleanups: (() => void)[] = [];

beforeAll(async () => {
  server = await startNorvaneServer();
  owner = await signUpAccount(server, "owner@example.com");
  editor = await signUpAccount(server, "editor@example.com");
});
afterEach(() => {
  for (const c of cleanups.splice(0)) c();
  server.controls.set({ maxFileBytes: undefined });
});
afterAll(() => server.close());

const sha = (bytes: Uint8Array) => createHash("sha256").update(bytes).digest("hex");
const png = (n: number) => new Uint8Array([0x89, 0x50, 0x4e, 0x47, n & 255, (n >> 8) & 255]);

/** `serverFetch` as one account, for this server. */
function fetcherFor(account: TestAccount): Fetcher {
  return async (path, init = {}) => {
    const headers = new Headers(init.headers);
    headers.set("authorization", `Bearer ${account.token}`);
    let res: Response;
    try {
      res = await fetch(server.origin + path, { ...init, headers });
    } catch (e) {
      throw new WorkspaceRequestError(String(e), 0);
    }
    if (res.ok) return res;
    const body = (await res.json().catch(() => null)) as { error?: { code?: string } } | null;
    throw new WorkspaceRequestError("failed", res.status, body?.error?.code);
  };
}

class FileStore extends MemoryStore {
  blobs = new Map<string, Blob>();
  async getBlob(hash: string): Promise<Blob | null> {
    return this.blobs.get(hash) ?? null;
  }
  async putBlob(file: Blob): Promise<{ hash: string }> {
    const hash = sha(new Uint8Array(await file.arrayBuffer()));
    this.blobs.set(hash, file);
    return { hash };
  }
  add(bytes: Uint8Array, type = "image/png"): string {
    const hash = sha(bytes);
    this.blobs.set(hash, new Blob([bytes as Uint8Array<ArrayBuffer>], { type }));
    return hash;
  }
}

function queueFor(store: FileStore, ws: string, account: TestAccount, extra: Partial<ConstructorParameters<typeof BlobUploadQueue>[0]> = {}) {
  const fetcher = fetcherFor(account);
  const queue = new BlobUploadQueue({
    store,
    workspaceId: ws,
    storeId: "s1",
    upload: (hash, file) => uploadBlobToServer(ws, hash, file, fetcher),
    exists: (hash) => blobExistsOnServer(ws, hash, fetcher),
    isOwner: () => true,
    rescanMs: 60000,
    openChannel: () => null,
    ...extra,
  });
  cleanups.push(() => queue.destroy());
  return queue;
}

describe("the server's blob routes", () => {
  it("checks the hash, the member and the limit it states", async () => {
    await createServerWorkspace(server, owner, "b1");
    const f = fetcherFor(owner);
    const bytes = png(1);
    const hash = sha(bytes);
    const file = new Blob([bytes], { type: "image/png" });
    expect(await blobExistsOnServer("b1", hash, f)).toBe(false);
    expect(await downloadBlobFromServer("b1", hash, f)).toBeNull();

    // Bytes that are not the path's hash, a non-member, and a type the server without limits refuses.
    const refused = async (p: Promise<unknown>) => p.then(() => null, (e: { status: number; code?: string }) => [e.status, e.code]);
    expect(await refused(uploadBlobToServer("b1", sha(png(2)), file, f))).toEqual([400, "HASH_MISMATCH"]);
    expect(await refused(uploadBlobToServer("b1", hash, file, fetcherFor(editor)))).toEqual([403, "FORBIDDEN"]);
    const pdf = new Blob([bytes], { type: "application/pdf" });
    expect(await refused(uploadBlobToServer("b1", hash, pdf, f))).toEqual([415, "IMAGES_ONLY"]);

    await uploadBlobToServer("b1", hash, file, f);
    expect(await blobExistsOnServer("b1", hash, f)).toBe(true);
    const got = await downloadBlobFromServer("b1", hash, f);
    expect(new Uint8Array(await got!.arrayBuffer())).toEqual(bytes);

    server.controls.set({ maxFileBytes: 1000 });
    expect((await server.call("GET", "/api/v1/server")).json.limits).toEqual({ maxFileBytes: 1000 });
    const big = new Uint8Array(1001);
    expect(await refused(uploadBlobToServer("b1", sha(big), new Blob([big]), f))).toEqual([413, "FILE_TOO_LARGE"]);
    const exact = new Uint8Array(1000);
    await uploadBlobToServer("b1", sha(exact), new Blob([exact], { type: "application/pdf" }), f);
    expect(server.blobs.has("b1", sha(exact))).toBe(true);
  });

  it("lists files with their use, and deletes by the rules", async () => {
    await createServerWorkspace(server, owner, "b2");
    server.controls.setRole("b2", editor.id, "editor");
    const f = fetcherFor(owner);
    const used = png(3);
    const unused = png(4);
    for (const b of [used, unused]) await uploadBlobToServer("b2", sha(b), new Blob([b], { type: "image/png" }), f);

    // A page refers to one of them.
    const c = startClient(server, owner, "b2");
    cleanups.push(() => c.destroy());
    const name = pageDocName("b2", "p1");
    const h = await c.docs.open(name);
    h.doc.getText("t").insert(0, `![](blob:${sha(used)})`);
    expect(await c.engine.settle(10000)).toBe(true);

    const list = await server.call("GET", "/api/v1/workspaces/b2/files", { token: owner.token });
    expect(list.json.totals).toEqual({ count: 2, bytes: 12, unused: 1, unusedBytes: 6 });
    const byHash = Object.fromEntries(list.json.files.map((x: { hash: string }) => [x.hash, x]));
    expect(byHash[sha(used)].unreferencedAt).toBeNull();
    expect(byHash[sha(unused)].deleteAfter).toEqual(expect.any(String));

    const del = (hash: string, token = owner.token) => server.call("POST", `/api/v1/workspaces/b2/files/${hash}/delete`, { token });
    const codes = async (hash: string, token?: string) => {
      const r = await del(hash, token);
      return [r.status, r.json?.error?.code ?? r.json];
    };
    expect(await codes(sha(unused), editor.token)).toEqual([403, "FORBIDDEN"]);
    expect(await codes(sha(used))).toEqual([409, "STILL_USED"]);
    server.blobs.scanFails(true);
    expect(await codes(sha(unused))).toEqual([503, "SCAN_FAILED"]);
    server.blobs.scanFails(false);
    expect(await codes(sha(unused))).toEqual([200, { size: 6 }]);
    expect(await codes(sha(unused))).toEqual([404, "NOT_FOUND"]);
  });

  it("a downloaded file with the wrong bytes is never stored", async () => {
    await createServerWorkspace(server, owner, "b3");
    const bytes = png(5);
    const hash = sha(bytes);
    server.blobs.put("b3", hash, png(6), "image/png");
    const store = new FileStore();
    const f = fetcherFor(owner);
    const source = syncedBlobSource(store, "b3", (ws, h) => downloadBlobFromServer(ws, h, f));
    await expect(source.load(hash)).rejects.toThrow(HASH_MISMATCH);
    expect(store.blobs.size).toBe(0);
    server.blobs.put("b3", hash, bytes, "image/png");
    expect((await source.load(hash))?.type).toBe("image/png");
    expect(store.blobs.has(hash)).toBe(true);
  });
});

describe("BlobUploadQueue", () => {
  it("uploads what is queued, drops what the server has without sending it, and survives a reload", async () => {
    await createServerWorkspace(server, owner, "q1");
    const store = new FileStore();
    const a = store.add(png(10));
    const b = store.add(png(11));
    server.blobs.put("q1", b, png(11));
    // A reload left `a` marked in flight.
    store.meta.set(pendingKey("q1"), [a, b]);
    store.meta.set(inflightKey("q1"), [a]);
    const puts = server.blobs.puts;
    const queue = queueFor(store, "q1", owner);
    await queue.drained();
    await queue.idle();
    expect(server.blobs.has("q1", a)).toBe(true);
    expect(server.blobs.puts - puts).toBe(1);
    expect(store.meta.get(inflightKey("q1"))).toEqual([]);
    expect(queue.uploadState(a)).toEqual({ kind: "none" });
  });

  it("changes asked for while a step runs go together, and none is lost", async () => {
    await createServerWorkspace(server, owner, "q5");
    const store = new FileStore();
    const hashes = Array.from({ length: 24 }, (_, i) => store.add(png(100 + i)));
    let writes = 0;
    const setMeta = store.setMeta.bind(store);
    // A store as slow as the real one under load, so that steps come while others run.
    store.setMeta = async (key: string, value: unknown) => {
      writes++;
      await new Promise((r) => setTimeout(r, 5));
      return setMeta(key, value);
    };
    const queue = queueFor(store, "q5", owner);
    // Files queued one by one while the first ones upload.
    await Promise.all(hashes.map((h) => queue.enqueue(h)));
    await queue.drained();
    await queue.idle();
    expect(hashes.filter((h) => !server.blobs.has("q5", h))).toEqual([]);
    expect(store.meta.get(pendingKey("q5"))).toEqual([]);
    // A file's mark and its removal may share one step, and then the list is never written: none stored is none in flight.
    expect(store.meta.get(inflightKey("q5")) ?? []).toEqual([]);
    expect(hashes.every((h) => queue.uploadState(h).kind === "none")).toBe(true);
    // One step per file would write the queue and the in-flight list twice for each.
    expect(writes).toBeLessThan(hashes.length * 3);
  });

  it("a 413 is refused and not sent again until retried", async () => {
    await createServerWorkspace(server, owner, "q2");
    server.controls.set({ maxFileBytes: 4 });
    const store = new FileStore();
    const hash = store.add(png(12));
    const queue = queueFor(store, "q2", owner);
    await queue.enqueue(hash);
    await until(() => queue.uploadState(hash).kind === "failed", "refusal");
    expect(queue.uploadState(hash)).toEqual({ kind: "failed", status: 413, code: "FILE_TOO_LARGE" });
    expect(queue.failed.get()).toEqual([expect.objectContaining({ hash, status: 413, mime: "image/png", size: 6 })]);
    expect(queue.counts.get()).toEqual({ queued: 0, uploading: 0, retrying: 0, failed: 1 });

    server.controls.set({ maxFileBytes: 100 });
    await queue.retry(hash);
    await queue.drained();
    await queue.idle();
    expect(server.blobs.has("q2", hash)).toBe(true);
    expect(queue.failed.get()).toEqual([]);
  });

  it("a 403 pauses the queues of every tab on the store until resumed", async () => {
    await createServerWorkspace(server, owner, "q3");
    const store = new FileStore();
    const hash = store.add(png(13));
    const bus = channelBus();
    const open = (name: string) => {
      const ch = bus.open(name);
      const listeners = new Set<(e: { data: unknown }) => void>();
      ch.onmessage = (e) => listeners.forEach((l) => l(e));
      return {
        postMessage: (m: unknown) => ch.postMessage(m),
        addEventListener: (_t: "message", l: (e: { data: unknown }) => void) => void listeners.add(l),
        removeEventListener: (_t: "message", l: (e: { data: unknown }) => void) => void listeners.delete(l),
        close: () => ch.close(),
      };
    };
    server.blobs.fail(403, "FORBIDDEN");
    const leader = queueFor(store, "q3", owner, { openChannel: open });
    const follower = queueFor(store, "q3", owner, { openChannel: open, isOwner: () => false });
    await leader.enqueue(hash);
    await until(() => follower.paused.get() !== null, "the pause in the other tab");
    expect(leader.paused.get()).toEqual({ status: 403, code: "FORBIDDEN" });
    expect(follower.uploadState(hash)).toEqual({ kind: "paused", status: 403, code: "FORBIDDEN" });
    await leader.idle();
    expect(server.blobs.has("q3", hash)).toBe(false);

    // "Try again" in the other tab resumes the leader's queue.
    follower.resume();
    await leader.drained();
    await until(() => follower.paused.get() === null && follower.uploadState(hash).kind === "none", "resumed everywhere");
    expect(server.blobs.has("q3", hash)).toBe(true);
  });

  it("server errors wait and count; an unreachable server counts nothing and stops the pass", async () => {
    await createServerWorkspace(server, owner, "q4");
    const store = new FileStore();
    const hashes = [store.add(png(14)), store.add(png(15)), store.add(png(16))];
    let now = 1000;
    server.blobs.fail(500, "INTERNAL");
    const queue = queueFor(store, "q4", owner, { now: () => now, random: () => 0.5, concurrency: 1 });
    await queue.enqueue(hashes[0]);
    await until(() => queue.uploadState(hashes[0]).kind === "retrying", "retrying");
    expect(queue.uploadState(hashes[0])).toEqual({ kind: "retrying", attempts: 1, nextAt: 11000, status: 500, code: "INTERNAL" });

    let calls = 0;
    const offline = queueFor(store, "q4", owner, {
      upload: async () => {
        calls++;
        throw new WorkspaceRequestError("no route", 0);
      },
      exists: async () => false,
      now: () => now,
    });
    await queue.idle();
    queue.destroy();
    now = 20000;
    await offline.enqueueAll(hashes.slice(1));
    await offline.idle();
    // Both workers stop at the first offline answer, and nothing counts as an attempt.
    expect(calls).toBeLessThanOrEqual(2);
    const records = store.meta.get(attemptsKey("q4")) as Record<string, { attempts: number; status: number }>;
    const offlineOnes = hashes.filter((h) => offline.uploadState(h).kind === "offline");
    expect(offlineOnes.length).toBeGreaterThanOrEqual(1);
    for (const h of offlineOnes) expect(records[h]).toEqual({ attempts: h === hashes[0] ? 1 : 0, nextAt: 0, status: 0 });
  });

  it("queues every file the workspace's documents refer to, in the real store's meta entries", async () => {
    const conn = openNodeSqlite();
    migrate(conn);
    const worker = createWorkerStore(conn);
    const store = createStoreApi(async (op, args) => (worker.operation(op) as (...a: unknown[]) => unknown)(...args));
    const a = "a".repeat(64);
    const b = "b".repeat(64);
    const doc = (text: string) => {
      const d = new Y.Doc();
      d.getText("t").insert(0, text);
      return [Y.encodeStateAsUpdate(d)];
    };
    await store.appendUpdates("ws:r1:page:p1", doc(`x blob:${a} y eblob:${b} blob:${a} blob:${"c".repeat(63)}`));
    await store.appendUpdates("ws:r1:page:p2", doc(`blob:${a}`));
    await store.appendUpdates("ws:other:page:p1", doc(`blob:${"d".repeat(64)}`));
    await store.setMeta(pendingKey("r1"), [b]);
    expect(await queueReferencedFiles(store, "r1", "s1")).toBe(2);
    expect(await store.getMeta(pendingKey("r1"))).toEqual([b, a]);
  });

  it("reads the next files from the real store together, and one it did not bring on its own", async () => {
    await createServerWorkspace(server, owner, "q7");
    const conn = openNodeSqlite();
    migrate(conn);
    const worker = createWorkerStore(conn);
    const files = Array.from({ length: 12 }, (_, i) => png(40 + i));
    const ops: string[] = [];
    const store = createStoreApi(async (op, args) => {
      ops.push(op);
      const result = await (worker.operation(op) as (...a: unknown[]) => unknown)(...args);
      // As for a file too large to be read with others.
      return op === "getBlobMany" ? (result as { hash: string }[]).filter((f) => f.hash !== sha(files[5])) : result;
    });
    for (const f of files) await store.call("putBlob", sha(f), "image/png", f);
    const queue = queueFor(store as unknown as FileStore, "q7", owner);
    await queue.enqueueAll(files.map(sha));
    await queue.drained();
    await queue.idle();
    for (const f of files) expect(server.blobs.get("q7", sha(f))).toEqual(Buffer.from(f));
    expect(ops.filter((op) => op === "getBlob").length).toBe(1);
    expect(ops.filter((op) => op === "getBlobMany").length).toBeLessThanOrEqual(2);
  });

  it("tells the real store's blob collector which files reached the server", async () => {
    await createServerWorkspace(server, owner, "q6");
    const conn = openNodeSqlite();
    migrate(conn);
    const worker = createWorkerStore(conn);
    const store = createStoreApi(async (op, args) => (worker.operation(op) as (...a: unknown[]) => unknown)(...args));
    const sent = png(30);
    const had = png(31);
    for (const b of [sent, had]) await store.call("putBlob", sha(b), "image/png", b);
    server.blobs.put("q6", sha(had), had);
    const queue = queueFor(store as unknown as FileStore, "q6", owner);
    await queue.enqueueAll([sha(sent), sha(had)]);
    await queue.drained();
    await queue.idle();
    let noted: object = {};
    const read = () => void store.getMeta("blob.gc.onServer").then((v) => (noted = (v ?? {}) as object));
    await until(() => (read(), Object.keys(noted).length === 2), "the collector's note");
    expect(Object.keys(noted).sort()).toEqual([sha(sent), sha(had)].sort());
  });
});
