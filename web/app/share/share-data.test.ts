import { afterEach, describe, expect, it, vi } from "vitest";
import type { JsonNode } from "@/content/blocks";
import { paragraphsOf, readShare, shareBody } from "./share-data";
import { startPreview } from "./share-preview";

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

  it("takes the bookmark from a link preview that arrived, else the shared title", () => {
    const bookmark = (tree: JsonNode) => tree.content![0].content![0].content![0].attrs;
    const data = readShare({ url: "https://example.com/a" });
    expect(bookmark(shareBody(data, "", "Mine", { title: "Example", description: "About", image: "blob:abc", favicon: null }))).toEqual({
      url: "https://example.com/a",
      title: "Example",
      description: "About",
      image: "blob:abc",
      favicon: null,
    });
    expect(bookmark(shareBody(data, "", "Mine", { title: "", description: "About" }))).toMatchObject({ title: "Mine", description: "About" });
    expect(bookmark(shareBody(data, "", "Mine"))).toMatchObject({ title: "Mine", description: null, image: null });
  });
});

describe("a shared address's link preview", () => {
  afterEach(() => vi.useRealTimers());

  // [case, preview arrives after ms (null: fails), save pressed after ms, what saving gets]
  it.each([
    ["arrived before saving", 500, 1000, "P"],
    ["arrives while saving waits, within 3 s of the start", 2500, 1000, "P"],
    ["arrives too late: saving goes on without it at 3 s", 3500, 1000, null],
    ["save pressed after 3 s, preview still coming", 5000, 4000, null],
    ["the fetch failed", null, 1000, null],
  ])("%s", async (_name, arrives, pressed, want) => {
    vi.useFakeTimers();
    let signal: AbortSignal | null = null;
    const host = {
      fetch: (_url: string, s: AbortSignal) => {
        signal = s;
        return new Promise<{ title: string }>((resolve, reject) =>
          setTimeout(() => (arrives === null ? reject(new Error("offline")) : resolve({ title: "P" })), arrives ?? 200),
        );
      },
    };
    const pending = startPreview(host, "https://example.com", 3000, () => Date.now());
    await vi.advanceTimersByTimeAsync(pressed);
    let got: unknown = "waiting";
    void pending.result().then((r) => (got = r));
    await vi.advanceTimersByTimeAsync(3000);
    expect(got === null ? null : (got as { title: string }).title).toBe(want);
    // Given up on: the request is stopped.
    if (want === null && arrives !== null) expect(signal!.aborted).toBe(true);
  });
});
