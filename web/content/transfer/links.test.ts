import { describe, expect, it } from "vitest";
import { decodePathTolerant, relativeLink } from "./links";

describe("relative links", () => {
  it.each([
    ["Page.md", "Other.md", "Other.md"],
    ["a/b/Page.md", "a/c/Other file.md", "../c/Other%20file.md"],
    ["a/Page.md", "Top (1).md", "../Top%20%281%29.md"],
    ["Page.md", "assets/img #1?.png", "assets/img%20%231%3F.png"],
    ["a/Page.md", "a", "."],
    ["a/b/Page.md", "a", ".."],
  ])("from %s to %s is %s", (from, to, link) => {
    expect(relativeLink(from, to)).toBe(link);
  });
});

describe("tolerant decoding of file references", () => {
  it.each([
    ["Other%20file.md", "Other file.md"],
    ["50% plan.md", "50% plan.md"],
    ["100%25 done %28v2%29.md", "100% done (v2).md"],
    ["50% plan%20b.md", "50% plan b.md"],
    ["bad %E2%82 then %C3%A9.md", "bad %E2%82 then é.md"],
  ])("reads %j as %j", (raw, decoded) => {
    expect(decodePathTolerant(raw)).toBe(decoded);
  });

  it("reads back every link it writes", () => {
    const target = "Notes/50% plan (final) #2.md";
    expect(decodePathTolerant(relativeLink("x.md", target))).toBe(target);
  });
});
