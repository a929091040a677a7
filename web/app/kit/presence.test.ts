import { describe, expect, it } from "vitest";
import { fnv1a32, initials, presenceColor, presenceColorIndex } from "./presence";

describe("presence colours", () => {
  it("hashes with 32-bit FNV-1a over UTF-16 code units", () => {
    expect(fnv1a32("")).toBe(2166136261);
    expect(fnv1a32("a")).toBe(0xe40c292c);
    expect(fnv1a32("foobar")).toBe(0xbf9cf968);
  });

  it("gives every user one of eight colours, the same each time", () => {
    expect(presenceColorIndex("a")).toBe((0xe40c292c % 8) + 1);
    const ids = Array.from({ length: 200 }, (_, i) => `user-${i}`);
    const indexes = new Set(ids.map(presenceColorIndex));
    expect([...indexes].every((n) => n >= 1 && n <= 8)).toBe(true);
    expect(indexes.size).toBe(8);
    expect(presenceColor("user-1")).toBe(presenceColor("user-1"));
    expect(presenceColor("a")).toMatch(/^var\(--presence-[1-8]\)$/);
  });
});

describe("initials", () => {
  it.each([
    ["ada", "A"],
    ["Ada Lovelace", "AL"],
    ["  grace   brewster hopper ", "GH"],
    ["   ", "?"],
    ["", "?"],
    ["émile zola", "ÉZ"],
    ["🙂 smile", "🙂S"],
  ])("of %j are %j", (name, expected) => {
    expect(initials(name)).toBe(expected);
  });
});
