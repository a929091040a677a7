import { describe, expect, it } from "vitest";
import { journalId } from "@/content/ids";
import { pageLinks } from "./pageLinks";
import { block, c, cell, doc, p, row, table, txt } from "./testTrees";

const link = (text: string, href: string) => txt(text, [{ type: "link", attrs: { href } }]);
const targets = (tree: ReturnType<typeof doc>, hasJournal?: (d: string) => boolean) =>
  pageLinks(tree, "SELF", "WS", hasJournal).map((l) => [l.target, l.kind]);

describe("pageLinks", () => {
  it.each([
    ["a page path of the workspace", "/w/WS/p/PAGE", [["PAGE", 4]]],
    ["an absolute page address", "https://app.example/w/WS/p/PAGE", [["PAGE", 4]]],
    ["a page path of another workspace", "/w/OTHER/p/PAGE", []],
    ["a page path with a row part", "/w/WS/p/PAGE/r/ROW", []],
    ["a database path", "/w/WS/d/DB", [["DB", 4]]],
    ["a database row path", "/w/WS/d/DB/r/ROW", [["ROW", 4]]],
    ["a link to the page itself", "/w/WS/p/SELF", []],
    ["an outside address", "https://example.com/w/x", []],
  ])("reads %s", (_name, href, expected) => {
    expect(targets(doc(c(p(link("go", href)))))).toEqual(expected);
  });

  it("links blocks, mentions and journal days by kind", () => {
    const tree = doc(
      c(block("pageLink", { pageId: "A" }), [], "L"),
      c(block("database", { databaseId: "D" })),
      c(block("canvasFrame", { pageId: "C", frameId: "f" })),
      c(p({ type: "pageMention", attrs: { pageId: "M" } }, { type: "dateMention", attrs: { date: "2025-03-09" } })),
      c(p({ type: "dateMention", attrs: { date: "2025-03-10" } }, { type: "dateMention", attrs: { date: "2025-02-30" } })),
      c(block("pageLink", { pageId: "" })),
      c(block("pageLink", { pageId: "SELF" })),
    );
    const known = new Set(["2025-03-09", "2025-02-30"]);
    expect(targets(tree, (d) => known.has(d))).toEqual([
      ["A", 2],
      ["D", 5],
      ["C", 3],
      ["M", 1],
      [journalId("2025-03-09"), 6],
    ]);
    const entries = pageLinks(tree, "SELF", "WS", undefined, new Map([["A", "Alpha"]]));
    expect(entries[0]).toEqual({ target: "A", kind: 2, blockId: "L", context: "Alpha" });
    expect(entries[1].context).toBe("");
  });

  it("cuts long context around the link and keeps repeats in order", () => {
    const before = "a".repeat(300);
    const after = "b".repeat(300);
    const tree = doc(c(p(txt(before), { type: "pageMention", attrs: { pageId: "M" } }, txt(after), link("x", "/w/WS/p/M"))));
    const [first, second] = pageLinks(tree, "SELF", "WS", undefined, new Map([["M", "TITLE"]]));
    expect(first.context).toBe("a".repeat(120) + "TITLE" + "b".repeat(115));
    expect(second.target).toBe("M");
    expect(second.context).toBe("b".repeat(239) + "x");
    const start = pageLinks(doc(c(p({ type: "pageMention", attrs: { pageId: "M" } }, txt(after)))), "SELF", "WS");
    expect(start[0].context).toBe("b".repeat(240));
  });

  it("counts table offsets across cells and rows", () => {
    const long = "z".repeat(250);
    const tree = doc(c(table([row(cell([txt(long)]), cell([txt("q")])), row(cell([link("go", "/w/WS/p/T")]))])));
    const [entry] = pageLinks(tree, "SELF", "WS");
    // The link starts after 250 + 3 + 1 characters and a line break.
    expect(entry.context).toBe(("z".repeat(250) + " | q\ngo").slice(-240));
  });

  it("treats one link split over formatted texts as one link", () => {
    const tree = doc(c(p(link("a", "/w/WS/p/X"), txt("b", [{ type: "link", attrs: { href: "/w/WS/p/X" } }, { type: "bold" }]))));
    expect(targets(tree)).toEqual([["X", 4]]);
  });
});
