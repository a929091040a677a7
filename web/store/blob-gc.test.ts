import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { hexOf, sha256Fallback } from "@/store/blob-hash";
import { openNodeSqlite } from "@/store/node-sqlite";
import { migrate } from "@/store/schema";
import { createStoreApi } from "@/store/store-api";
import { createWorkerStore } from "@/store/worker-store";
import { MANY_BYTES, MANY_FILE_BYTES } from "@/store/blobs";
import { ON_SERVER_GRACE_MS, UNREFERENCED_GRACE_MS, type BlobStats, type ScanResult, type SweepResult } from "@/store/blob-gc";

const DAY = 86400000;
// Stored files must match their hash, so each letter names fixed bytes.
const SIZES: Record<string, number> = { a: 10, b: 5, c: 5, e: 5, d: 3 };
const content = (c: string) => new Uint8Array(SIZES[c] ?? 1).fill(c.charCodeAt(0));
const hash = (c: string) => hexOf(sha256Fallback(content(c)));

function setup(options: { pause?: () => Promise<void> } = {}) {
  const conn = openNodeSqlite();
  migrate(conn);
  const clock = { t: 1_700_000_000_000 };
  const ws = createWorkerStore(conn, {
    now: () => clock.t,
    // Every document takes a whole time slice, so the scan pauses after each.
    collector: { clock: () => (clock.t += 20), pause: options.pause ?? (() => Promise.resolve()) },
  });
  const store = createStoreApi(async (op, args) => (ws.operation(op) as (...a: unknown[]) => unknown)(...args));
  const scan = () => store.blobGcScan() as Promise<ScanResult>;
  const sweep = (confirmed: string[] = [], freeNow = false) => store.blobGcSweep({ confirmed, freeNow }) as Promise<SweepResult>;
  const stats = () => store.blobStats() as Promise<BlobStats>;
  const put = (c: string) => store.call("putBlob", hash(c), "image/png", content(c));
  const stored = async (c: string) => store.hasBlob(hash(c));
  return { conn, clock, store, scan, sweep, stats, put, stored };
}

/** A document whose text holds the references; `edit` changes it later. */
function textDoc(...refs: string[]) {
  const doc = new Y.Doc();
  const text = doc.getText("t");
  text.insert(0, refs.join("\n"));
  return { doc, text, update: Y.encodeStateAsUpdate(doc) };
}

describe("blob collector", () => {
  it("marks a file only a deleted paragraph refers to and deletes it after 30 days", async () => {
    const { clock, store, scan, sweep, stats, put, stored } = setup();
    await put("a");
    const { doc, text, update } = textDoc(`blob:${hash("a")}`);
    await store.appendUpdates("ws:w1:page:p", [update]);
    expect(await scan()).toEqual({ status: "ok", toCheck: [] });
    expect(await store.getMeta("blob.gc.seen")).toEqual({ [hash("a")]: ["w1"] });

    const before = Y.encodeStateVector(doc);
    text.delete(0, text.length);
    await store.appendUpdates("ws:w1:page:p", [Y.encodeStateAsUpdate(doc, before)]);
    const marked = clock.t;
    expect(await scan()).toMatchObject({ status: "ok", toCheck: [{ hash: hash("a"), ws: ["w1"] }] });
    expect(await stats()).toMatchObject({ count: 1, bytes: 10, unused: 1, unusedBytes: 10 });

    clock.t = marked + UNREFERENCED_GRACE_MS - DAY;
    await scan();
    expect(await sweep()).toEqual({ status: "ok", deleted: 0, freedBytes: 0 });
    clock.t = marked + UNREFERENCED_GRACE_MS + DAY;
    await scan();
    expect(await sweep()).toEqual({ status: "ok", deleted: 1, freedBytes: 10 });
    expect(await stored("a")).toBe(false);
    expect(await stats()).toEqual({ count: 0, bytes: 0, unused: 0, unusedBytes: 0, nextDeleteAt: null });
  });

  it("deletes a server-confirmed file after 7 days, or at once when freeing space", async () => {
    const { clock, scan, sweep, stats, put, stored } = setup();
    for (const c of ["e", "b", "c"]) await put(c);
    const start = clock.t;
    await scan();
    expect(await sweep([hash("e"), hash("b")])).toMatchObject({ deleted: 0 });
    const s = await stats();
    expect(s.unused).toBe(3);
    expect(s.nextDeleteAt).toBeGreaterThanOrEqual(start + ON_SERVER_GRACE_MS);
    expect(s.nextDeleteAt).toBeLessThan(start + ON_SERVER_GRACE_MS + DAY);

    // A confirmed mark keeps its server time; the next scan asks only about the others.
    const again = await scan();
    expect(again.status === "ok" && again.toCheck.map((c) => c.hash)).toEqual([hash("c")]);
    clock.t = start + ON_SERVER_GRACE_MS + DAY;
    await scan();
    expect(await sweep()).toEqual({ status: "ok", deleted: 2, freedBytes: 10 });
    expect(await stored("c")).toBe(true);

    await put("d");
    await scan();
    expect(await sweep([hash("d")], true)).toEqual({ status: "ok", deleted: 1, freedBytes: 3 });
    expect(await stored("c")).toBe(true);
  });

  it("a file the upload queue saw reach the server needs no server check and goes when freeing space", async () => {
    const { store, scan, sweep, put, stored } = setup();
    for (const c of ["a", "b", "e"]) await put(c);
    const { doc, text, update } = textDoc(`blob:${hash("a")}`, `blob:${hash("b")}`);
    await store.appendUpdates("ws:w1:page:p", [update]);
    // "a" was uploaded while in use; "e" is already unused and marked when it is uploaded.
    expect(await scan()).toMatchObject({ toCheck: [{ hash: hash("e") }] });
    await store.call("blobGcOnServer", [hash("a"), hash("e"), "not a hash"]);

    const before = Y.encodeStateVector(doc);
    text.delete(0, text.length);
    await store.appendUpdates("ws:w1:page:p", [Y.encodeStateAsUpdate(doc, before)]);
    // Only "b" is left to ask the server about.
    expect(await scan()).toMatchObject({ status: "ok", toCheck: [{ hash: hash("b"), ws: ["w1"] }] });
    expect(await sweep([], true)).toEqual({ status: "ok", deleted: 2, freedBytes: 15 });
    expect([await stored("a"), await stored("b"), await stored("e")]).toEqual([false, true, false]);
    // The notes of deleted files are gone with them.
    expect(Object.keys((await store.getMeta("blob.gc.onServer")) as object)).toEqual([]);
  });

  it("finds references in every kind of workspace document, sealed ones too, and skips other documents", async () => {
    const { clock, scan, sweep, store, put, stored } = setup();
    const names = ["ws:w1:index", "ws:w1:user:u1", "ws:w1:page:p", "ws:w2:db:d", "ws:w2:canvas:c", "ws:w2:sealed:p"];
    const letters = ["a", "b", "c", "d", "e", "f"];
    for (const c of [...letters, "0"]) await put(c);
    for (const [i, name] of names.entries()) {
      const prefix = i === 5 ? "eblob:" : "blob:";
      await store.appendUpdates(name, [textDoc(`${prefix}${hash(letters[i])}`).update]);
    }
    await store.appendUpdates("device:settings", [textDoc(`blob:${hash("0")}`).update]);
    const start = clock.t;
    const result = await scan();
    expect(result).toEqual({ status: "ok", toCheck: [{ hash: hash("0"), ws: [] }] });
    clock.t = start + UNREFERENCED_GRACE_MS;
    await scan();
    clock.t = start + 2 * UNREFERENCED_GRACE_MS;
    await scan();
    expect(await sweep()).toMatchObject({ deleted: 1 });
    for (const c of letters) expect(await stored(c)).toBe(true);
    expect(await stored("0")).toBe(false);
  });

  it("answers stale without a fresh scan in this worker", async () => {
    const { clock, scan, sweep, put, stored } = setup();
    await put("a");
    expect(await sweep([hash("a")], true)).toEqual({ status: "stale" });
    await scan();
    clock.t += 600000;
    expect(await sweep([hash("a")], true)).toEqual({ status: "stale" });
    expect(await stored("a")).toBe(true);
  });

  it("fails a scan that cannot read a document and changes nothing", async () => {
    const { clock, conn, scan, sweep, store, put, stored } = setup();
    await put("a");
    await store.appendUpdates("ws:w1:page:p", [Uint8Array.of(1, 2, 3, 250, 250)]);
    clock.t += UNREFERENCED_GRACE_MS * 2;
    expect(await scan()).toEqual({ status: "failed" });
    expect(await store.getMeta("blob.gc.marks")).toBeUndefined();
    expect(await sweep([], true)).toEqual({ status: "stale" });
    expect(await stored("a")).toBe(true);
    expect(conn.rows("SELECT count(*) FROM meta WHERE key LIKE 'blob.gc.%'")[0][0]).toBe(0);
  });

  it("keeps files waiting for upload or refused by the server", async () => {
    const { clock, scan, sweep, store, put, stored } = setup();
    for (const c of ["a", "b", "c"]) await put(c);
    await store.setMeta("blob.pending:w1", [hash("a")]);
    await store.setMeta("blob.failed:w2", { [hash("b")]: { status: 413, at: 1 } });
    const start = clock.t;
    await scan();
    clock.t = start + UNREFERENCED_GRACE_MS + DAY;
    await scan();
    expect(await sweep()).toMatchObject({ deleted: 1 });
    expect([await stored("a"), await stored("b"), await stored("c")]).toEqual([true, true, false]);
  });

  it("keeps a file its document refers to again between scan and sweep", async () => {
    const { clock, scan, sweep, store, put, stored } = setup();
    await put("a");
    const start = clock.t;
    await scan();
    clock.t = start + UNREFERENCED_GRACE_MS + DAY;
    await scan();
    await store.appendUpdates("ws:w1:page:p", [textDoc(`blob:${hash("a")}`).update]);
    expect(await sweep()).toMatchObject({ status: "ok", deleted: 0 });
    expect(await stored("a")).toBe(true);
    expect(await store.getMeta("blob.gc.marks")).toEqual({});
  });

  it("keeps a file stored and referenced while a scan runs", async () => {
    let hold = false;
    let release!: () => void;
    let paused!: () => void;
    const pausedOnce = new Promise<void>((r) => (paused = r));
    const { clock, scan, sweep, store, put, stored } = setup({
      pause: () =>
        hold
          ? new Promise<void>((resolve) => {
              hold = false;
              release = resolve;
              paused();
            })
          : Promise.resolve(),
    });
    await put("1");
    const start = clock.t;
    await store.appendUpdates("ws:w1:page:p", [textDoc("nothing").update]);
    await store.appendUpdates("ws:w1:page:q", [textDoc("nothing").update]);
    await scan();
    clock.t = start + UNREFERENCED_GRACE_MS + DAY;
    hold = true;
    const running = scan();
    const joined = scan();
    await pausedOnce;
    // Stored and referenced while the scan waits: even confirmed and freeing space, it stays.
    await put("2");
    await store.appendUpdates("ws:w1:page:p", [textDoc(`blob:${hash("2")}`).update]);
    release();
    expect(await joined).toEqual(await running);
    expect(await sweep([hash("2"), hash("1")], true)).toMatchObject({ status: "ok", deleted: 1 });
    expect(await stored("2")).toBe(true);
    expect(await stored("1")).toBe(false);
  });

  it("storing a marked file again clears its mark", async () => {
    const { scan, put, stats } = setup();
    await put("a");
    await scan();
    expect((await stats()).unused).toBe(1);
    await put("a");
    expect((await stats()).unused).toBe(0);
  });
});

describe("files read together", () => {
  type Found = { hash: string; mime: string; data: Uint8Array }[];
  it("are the stored small ones in a few queries, the rest left to be read on their own", async () => {
    const { conn, store, put } = setup();
    let queries = 0;
    const rows = conn.rows.bind(conn);
    conn.rows = (sql, params) => (/FROM blob WHERE hash/.test(sql) && queries++, rows(sql, params));
    for (const c of ["a", "b", "c"]) await put(c);
    const big = new Uint8Array(MANY_FILE_BYTES + 1).fill(7);
    const bigHash = hexOf(sha256Fallback(big));
    await store.call("putBlob", bigHash, "image/png", big);

    queries = 0;
    const found = await store.call<Found>("getBlobMany", [hash("a"), hash("b"), hash("d"), hash("c"), bigHash, hash("a")]);
    expect(queries).toBe(1);
    expect(found.map((f) => f.hash).sort()).toEqual([hash("a"), hash("b"), hash("c")].sort());
    expect(found.find((f) => f.hash === hash("b"))).toEqual({ hash: hash("b"), mime: "image/png", data: content("b") });
    await expect(store.call("getBlobMany", ["not-a-hash"])).rejects.toThrow(/hash/);
  });

  it("bring no more than the byte budget in one reply", async () => {
    const { store } = setup();
    const files = Array.from({ length: MANY_BYTES / MANY_FILE_BYTES + 1 }, (_, i) => new Uint8Array(MANY_FILE_BYTES).fill(i + 1));
    const hashes = files.map((f) => hexOf(sha256Fallback(f)));
    for (let i = 0; i < files.length; i++) await store.call("putBlob", hashes[i], "image/png", files[i]);
    const found = await store.call<Found>("getBlobMany", hashes);
    expect(found.length).toBe(MANY_BYTES / MANY_FILE_BYTES);
    expect(found.reduce((n, f) => n + f.data.length, 0)).toBeLessThanOrEqual(MANY_BYTES);
  });
});
