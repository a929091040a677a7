import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { checkPageDoc } from "./check";
import { assignBlockIds, forEachContainer } from "./tree";
import { treeToYDoc, yDocToTree } from "./ydoc";
import { pageSchema } from "./schema";
import { MARK_ORDER } from "./marks";
import { block, c, doc, everythingTree, p, txt } from "./testTrees";

describe("page schema", () => {
  it("accepts a tree with every block, inline node and mark", () => {
    expect(() => checkPageDoc(everythingTree())).not.toThrow();
  });

  it("ranks marks in canonical order", () => {
    expect(Object.keys(pageSchema().marks)).toEqual([...MARK_ORDER]);
  });

  it.each([
    ["an unknown node", doc(c(block("widget")))],
    ["an unknown attribute", doc(c(block("paragraph", { size: 3 })))],
    ["a container with two blocks", { type: "doc", content: [{ type: "blockGroup", content: [{ type: "blockContainer", content: [p(), p()] }] }] }],
    ["an empty group", { type: "doc", content: [{ type: "blockGroup", content: [] }] }],
    ["marks inside code", doc(c(block("codeBlock", undefined, [txt("x", [{ type: "bold" }])])))],
    ["a block outside a container", { type: "doc", content: [{ type: "blockGroup", content: [p()] }] }],
    ["a cell outside a table", doc(c(block("tableCell")))],
    ["an unknown mark", doc(c(p(txt("x", [{ type: "sparkle" }]))))],
  ])("refuses %s", (_name, tree) => {
    expect(() => checkPageDoc(tree)).toThrow();
  });
});

describe("assignBlockIds", () => {
  it("fills missing ids only and leaves the input untouched", () => {
    const tree = doc(c(p(txt("a")), [], "keep"), { type: "blockContainer", content: [p()] }, {
      type: "blockContainer",
      attrs: { id: null },
      content: [p()],
    });
    const before = JSON.stringify(tree);
    const out = assignBlockIds(tree);
    expect(JSON.stringify(tree)).toBe(before);
    const ids: unknown[] = [];
    forEachContainer(out, (n) => ids.push(n.attrs?.id));
    expect(ids[0]).toBe("keep");
    expect(ids[1]).toMatch(/^[A-Za-z0-9_-]{21}$/);
    expect(ids[2]).toMatch(/^[A-Za-z0-9_-]{21}$/);
    expect(ids[1]).not.toBe(ids[2]);
  });
});

describe("collaborative form", () => {
  it("round-trips every node through the Yjs fragment", () => {
    const tree = everythingTree();
    const expected = checkPageDoc(tree).toJSON();
    const ydoc = treeToYDoc(tree);
    expect(yDocToTree(ydoc)).toEqual(expected);
  });

  it("stores nodes as elements named by type with non-null attributes and marks as formatting", () => {
    const ydoc = treeToYDoc(doc(c(p(txt("hi", [{ type: "bold" }])), [], "B1")), "note:x");
    const group = ydoc.getXmlFragment("note:x").get(0) as Y.XmlElement;
    const container = group.get(0) as Y.XmlElement;
    expect(group.nodeName).toBe("blockGroup");
    expect(container.getAttributes()).toEqual({ id: "B1" });
    const para = container.get(0) as Y.XmlElement;
    expect(para.nodeName).toBe("paragraph");
    expect((para.get(0) as Y.XmlText).toDelta()).toEqual([{ insert: "hi", attributes: { bold: {} } }]);
    expect(ydoc.getXmlFragment("content").length).toBe(0);
  });
});
