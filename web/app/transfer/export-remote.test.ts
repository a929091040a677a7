// An export of a syncing workspace takes the files that are only on the
// server from there, against the local test server.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { unzipSync } from "fflate";
import { WorkspaceRequestError } from "@/accounts/server";
import { TestWorkspace } from "@/content/export/test-workspace";
import { hexOf, sha256Fallback } from "@/store/blob-hash";
import { downloadBlobFromServer, type Fetcher } from "@/store/blob-server";
import { syncedBlobSource } from "@/store/blob-view";
import { createServerWorkspace, signUpAccount, startNorvaneServer, type NorvaneServer, type TestAccount } from "@/sync/test-server";
import { listServerFiles } from "@/sync/uploads/server-files";
import { exportOutcome, runExport, type ExportDeps } from "@/app/transfer/export-actions";
import { serverFileSizes, type RemoteFiles } from "@/app/transfer/remote-files";

let server: NorvaneServer;
let owner: TestAccount;

beforeAll(async () => {
  server = await startNorvaneServer();
  owner = await signUpAccount(server, "owner@example.com");
  await createServerWorkspace(server, owner, "ws1");
});
afterAll(() => server.close());

const fetcher: Fetcher = async (path, init = {}) => {
  const headers = new Headers(init.headers);
  headers.set("authorization", `Bearer ${owner.token}`);
  const res = await fetch(server.origin + path, { ...init, headers });
  if (!res.ok) throw new WorkspaceRequestError("failed", res.status);
  return res;
};

/** A device that holds the workspace's documents but, of its files, only what `here` lists. */
function device(w: TestWorkspace, here: string[]) {
  const local = new Map([...w.blobs].filter(([h]) => here.includes(h)).map(([h, b]) => [h, new Blob([b.bytes as Uint8Array<ArrayBuffer>], { type: b.mime })]));
  const files = {
    getBlob: async (hash: string) => local.get(hash) ?? null,
    putBlob: async (file: Blob) => {
      const hash = hexOf(sha256Fallback(new Uint8Array(await file.arrayBuffer())));
      local.set(hash, file);
      return { hash };
    },
  };
  const source = w.source();
  const store = {
    loadDoc: (name: string) => source.loadDoc(name),
    getBlob: files.getBlob,
    call: (async (op: string, hash: string) => {
      if (op !== "blobInfo") throw new Error(op);
      const f = local.get(hash);
      return f ? { mime: f.type, size: f.size } : null;
    }) as ExportDeps["store"]["call"],
  } as ExportDeps["store"];
  const synced = syncedBlobSource(files, "ws1", (ws, h) => downloadBlobFromServer(ws, h, fetcher));
  const remote: RemoteFiles = { load: (h) => synced.load(h), sizes: () => serverFileSizes("ws1", (ws, c) => listServerFiles(ws, c, fetcher)) };
  const deps: ExportDeps = { store, docs: { flush: async () => {} }, workspaceId: "ws1", remote };
  return { deps, local };
}

describe("exporting a syncing workspace", () => {
  it("fetches files only the server has, counts them in the size check, and leaves out what does not match", async () => {
    const w = new TestWorkspace("Shared");
    const here = w.blob("on this device", "image/png");
    const there = w.blob("only on the server", "image/png");
    const damaged = w.blob("the server's copy is damaged", "image/png");
    w.node({ title: "Pictures", body: `![a](blob:${here})\n\n![b](blob:${there})\n\n![c](blob:${damaged})` });
    server.blobs.put("ws1", there, w.blobs.get(there)!.bytes, "image/png");
    server.blobs.put("ws1", damaged, new Uint8Array([0x89, 0x50, 0x4e, 0x47, 1, 2, 3]), "image/png");
    const { deps, local } = device(w, [here]);

    // The server's sizes count before anything is fetched.
    const sizes = [here, there, damaged].map((h) => w.blobs.get(h)!.bytes.byteLength);
    const tooLarge = await runExport(deps, { kind: "workspace", workspaceId: "ws1" }, { filesMode: "auto", maxFilesBytes: sizes[0] + 1 });
    expect(tooLarge).toMatchObject({ kind: "too-large", totalCount: 3, totalBytes: sizes[0] + sizes[1] + 7 });
    expect(local.has(there)).toBe(false);

    const result = await runExport(deps, { kind: "workspace", workspaceId: "ws1" }, { filesMode: "auto" });
    if (result.kind !== "file") throw new Error(result.kind);
    const assets = Object.keys(unzipSync(new Uint8Array(await result.blob.arrayBuffer()))).filter((p) => p.startsWith("assets/"));
    expect(assets.sort()).toEqual([expect.stringMatching(new RegExp(`^assets/${here.slice(0, 8)}-a\\.png$`)), expect.stringMatching(new RegExp(`^assets/${there.slice(0, 8)}-b\\.png$`))].sort());
    expect(result.report.omittedFiles).toEqual([{ hash: damaged, name: "c", reason: "missing" }]);
    expect(exportOutcome(result)).toEqual({ title: "Exported Shared.zip", description: "1 file was omitted." });
    // The fetched file is kept on this device; the damaged one is not.
    expect(local.has(there)).toBe(true);
    expect(local.has(damaged)).toBe(false);
  });
});
