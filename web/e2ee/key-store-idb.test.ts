// The IndexedDB key store when the engine stalls: calls fail in time, leave
// nothing behind and the store works again afterwards.
import { afterEach, describe, expect, it } from "vitest";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { indexedDbBackend, KEY_DB_LATE, KEY_DB_NAME, KEY_DB_OPEN_LATE } from "@/e2ee/key-store";

const g = globalThis as { IDBKeyRange?: unknown };
g.IDBKeyRange ??= IDBKeyRange;

const limits = { openMs: 200, requestMs: 200 };

/** Keeps a read-write transaction on the key store busy until `release` (a stalled writer in another tab). */
async function hog(factory: IDBFactory) {
  const db = await new Promise<IDBDatabase>((resolve, reject) => {
    const req = factory.open(KEY_DB_NAME, 1);
    req.onupgradeneeded = () => req.result.createObjectStore("keys");
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
  let running = true;
  const tx = db.transaction("keys", "readwrite");
  const store = tx.objectStore("keys");
  const spin = () => {
    if (running) store.get("x").onsuccess = spin;
  };
  spin();
  const finished = new Promise<void>((resolve) => (tx.oncomplete = () => resolve()));
  return {
    release: async () => {
      running = false;
      await finished;
      db.close();
    },
  };
}

describe("indexedDbBackend", () => {
  let release: (() => Promise<void>) | null = null;
  afterEach(async () => {
    await release?.();
    release = null;
  });

  it("fails a write stuck behind another transaction, keeps nothing of it, and works once the other ends", async () => {
    const factory = new IDBFactory();
    const backend = indexedDbBackend(factory, limits);
    await backend.put("acc/ws/w/1", "first");
    ({ release } = await hog(factory));

    await expect(backend.put("acc/private", "late")).rejects.toThrow(KEY_DB_LATE);
    await expect(backend.deleteRange("acc/")).rejects.toThrow(KEY_DB_LATE);
    await release();
    release = null;

    expect(await backend.get("acc/private")).toBeUndefined();
    expect(await backend.keys("acc/")).toEqual(["acc/ws/w/1"]);
    await backend.put("acc/private", "again");
    expect(await backend.get("acc/private")).toBe("again");
  });

  it("gives up an open the engine never answers and opens again on the next call", async () => {
    const real = new IDBFactory();
    let calls = 0;
    const factory = {
      open: (name: string, version?: number) => (++calls === 1 ? ({} as IDBOpenDBRequest) : real.open(name, version)),
    } as unknown as IDBFactory;
    const backend = indexedDbBackend(factory, limits);

    await expect(backend.get("k")).rejects.toThrow(KEY_DB_OPEN_LATE);
    await backend.put("k", "v");
    expect(await backend.get("k")).toBe("v");
    expect(calls).toBe(2);
  });

  it("reopens after the engine closed the connection", async () => {
    const real = new IDBFactory();
    const opened: IDBDatabase[] = [];
    const factory = {
      open: (name: string, version?: number) => {
        const req = real.open(name, version);
        req.addEventListener("success", () => opened.push(req.result));
        return req;
      },
    } as unknown as IDBFactory;
    const backend = indexedDbBackend(factory, limits);
    await backend.put("k", "v");
    // What the engine does when its storage process goes away: the connection closes and says so.
    opened[0].close();
    opened[0].onclose?.(new Event("close"));
    expect(await backend.get("k")).toBe("v");
    expect(opened).toHaveLength(2);
  });
});
