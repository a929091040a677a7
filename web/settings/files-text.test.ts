import { describe, expect, it } from "vitest";
import { deviceFilesText, freeNowText } from "@/settings/files-text";

describe("files on this device", () => {
  it("counts files, the unused ones and the first planned deletion", () => {
    const day = Date.UTC(2027, 1, 2, 12);
    expect(deviceFilesText({ count: 1, bytes: 2048, unused: 0, unusedBytes: 0, nextDeleteAt: null }, "en-GB")).toBe("This device: 1 file, 2.0 KB");
    expect(deviceFilesText({ count: 3, bytes: 4096, unused: 1, unusedBytes: 1024, nextDeleteAt: day }, "en-GB")).toBe(
      "This device: 3 files, 4.0 KB · 1 unused (1.0 KB), first deleted after 2 Feb 2027",
    );
  });

  it.each([
    [{ status: "ok", deleted: 2, freedBytes: 3072 }, 2, true, "Freed 3.0 KB"],
    [{ status: "ok", deleted: 0, freedBytes: 0 }, 0, true, "Nothing to free: every file here is in use."],
    [{ status: "ok", deleted: 0, freedBytes: 0 }, 1, true, "Nothing to free: unused files here aren't on a server yet."],
    [{ status: "failed" }, 1, false, "Couldn't check every page, so nothing was deleted. Try again later."],
    [{ status: "stale" }, 1, false, "Couldn't check every page, so nothing was deleted. Try again later."],
    [undefined, 1, false, "Couldn't check every page, so nothing was deleted. Try again later."],
  ] as const)("reports %j with %i unused", (result, unused, ok, text) => {
    expect(freeNowText(result, unused)).toEqual({ ok, text });
  });
});
