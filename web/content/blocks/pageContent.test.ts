import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { appendBlocks, isEmptyPage, replacePageContent, seedEmptyPage } from "./pageContent";
import { yDocToTree } from "./ydoc";
import { blockTexts } from "./blockText";
import { c, doc, p, txt, block } from "./testTrees";

function origins(ydoc: Y.Doc): unknown[] {
  const seen: unknown[] = [];
  ydoc.on("afterTransaction", (tr: Y.Transaction) => {
    if (tr.changed.size > 0) seen.push(tr.origin);
  });
  return seen;
}

describe("page content", () => {
  it("replaces the content in one local transaction and refuses bad trees without loss", () => {
    const ydoc = new Y.Doc();
    const seen = origins(ydoc);
    replacePageContent(ydoc, doc(c(p(txt("one")))));
    replacePageContent(ydoc, doc(c(p(txt("two")))));
    expect(seen).toEqual(["local", "local"]);
    expect(() => replacePageContent(ydoc, doc(c(block("nope"))))).toThrow();
    expect(blockTexts(yDocToTree(ydoc)).map((t) => t.text)).toEqual(["two"]);
  });

  it.each([
    ["an empty field", null, true],
    ["a blank paragraph", doc(c(p(txt("  ")))), true],
    ["a paragraph with text", doc(c(p(txt("x")))), false],
    ["a blank heading", doc(c(block("heading", { level: 1 }))), false],
    ["two blank paragraphs", doc(c(p()), c(p())), false],
    ["a blank paragraph with a mention", doc(c(p({ type: "pageMention", attrs: { pageId: "x" } }))), false],
    ["a blank paragraph with children", doc(c(p(), [c(p(txt("x")))])), false],
  ])("isEmptyPage: %s", (_name, tree, expected) => {
    const ydoc = new Y.Doc();
    if (tree) replacePageContent(ydoc, tree);
    expect(isEmptyPage(ydoc)).toBe(expected);
  });

  it("seeds only an empty field", () => {
    const ydoc = new Y.Doc();
    const seen = origins(ydoc);
    expect(seedEmptyPage(ydoc)).toBe(true);
    expect(seedEmptyPage(ydoc)).toBe(false);
    expect(seen).toEqual(["editor-seed"]);
    expect(isEmptyPage(ydoc)).toBe(true);
  });

  it("appends after existing blocks, replacing a lone empty paragraph", () => {
    const ydoc = new Y.Doc();
    const ids = appendBlocks(ydoc, [c(p(txt("a")), [], "A"), { type: "blockContainer", content: [p(txt("b"))] }], "agent");
    expect(ids[0]).toBe("A");
    expect(ids[1]).toMatch(/^[A-Za-z0-9_-]{21}$/);
    appendBlocks(ydoc, [c(p(txt("c")))]);
    const texts = blockTexts(yDocToTree(ydoc));
    expect(texts.map((t) => t.text)).toEqual(["a", "b", "c"]);
    expect(texts[1].blockId).toBe(ids[1]);
  });
});
