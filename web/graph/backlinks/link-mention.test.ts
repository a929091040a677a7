import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { treeToYDoc, yDocToTree } from "@/content/blocks/ydoc";
import { block, c, doc, p, txt } from "@/content/blocks/testTrees";
import type { JsonNode } from "@/content/blocks/types";
import { LINK_MENTION_ORIGIN, linkMentionInDoc } from "./link-mention";

const bold = [{ type: "bold" }];
const mention = { type: "pageMention", attrs: { pageId: "T" } };

/** The inline content of block "x" as the editor reads it. */
function inline(ydoc: Y.Doc): JsonNode[] | undefined {
  let found: JsonNode | undefined;
  const walk = (n: JsonNode) => {
    if (n.type === "blockContainer" && n.attrs?.id === "x") found = n.content?.[0];
    n.content?.forEach(walk);
  };
  walk(yDocToTree(ydoc));
  return found?.content;
}

const plain = (nodes: JsonNode[] | undefined) => JSON.parse(JSON.stringify(nodes ?? [])) as JsonNode[];

describe("linkMentionInDoc", () => {
  const cases: { name: string; block: JsonNode; linked: JsonNode[] | null }[] = [
    { name: "plain", block: p(txt("we planned a road trip today")), linked: [txt("we planned a "), mention, txt(" today")] },
    { name: "at the start", block: p(txt("Road trip notes")), linked: [mention, txt(" notes")] },
    { name: "whole text", block: p(txt("road trip")), linked: [mention] },
    {
      name: "split across bold",
      block: p(txt("a road ", undefined), txt("trip", bold), txt(" soon")),
      linked: [txt("a "), mention, txt(" soon")],
    },
    {
      name: "inside a link",
      block: p(txt("road trip", [{ type: "link", attrs: { href: "https://x.test" } }])),
      linked: null,
    },
    { name: "in code formatting", block: p(txt("road trip", [{ type: "code" }])), linked: null },
    { name: "in a code block", block: block("codeBlock", { language: "" }, [txt("road trip")]), linked: null },
    {
      name: "marked first, plain later",
      block: p(txt("road trip", [{ type: "code" }]), txt(" and road trip")),
      linked: [txt("road trip", [{ type: "code" }]), txt(" and "), mention],
    },
    {
      name: "after an inline node",
      block: p(txt("see "), { type: "hardBreak" }, txt("our road trip, bold", undefined)),
      linked: [txt("see "), { type: "hardBreak" }, txt("our "), mention, txt(", bold")],
    },
    { name: "upper case with an accent", block: p(txt("ROAD TRÍP")), linked: [mention] },
    { name: "words apart", block: p(txt("road and trip")), linked: null },
  ];

  it.each(cases)("$name", ({ block: b, linked }) => {
    const ydoc = treeToYDoc(doc(c(b, [], "x")));
    const before = plain(inline(ydoc));
    const result = linkMentionInDoc(ydoc, "x", "T", "Road trip");
    if (linked === null) {
      expect(result).toBeNull();
      expect(plain(inline(ydoc))).toEqual(before);
      return;
    }
    expect(result).not.toBeNull();
    expect(plain(inline(ydoc))).toEqual(linked);
    expect(result!.undo()).toBe(true);
    expect(plain(inline(ydoc))).toEqual(before);
  });

  it("folds accents and case the way the store does", () => {
    const ydoc = treeToYDoc(doc(c(p(txt("Le CAFÉ du coin")), [], "x")));
    expect(linkMentionInDoc(ydoc, "x", "T", "Café")).not.toBeNull();
    expect(plain(inline(ydoc))).toEqual([txt("Le "), mention, txt(" du coin")]);
  });

  it("leaves nested blocks to their own hits", () => {
    const ydoc = treeToYDoc(doc(c(p(txt("parent")), [c(p(txt("road trip")), [], "child")], "x")));
    expect(linkMentionInDoc(ydoc, "x", "T", "Road trip")).toBeNull();
    expect(linkMentionInDoc(ydoc, "child", "T", "Road trip")).not.toBeNull();
  });

  it("writes in one transaction with its own origin", () => {
    const ydoc = treeToYDoc(doc(c(p(txt("a road trip")), [], "x")));
    const origins: unknown[] = [];
    ydoc.on("afterTransaction", (tr: Y.Transaction) => origins.push(tr.origin));
    linkMentionInDoc(ydoc, "x", "T", "Road trip")!.undo();
    expect(origins).toEqual([LINK_MENTION_ORIGIN, LINK_MENTION_ORIGIN]);
  });

  it("undo after edits around the mention restores the text; after its removal it refuses", () => {
    const ydoc = treeToYDoc(doc(c(p(txt("a road trip b")), [], "x")));
    const linked = linkMentionInDoc(ydoc, "x", "T", "Road trip")!;
    const para = () => {
      const group = ydoc.getXmlFragment("content").get(0) as Y.XmlElement;
      return (group.get(0) as Y.XmlElement).get(0) as Y.XmlElement;
    };
    (para().get(0) as Y.XmlText).insert(0, "X ");
    (para().get(2) as Y.XmlText).insert(2, "Y");
    expect(linked.undo()).toBe(true);
    expect(plain(inline(ydoc))).toEqual([txt("X a road trip bY")]);

    const again = linkMentionInDoc(ydoc, "x", "T", "Road trip")!;
    para().delete(1, 1);
    expect(again.undo()).toBe(false);
  });
});
