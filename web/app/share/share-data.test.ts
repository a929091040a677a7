import { describe, expect, it } from "vitest";
import type { JsonNode } from "@/content/blocks";
import { paragraphsOf, readShare, shareBody } from "./share-data";

const types = (tree: JsonNode) => tree.content![0].content!.map((c) => c.content![0].type);

describe("share", () => {
  it.each([
    [{ url: "https://example.com/a" }, { url: "https://example.com/a", text: "", title: "example.com" }],
    [{ text: "see https://example.org/x?y=1). thanks" }, { url: "https://example.org/x?y=1", title: "example.org" }],
    [{ url: "not an address", text: "nothing here either" }, { url: null, title: "nothing here either" }],
    [{ title: "  Mine ", url: "ftp://x.y" }, { url: null, title: "Mine" }],
    [{ text: "https://example.com/same", url: "https://example.com/same" }, { text: "" }],
    [{ text: "a\n\n  long   text ".repeat(10) }, { title: "a long text a long text a long text a long text a long text" }],
  ])("reads %o", (input, expected) => expect(readShare(input)).toMatchObject(expected));

  it("builds the body from the note, the bookmark and the text", () => {
    expect(paragraphsOf("one\nline\n\n\ntwo\n \nthree", 2)).toEqual(["one line", "two"]);
    const body = shareBody({ url: "https://example.com", text: "body text", title: "T" }, "my note", "T");
    expect(types(body)).toEqual(["paragraph", "bookmark", "paragraph"]);
    // A share whose text is exactly its address saves only the bookmark.
    expect(types(shareBody(readShare({ text: "https://example.com/p" }), "", "x"))).toEqual(["bookmark"]);
  });
});
