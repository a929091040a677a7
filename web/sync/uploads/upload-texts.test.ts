import { describe, expect, it } from "vitest";
import { retryWait } from "@/sync/uploads/blob-upload-queue";
import { failingCountText, fileKindName, pauseText, refusalText, refusedCountText, retryDetail, savedCopyName } from "@/sync/uploads/blob-failures-logic";
import { uploadInfo } from "@/sync/uploads/synced-files";

describe("retry waits", () => {
  it.each([
    [0, 8000, 12000],
    [1, 8000, 12000],
    [3, 48000, 72000],
    [5, 240000, 360000],
    [6, 240000, 360000],
    [40, 240000, 360000],
  ])("after failure %i: %i to %i ms", (n, low, high) => {
    expect(retryWait(n, 0)).toBe(low);
    expect(retryWait(n, 0.999999)).toBe(high);
  });
});

describe("upload texts", () => {
  it.each([
    [refusalText({ status: 413 }, 20971520), "Too large for this server (limit 20 MB)"],
    [refusalText({ status: 415 }, 20971520), "This server only accepts images"],
    [refusalText({ status: 400, code: "HASH_MISMATCH" }, 20971520), "The server refused this file"],
    [pauseText({ status: 403, code: "QUOTA_EXCEEDED" }), "Uploads are paused: storage full"],
    [pauseText({ status: 403, code: "ACCOUNT_SUSPENDED" }), "Uploads are paused: account suspended"],
    [pauseText({ status: 403 }), "Uploads are paused: you can't add files to this workspace"],
    [pauseText({ status: 507, code: "QUOTA" }), "Uploads are paused: the server is not taking files right now"],
    [retryDetail({ status: 0 }), null],
    [retryDetail({ status: 503, code: "STORAGE_UNAVAILABLE" }), "The server's file storage isn't working"],
    [retryDetail({ status: 429 }), "Server busy"],
    [retryDetail({ status: 502 }), "Server error (502)"],
    [retryDetail({ status: 409 }), "The server answered 409"],
    [refusedCountText(1), "1 file couldn't upload"],
    [failingCountText(2), "2 uploads failing"],
    [savedCopyName("0123456789abcdef", "image/jpeg"), "01234567.jpg"],
    [savedCopyName("0123456789abcdef", "audio/mpeg"), "01234567.mpeg"],
    [savedCopyName("0123456789abcdef", "application/vnd.ms-excel"), "01234567.bin"],
    [savedCopyName("0123456789abcdef", undefined), "01234567.bin"],
    [fileKindName("image/png"), "PNG image"],
    [fileKindName("image/bmp"), "Image"],
    [fileKindName("audio/ogg"), "audio/ogg"],
    [fileKindName(""), "File"],
  ])("%s", (got, want) => expect(got).toBe(want));

  it("maps queue states to what the file views show", () => {
    expect(uploadInfo({ kind: "none" }, 1)).toBe("none");
    expect(uploadInfo({ kind: "offline" }, 1)).toEqual({ state: "offline" });
    expect(uploadInfo({ kind: "retrying", attempts: 2, nextAt: 5, status: 500 }, 1)).toEqual({ state: "retrying", retryAt: 5 });
    expect(uploadInfo({ kind: "failed", status: 413 }, 52428800)).toEqual({ state: "failed", message: "Too large for this server (limit 50 MB)" });
    expect(uploadInfo({ kind: "paused", status: 403 }, 1)).toEqual({ state: "paused", message: "Uploads are paused: you can't add files to this workspace" });
  });
});
