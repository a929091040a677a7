import { describe, expect, it } from "vitest";
import { docName, parseDocName, plainDocName, sealedDocName } from "@/content/names";

describe("document names", () => {
  it("round-trips every kind", () => {
    const cases = [
      "ws:w1:index",
      "ws:w1:user:u1",
      "ws:w1:page:p1",
      "ws:w1:db:d1",
      "ws:w1:epage:p1",
      "ws:w1:edb:d1",
    ];
    for (const name of cases) expect(docName(parseDocName(name))).toBe(name);
    expect(parseDocName("ws:w1:index")).toEqual({ kind: "index", workspaceId: "w1" });
    expect(parseDocName("ws:w1:user:u1")).toEqual({ kind: "user", workspaceId: "w1", userId: "u1" });
    expect(parseDocName("ws:w1:page:p1")).toEqual({ kind: "page", workspaceId: "w1", id: "p1" });
  });

  it.each([
    "ws:w1:index:x",
    "ws:w1:user",
    "ws::index",
    "ws:w 1:index",
    "wx:w1:index",
    "ws:w1:page:a:b",
    "ws:w1:blob:x",
    "ws:w1",
    "ws:w1:page:",
  ])("rejects %j", (name) => {
    expect(() => parseDocName(name)).toThrow(`Malformed doc name: ${name}`);
  });

  it("validates parts when building, naming the part and the rule", () => {
    expect(() => docName({ kind: "page", workspaceId: "w1", id: "a:b" })).toThrow(
      'id must not contain ":" or whitespace',
    );
    expect(() => docName({ kind: "index", workspaceId: "" })).toThrow(/^workspaceId must not contain/);
    expect(() => docName({ kind: "user", workspaceId: "w", userId: "a\tb" })).toThrow(/^userId/);
  });

  it("swaps between plain and sealed forms", () => {
    expect(sealedDocName("ws:w1:page:p1")).toBe("ws:w1:epage:p1");
    expect(plainDocName("ws:w1:epage:p1")).toBe("ws:w1:page:p1");
    expect(sealedDocName("ws:w1:db:d1")).toBe("ws:w1:edb:d1");
    expect(plainDocName("ws:w1:edb:d1")).toBe("ws:w1:db:d1");
    expect(() => sealedDocName("ws:w1:index")).toThrow("No sealed form for: ws:w1:index");
    expect(() => sealedDocName("ws:w1:epage:p1")).toThrow("No sealed form for: ws:w1:epage:p1");
    expect(() => plainDocName("ws:w1:page:p1")).toThrow("Not a sealed doc name: ws:w1:page:p1");
  });
});
