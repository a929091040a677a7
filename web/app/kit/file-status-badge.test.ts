import { describe, expect, it } from "vitest";
import { fileStatusText } from "./file-status-badge";

describe("file status text", () => {
  const now = 1_000_000;
  it.each([
    [{ state: "uploading" }, "Uploading…"],
    [{ state: "queued" }, "Uploading…"],
    [{ state: "offline" }, "Waiting for connection"],
    [{ state: "retrying", retryAt: now + 4_200 }, "Upload failed · retrying in 5 s"],
    [{ state: "retrying", retryAt: now + 59_000 }, "Upload failed · retrying in 59 s"],
    [{ state: "retrying", retryAt: now + 60_000 }, "Upload failed · retrying in 1 min"],
    [{ state: "retrying", retryAt: now + 61_000 }, "Upload failed · retrying in 2 min"],
    [{ state: "retrying", retryAt: now }, "Upload failed · retrying…"],
    [{ state: "paused" }, "Uploads are paused"],
    [{ state: "paused", message: "Storage is full" }, "Storage is full"],
    [{ state: "failed" }, "Upload failed"],
    [{ state: "none" }, null],
  ] as const)("%j reads %j", (status, text) => {
    expect(fileStatusText(status, now)).toBe(text);
  });
});
