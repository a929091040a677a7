import { describe, expect, it } from "vitest";
import { blockTexts } from "./blockText";
import { block, c, cell, doc, p, row, table, txt } from "./testTrees";

describe("blockTexts", () => {
  it("reads a table's cells joined by bars and rows by line breaks", () => {
    const tree = doc(c(table([row(cell([txt("a")]), cell([txt("b")])), row(cell(), cell([txt("d")]))]), [], "T"));
    expect(blockTexts(tree)).toEqual([{ blockId: "T", text: "a | b\n | d" }]);
    expect(blockTexts(doc(c(table([row(cell(), cell())]))))).toEqual([]);
  });

  it("reads a mentioned page's current title at each extraction", () => {
    const tree = doc(c(p(txt("see "), { type: "pageMention", attrs: { pageId: "P" } }), [], "M"));
    const titles = new Map([["P", "Old"]]);
    expect(blockTexts(tree, titles)[0].text).toBe("see Old");
    titles.set("P", "New");
    expect(blockTexts(tree, titles)[0].text).toBe("see New");
    expect(blockTexts(tree, () => null)[0].text).toBe("see ");
  });

  it.each([
    ["code", block("codeBlock", undefined, [txt("a\nb")]), "a\nb"],
    ["equation", block("equation", { latex: "x+1" }), "x+1"],
    ["image", block("image", { alt: "", caption: "cap" }), "cap"],
    ["image with both", block("image", { alt: "alt", caption: "cap" }), "alt cap"],
    ["attachment", block("attachment", { name: "a.pdf", caption: "doc" }), "a.pdf doc"],
    ["bookmark", block("bookmark", { url: "https://x.io", title: "X" }), "X https://x.io"],
    ["page link", block("pageLink", { pageId: "P" }), "Linked"],
    ["inline atoms", p(txt("a"), { type: "hardBreak" }, { type: "inlineEquation", attrs: { latex: "y" } }, { type: "dateMention", attrs: { date: "2025-01-02" } }), "a\ny2025-01-02"],
  ])("reads a %s block", (_name, content, text) => {
    expect(blockTexts(doc(c(content, [], "X")), new Map([["P", "Linked"]]))).toEqual([{ blockId: "X", text }]);
  });

  it("walks containers before their children and skips empty and silent blocks", () => {
    const tree = doc(
      c(block("bulletListItem", undefined, [txt("parent")]), [c(p(txt("child")), [], "K")], "B"),
      c(block("divider")),
      c(block("canvasFrame", { title: "t", caption: "c", pageId: "x" })),
      c(block("database", { databaseId: "D" })),
      c(p()),
      { type: "blockContainer", content: [p(txt("no id"))] },
    );
    expect(blockTexts(tree)).toEqual([
      { blockId: "B", text: "parent" },
      { blockId: "K", text: "child" },
      { blockId: null, text: "no id" },
    ]);
  });
});
