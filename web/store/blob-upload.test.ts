import { describe, expect, it } from "vitest";
import { generateWorkspaceKey } from "@/e2ee";
import { openSealedFile, SEALED_LOCKED_MESSAGE, storeUserFile, type FileKeys } from "@/store/blob-upload";
import { sha256Hex } from "@/store/blob-hash";
import { SEALED_FILE_TYPE } from "@/store/blob-ref";

function memoryStore() {
  const files = new Map<string, Blob>();
  return {
    files,
    async putBlob(file: Blob) {
      const hash = await sha256Hex(new Uint8Array(await file.arrayBuffer()));
      files.set(hash, file);
      return { hash, mime: file.type || "application/octet-stream", size: file.size };
    },
  };
}

const png = () => new Blob([Uint8Array.of(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1, 2)], { type: "image/png" });

describe("storing a user's file", () => {
  it("stores a plain file, queues it, and ignores a failing queue", async () => {
    const store = memoryStore();
    const queued: string[] = [];
    const record = await storeUserFile(png(), { store, queue: (h) => void queued.push(h) });
    expect(record).toMatchObject({ mime: "image/png", size: 10, src: `blob:${record.hash}` });
    expect(queued).toEqual([record.hash]);
    await expect(storeUserFile(png(), { store, queue: () => Promise.reject(new Error("queue away")) })).resolves.toMatchObject({ hash: record.hash });
  });

  it("seals with the current key, refers with eblob:, and opens back to a typed plain file", async () => {
    const key = await generateWorkspaceKey();
    const keys: FileKeys = { current: () => ({ key, epoch: 3 }), forEpoch: (e) => (e === 3 ? key : null) };
    const store = memoryStore();
    const record = await storeUserFile(png(), { store, sealed: true, keys });
    expect(record.src).toBe(`eblob:${record.hash}`);
    expect(record.mime).toBe(SEALED_FILE_TYPE);
    const opened = await openSealedFile(store.files.get(record.hash)!, keys);
    expect(opened.type).toBe("image/png");
    expect(new Uint8Array(await opened.arrayBuffer())).toEqual(new Uint8Array(await png().arrayBuffer()));
    await expect(openSealedFile(store.files.get(record.hash)!, { current: () => null, forEpoch: () => null })).rejects.toThrow(SEALED_LOCKED_MESSAGE);
  });

  it("refuses to seal without keys, or a file over the workspace limit, and stores nothing", async () => {
    const store = memoryStore();
    const big = new Blob([new Uint8Array(20971521)]);
    await expect(storeUserFile(big, { store, limit: 20971520 })).rejects.toThrow("File is too large (20.0 MB). The limit is 20 MB.");
    await expect(storeUserFile(new Blob([new Uint8Array(20971520)]), { store, limit: 20971520 })).resolves.toMatchObject({ size: 20971520 });
    store.files.clear();
    await expect(storeUserFile(png(), { store, sealed: true })).rejects.toThrow(SEALED_LOCKED_MESSAGE);
    expect(store.files.size).toBe(0);
  });

  it("checks a sealed file's sealed size against a synced limit, but allows for sealing on this device", async () => {
    const key = await generateWorkspaceKey();
    const keys: FileKeys = { current: () => ({ key, epoch: 1 }), forEpoch: () => key };
    const store = memoryStore();
    // At the synced limit the plain bytes fit, the sealed ones would be refused by the server.
    const atLimit = new Blob([new Uint8Array(1000)]);
    await expect(storeUserFile(atLimit, { store, sealed: true, keys, limit: 1000 })).rejects.toThrow("The limit is 0 MB.");
    expect(store.files.size).toBe(0);
    await expect(storeUserFile(atLimit, { store, sealed: true, keys, limit: 1100 })).resolves.toMatchObject({ mime: SEALED_FILE_TYPE });
    const local = await storeUserFile(new Blob([new Uint8Array(52428800)]), { store, sealed: true, keys, limit: 52428800 });
    expect(local.size).toBeGreaterThan(52428800);
  });
});
