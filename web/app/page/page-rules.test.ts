import { describe, expect, it } from "vitest";
import { blockIdOfHash } from "@/app/page/block-link";
import { coverLinkError, repositionY } from "@/app/page/covers";
import { reviewText } from "@/app/page/page-banners";
import { uploadProblem } from "@/app/page/page-files";
import type { IndexNode } from "@/content/index-doc";

describe("upload checks", () => {
  it.each([
    [{ name: "notes.txt", size: 0 }, undefined, "notes.txt is empty"],
    [{ name: "big.zip", size: 11 * 1048576 }, 10 * 1048576, "big.zip is larger than the 10 MB limit"],
    [{ name: "big.zip", size: 3 * 1048576 }, 2.5 * 1048576, "big.zip is larger than the 2.5 MB limit"],
    [{ name: "ok.pdf", size: 10 }, undefined, null],
  ])("%j within %j: %j", (file, limit, message) => expect(uploadProblem(file, limit)).toBe(message));
});

describe("address fragments", () => {
  it.each([
    ["#abc_DEF-123", "abc_DEF-123"],
    ["#block-abc", "abc"],
    ["block-abc", "abc"],
    ["#canvas:el1", null],
    ["#", null],
    ["#a%20b", null],
  ])("%j names %j", (hash, id) => expect(blockIdOfHash(hash)).toBe(id));
});

describe("covers", () => {
  it("accepts only https image links with a host", () => {
    expect(coverLinkError("https://img.test/a.png")).toBeNull();
    expect(coverLinkError("http://img.test/a.png")).toBe("Enter an image link that starts with https://");
    expect(coverLinkError("not a link")).toBe("Enter an image link that starts with https://");
  });

  it("moves the focus by the drag relative to the overflow, within 0 to 100", () => {
    expect(repositionY(50, -100, 400)).toBe(75);
    expect(repositionY(50, 1000, 400)).toBe(0);
    expect(repositionY(50, 10, 0)).toBe(50);
  });
});

describe("review banner", () => {
  const node = (origin: IndexNode["origin"]) => ({ id: "x", origin }) as IndexNode;
  it.each([
    [{ by: "ai", reviewed: false, model: "m1" }, "Written by AI (m1), not reviewed yet"],
    [{ by: "ai", reviewed: false }, "Written by AI, not reviewed yet"],
    [{ by: "capture", reviewed: false, sourceUrl: "javascript:alert(1)" }, "Captured, not reviewed yet"],
  ] as const)("%j reads %j", (origin, text) => expect(reviewText(node(origin))?.text).toBe(text));

  it("links the captured page's host only for web addresses, and shows nothing once reviewed", () => {
    expect(reviewText(node({ by: "capture", reviewed: false, sourceUrl: "https://news.test/a" }))?.host).toBe("news.test");
    expect(reviewText(node({ by: "capture", reviewed: false, sourceUrl: "javascript:alert(1)" }))?.host).toBeUndefined();
    expect(reviewText(node({ by: "ai", reviewed: true }))).toBeNull();
    expect(reviewText(node(undefined))).toBeNull();
  });
});
