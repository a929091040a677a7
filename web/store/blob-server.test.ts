import { describe, expect, it } from "vitest";
import { WorkspaceRequestError } from "@/accounts/server";
import { blobExistsOnServer, downloadBlobFromServer, syncedFileLimit, uploadBlobToServer, type Fetcher } from "@/store/blob-server";

const h = "ab".repeat(32);

function fetcher(status: number, code?: string) {
  const calls: { path: string; init: RequestInit }[] = [];
  const fetch: Fetcher = async (path, init = {}) => {
    calls.push({ path, init });
    if (status === 0) throw new WorkspaceRequestError("offline", 0);
    if (status >= 300) throw new WorkspaceRequestError("no", status, code);
    return new Response(new Uint8Array([1, 2]), { status, headers: { "content-type": "image/png" } });
  };
  return { fetch, calls };
}

describe("workspace blob collection on the server", () => {
  it("puts a sealed file with its type and the sealed header, under encoded path parts", async () => {
    const f = fetcher(201);
    await uploadBlobToServer("w/1", h, new Blob([Uint8Array.of(1)], { type: "application/vnd.norvane.sealed" }), f.fetch);
    expect(f.calls[0].path).toBe(`/api/v1/workspaces/w%2F1/blobs/${h}`);
    expect(f.calls[0].init).toMatchObject({ method: "PUT", headers: { "content-type": "application/vnd.norvane.sealed", "x-norvane-sealed": "1" } });
    await uploadBlobToServer("w", h, new Blob([Uint8Array.of(1)]), f.fetch);
    expect(f.calls[1].init.headers).toEqual({ "content-type": "application/octet-stream" });
  });

  it.each([
    [413, "too_large", "Upload failed (413)"],
    [0, undefined, "Upload failed (0)"],
  ])("reports a refused upload (%i)", async (status, code, message) => {
    const err = await uploadBlobToServer("w", h, new Blob([]), fetcher(status, code).fetch).catch((e: unknown) => e);
    expect(err).toMatchObject({ message, status, code });
  });

  it("answers exists and download by status", async () => {
    expect(await blobExistsOnServer("w", h, fetcher(200).fetch)).toBe(true);
    expect(await blobExistsOnServer("w", h, fetcher(404).fetch)).toBe(false);
    await expect(blobExistsOnServer("w", h, fetcher(500).fetch)).rejects.toThrow("Blob check failed (500)");
    expect((await downloadBlobFromServer("w", h, fetcher(200).fetch))?.size).toBe(2);
    expect(await downloadBlobFromServer("w", h, fetcher(404).fetch)).toBeNull();
    await expect(downloadBlobFromServer("w", h, fetcher(0).fetch)).rejects.toThrow("Blob download failed (0)");
  });

  it("limits synced files to the server's limit, at most 50 MiB, and 20 MiB when it states none", () => {
    expect(syncedFileLimit(null)).toBe(20971520);
    expect(syncedFileLimit({ limits: { maxFileBytes: 1000 } })).toBe(1000);
    expect(syncedFileLimit({ limits: { maxFileBytes: 1e12 } })).toBe(52428800);
  });
});
