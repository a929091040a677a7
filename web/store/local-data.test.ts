import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { hexOf, sha256Fallback } from "@/store/blob-hash";
import { blobHashesIn, removeWorkspacesFromDevice } from "@/store/local-data";
import { openNodeSqlite } from "@/store/node-sqlite";
import { migrate } from "@/store/schema";
import { createStoreApi } from "@/store/store-api";
import { createWorkerStore } from "@/store/worker-store";

// Stored files must match their hash: each letter names the one byte of its code.
const bytesOf = (c: string) => Uint8Array.of(c.charCodeAt(0));
const hash = (c: string) => hexOf(sha256Fallback(bytesOf(c)));

function docWith(...refs: string[]): Uint8Array {
  const doc = new Y.Doc();
  doc.getMap("m").set("refs", refs.join(" "));
  return Y.encodeStateAsUpdate(doc);
}

function setup() {
  const conn = openNodeSqlite();
  migrate(conn);
  const ws = createWorkerStore(conn);
  const store = createStoreApi(async (op, args) => (ws.operation(op) as (...a: unknown[]) => unknown)(...args));
  return { conn, store };
}

describe("removing workspaces from the device", () => {
  it("deletes their documents and only the files nobody else uses", async () => {
    const { conn, store } = setup();
    for (const c of ["a", "b", "c"]) await store.call("putBlob", hash(c), "image/png", bytesOf(c));
    await store.appendUpdates("ws:gone:page:p", [docWith(`blob:${hash("a")}`, `eblob:${hash("b")}`)]);
    await store.appendUpdates("ws:gone:index", [docWith(`blob:${hash("c")}`)]);
    await store.appendUpdates("ws:kept:page:q", [docWith(`blob:${hash("c")}`)]);
    await store.setMeta("sync.dirty:gone", ["ws:gone:page:p"]);
    let asked: readonly string[] = [];
    await removeWorkspacesFromDevice(store, ["gone"], {
      removeFromRegistry: async (ids) => {
        asked = ids;
        return ["kept"];
      },
    });
    expect(asked).toEqual(["gone"]);
    expect(await store.listDocs("ws:")).toEqual(["ws:kept:page:q"]);
    expect(conn.rows("SELECT hash FROM blob", []).map((r) => r[0])).toEqual([hash("c")]);
    expect(await store.getMeta("sync.dirty:gone")).toBeNull();
    expect(await store.getMeta("sync.cursor:gone")).toBeNull();
  });

  it("finds references in raw document bytes", () => {
    const found = blobHashesIn(docWith(`x blob:${hash("d")}1 eblob:${hash("e")}`, `blob:${"A".repeat(64)}`));
    expect([...found]).toEqual([hash("d"), hash("e")]);
  });
});

describe("files", () => {
  it("keeps the first type of a file stored twice and refuses oversized ones", async () => {
    const { store } = setup();
    await store.call("putBlob", hash("f"), "image/png", bytesOf("f"));
    await store.call("putBlob", hash("f"), "text/plain", bytesOf("f"));
    expect(await store.call("blobInfo", hash("f"))).toEqual({ mime: "image/png", size: 1 });
    const file = await store.getBlob(hash("f"));
    expect(file?.type).toBe("image/png");
    expect(new Uint8Array(await file!.arrayBuffer())).toEqual(bytesOf("f"));
    // Bytes that are not what their hash names are refused and never stored.
    await expect(store.call("putBlob", hash("g"), "image/png", bytesOf("h"))).rejects.toThrow("do not match its hash");
    expect(await store.hasBlob(hash("g"))).toBe(false);
    await expect(store.call("putBlob", hash("0"), "image/png", new Uint8Array(52428801))).rejects.toThrow(
      "File is too large (50.0 MB). The limit is 50 MB.",
    );
    await expect(store.call("getBlob", "../x")).rejects.toThrow("hexadecimal");
    const ref = await store.putBlob(new Blob([Uint8Array.of(104, 105)]));
    expect(ref).toEqual({ hash: "8f434346648f6b96df89dda901c5176b10a6d83961dd3c1ac88b59b2dc327aa4", mime: "application/octet-stream", size: 2 });
    expect(await store.hasBlob(ref.hash)).toBe(true);
  });
});
