import { describe, expect, it } from "vitest";
import { checkPageDoc } from "@/content/blocks/check";
import { blockOf, childrenOf } from "@/content/blocks/tree";
import { block, c, cell, doc, everythingTree, p, row, table, txt } from "@/content/blocks/testTrees";
import type { JsonNode } from "@/content/blocks/types";
import { markdownToDoc } from "./markdownToDoc";
import { docToMarkdown } from "./toMarkdown";
import { outlines, tops, withoutIds } from "./testing";

const first = (md: string) => blockOf(tops(markdownToDoc(md))[0])!;
const roundTrip = (tree: JsonNode) => withoutIds(checkPageDoc(markdownToDoc(docToMarkdown(tree))).toJSON());
const normal = (tree: JsonNode) => withoutIds(checkPageDoc(tree).toJSON());

describe("Markdown round trips", () => {
  it("keeps every block type, inline node and mark", () => {
    const tree = everythingTree();
    const md = docToMarkdown(tree);
    // Titles are the caller's; without a lookup they read "Untitled".
    expect(md).toContain("[Untitled](qv:page:PAGE2)");
    const back = checkPageDoc(markdownToDoc(md)).toJSON();
    // What Markdown cannot hold: the image width, attachment size and type, the
    // code block's final line break, database and frame blocks (written as text).
    expect(docToMarkdown(back)).toBe(md);
  });

  it.each<[string, JsonNode]>([
    ["marks in canonical nesting", doc(c(p(txt("a", [{ type: "bold" }, { type: "italic" }]), txt("b", [{ type: "italic" }]), txt("c", [{ type: "underline" }, { type: "highlight", attrs: { color: "red" } }, { type: "textColor", attrs: { color: "blue" } }]))))],
    ["a link holding code", doc(c(p(txt("x ", [{ type: "link", attrs: { href: "https://a.io" } }]), txt("y", [{ type: "link", attrs: { href: "https://a.io" } }, { type: "code" }]))))],
    ["nested lists", doc(c(block("bulletListItem", undefined, [txt("a")]), [c(block("numberedListItem", { start: null }, [txt("b")]), [c(block("checkListItem", { checked: false }, [txt("c")]))])]))],
    ["a list item with a paragraph child", doc(c(block("bulletListItem", undefined, [txt("a")]), [c(p(txt("loose"))), c(block("bulletListItem", undefined, [txt("b")]))]))],
    ["an empty check item with children", doc(c(block("checkListItem", { checked: true }), [c(p(txt("x")))]))],
    ["a quote with children", doc(c(block("quote", undefined, [txt("q")]), [c(p(txt("more")))]))],
    ["a callout with children", doc(c(block("callout", { icon: "\u{1F525}", color: "gray" }, [txt("hot")]), [c(p(txt("kid")))]))],
    ["a toggle with formatted summary and nested toggle", doc(c(block("toggleListItem", undefined, [txt("sum", [{ type: "bold" }])]), [c(block("toggleListItem", undefined, [txt("inner")]), [c(p(txt("deep")))]), c(p(txt("after")))]))],
    ["a childless toggle", doc(c(block("toggleListItem", undefined, [txt("t")])))],
    ["empty paragraphs and trailing breaks", doc(c(p(txt("a"))), c(p()), c(p(txt("b"), { type: "hardBreak" })))],
    ["a mention alone in its paragraph", doc(c(p({ type: "pageMention", attrs: { pageId: "PID" } })))],
    ["a day mention", doc(c(p(txt("on "), { type: "dateMention", attrs: { date: "2025-04-01" } })))],
    ["columns with widths", doc(c(block("columnList"), [c(block("column", { width: 2 }), [c(p(txt("l")))]), c(block("column", { width: null }), [c(p(txt("r")))])]))],
    ["a heading with children", doc(c(block("heading", { level: 3 }, [txt("h")]), [c(p(txt("under")))]))],
  ])("keeps %s", (_name, tree) => {
    const expected = normal(tree);
    // Children of blocks other than lists, quotes, callouts and toggles follow at the same level.
    const flat = (n: JsonNode): JsonNode[] => {
      const b = blockOf(n)!;
      if (["heading", "paragraph"].includes(b.type) && childrenOf(n).length) return [{ ...n, content: [b] }, ...childrenOf(n).flatMap(flat)];
      return [n];
    };
    expected.content![0].content = expected.content![0].content!.flatMap(flat);
    expect(roundTrip(tree)).toEqual(expected);
  });

  it("writes the empty page as the empty text and reads it back as one empty paragraph", () => {
    expect(docToMarkdown(doc(c(p())))).toBe("");
    expect(outlines(markdownToDoc(""))).toEqual([["paragraph", ""]]);
  });
});

describe("Markdown dialect", () => {
  it.each([
    ["> [!WARNING] Watch", { icon: "\u26A0\uFE0F", color: "yellow" }, "Watch"],
    ["> [!TIP|purple] \u{1F389} Party", { icon: "\u{1F389}", color: "purple" }, "Party"],
    ["> [!CAUTION]", { icon: "\u{1F6A8}", color: "red" }, ""],
    ["> [!IMPORTANT] x", { icon: "\u2757", color: "purple" }, "x"],
    ["> [!DANGER|teal] x\n> second line", { icon: "\u{1F4A1}", color: "red" }, "x\nsecond line"],
    ["> [!NOTE|gray] \u{1F4A1}\n> body", { icon: "\u{1F4A1}", color: "gray" }, "body"],
  ])("reads %j as a callout", (md, attrs, text) => {
    const b = first(md);
    expect(b.type).toBe("callout");
    expect(b.attrs).toMatchObject(attrs);
    expect((b.content ?? []).map((n) => (n.type === "hardBreak" ? "\n" : n.text)).join("")).toBe(text);
  });

  it.each([
    ["blue", "[!NOTE]"],
    ["green", "[!TIP]"],
    ["gray", "[!NOTE|gray]"],
    ["pink", "[!NOTE|pink]"],
  ])("writes a %s callout's marker", (color, marker) => {
    expect(docToMarkdown(doc(c(block("callout", { icon: "\u{1F4A1}", color }, [txt("x")]))))).toContain(`> ${marker} \u{1F4A1}\n> x`);
  });

  it("forms one list of consecutive check and bullet items and keeps a numbered start", () => {
    const md = docToMarkdown(
      doc(
        c(block("checkListItem", { checked: true }, [txt("a")])),
        c(block("checkListItem", { checked: false }, [txt("b")])),
        c(block("bulletListItem", undefined, [txt("c")])),
        c(p(txt("gap"))),
        c(block("numberedListItem", { start: 3 }, [txt("x")])),
        c(block("numberedListItem", { start: null }, [txt("y")])),
      ),
    );
    expect(md).toBe("- [x] a\n- [ ] b\n- c\n\ngap\n\n3. x\n4. y\n");
    expect(outlines(markdownToDoc(md)).map((o) => (o as string[])[0])).toEqual([
      "checkListItem", "checkListItem", "bulletListItem", "paragraph", "numberedListItem", "numberedListItem",
    ]);
    expect(tops(markdownToDoc(md)).map((n) => blockOf(n)!.attrs?.start)).toEqual([undefined, undefined, undefined, undefined, 3, null]);
  });

  it("gathers a details block whose end comes several paragraphs later", () => {
    const md = "<details>\n<summary>Open *me*</summary>\n\none\n\ntwo\n\n<details><summary>in</summary>\n\ndeep\n\n</details>\n\nthree\n\n</details>\n\nafter";
    expect(outlines(markdownToDoc(md))).toEqual([
      ["toggleListItem", "Open me", [["paragraph", "one"], ["paragraph", "two"], ["toggleListItem", "in", [["paragraph", "deep"]]], ["paragraph", "three"]]],
      ["paragraph", "after"],
    ]);
  });

  it.each([
    ["one non-empty column", "<!-- qv:columns -->\n\n<!-- qv:column -->\n\nonly\n\n<!-- qv:column -->\n\n<!-- qv:/columns -->", [["paragraph", "only"]]],
    ["no closing marker", "<!-- qv:columns -->\n\na\n\n<!-- qv:column -->\n\nb", [["paragraph", "a"], ["paragraph", "b"]]],
    ["JSON that is not a record", "<!-- qv:columns [1] -->\n\n<!-- qv:column -->\n\na\n\n<!-- qv:column -->\n\nb\n\n<!-- qv:/columns -->", [["paragraph", "a"], ["paragraph", "b"]]],
    ["blocks before the first column", "<!-- qv:columns -->\n\nlead\n\n<!-- qv:column -->\n\na\n\n<!-- qv:column -->\n\nb\n\n<!-- qv:/columns -->", [["columnList", "", [["column", "", [["paragraph", "lead"], ["paragraph", "a"]]], ["column", "", [["paragraph", "b"]]]]]]],
  ])("reads a column layout with %s", (_name, md, expected) => {
    expect(outlines(markdownToDoc(md))).toEqual(expected);
  });

  it("reads column widths from numbers and numeric texts only", () => {
    const md = '<!-- qv:columns {"widths":["2",-1,"x",0.5]} -->\n\n<!-- qv:column -->\n\na\n\n<!-- qv:column -->\n\nb\n\n<!-- qv:column -->\n\nc\n\n<!-- qv:column -->\n\nd\n\n<!-- qv:/columns -->';
    const widths = childrenOf(tops(markdownToDoc(md))[0]).map((col) => blockOf(col)!.attrs?.width);
    expect(widths).toEqual([2, null, null, 0.5]);
  });

  it("reads standalone links as blocks and inline links as marks or mentions", () => {
    const md = [
      "<https://example.com>",
      "[Page](qv:page:P1)",
      '[Page](qv:page:P2 "inline")',
      `[file.pdf](blob:${"b".repeat(64)} "the cap")`,
      "[plain](https://example.com)",
      "see [day](qv:date:2025-05-06) and [p](qv:page:P3)",
    ].join("\n\n");
    const blocks = tops(markdownToDoc(md)).map((n) => blockOf(n)!);
    expect(blocks.map((b) => b.type)).toEqual(["bookmark", "pageLink", "paragraph", "attachment", "paragraph", "paragraph"]);
    expect(blocks[2].content).toEqual([{ type: "pageMention", attrs: { pageId: "P2" } }]);
    expect(blocks[3].attrs).toMatchObject({ name: "file.pdf", caption: "the cap", size: null, mime: "" });
    expect(blocks[5].content!.map((n) => n.type)).toEqual(["text", "dateMention", "text", "pageMention"]);
  });

  it.each([
    ["javascript:alert(1)", false],
    ["JaVaScRiPt:alert(1)", false],
    ["file:///etc/passwd", false],
    ["data:text/html,x", false],
    ["vbscript:x", false],
    ["https://ok.io", true],
    ["mailto:a@b.c", true],
    ["tel:+123", true],
    ["/w/ws/p/page", true],
    ["norvane:db/x", true],
  ])("keeps a link to %s only when its scheme is allowed", (href, kept) => {
    const b = first(`x [t](${href})`);
    const marks = b.content!.flatMap((n) => n.marks ?? []);
    expect(marks.some((m) => m.type === "link")).toBe(kept);
    expect(b.content!.map((n) => n.text).join("")).toBe("x t");
  });

  it("does not turn a script autolink into a bookmark", () => {
    expect(first("<javascript:alert(1)>").type).toBe("paragraph");
  });

  it("consults the resolvers", () => {
    const tree = markdownToDoc("![a](local.png) text ![gone](x.png)\n\n[Doc](doc.md)\n\nsee [Doc](doc.md)\n\n[f](files/a.bin)", {
      resolveImage: (src) => (src === "local.png" ? { src: "blob:" + "c".repeat(64) } : null),
      resolveLink: (href, _text, alone) =>
        href === "doc.md" ? { kind: "page", pageId: alone ? "BLOCK" : "MENTION" } : { kind: "attachment", src: "blob:" + "d".repeat(64), name: "a.bin", size: 3, mime: "x/y" },
    });
    const blocks = tops(tree).map((n) => blockOf(n)!);
    expect(blocks.map((b) => b.type)).toEqual(["image", "paragraph", "pageLink", "paragraph", "attachment"]);
    expect(blocks[0].attrs).toMatchObject({ src: "blob:" + "c".repeat(64), alt: "a" });
    expect(blocks[1].content).toEqual([{ type: "text", text: " text gone" }]);
    expect(blocks[2].attrs).toEqual({ pageId: "BLOCK" });
    expect(blocks[3].content![1]).toEqual({ type: "pageMention", attrs: { pageId: "MENTION" } });
    expect(blocks[4].attrs).toMatchObject({ name: "a.bin", size: 3, mime: "x/y" });
  });

  it("keeps only safe picture sources without a resolver", () => {
    const blocks = tops(markdownToDoc("![a](javascript:x)\n\n![b](https://x.io/b.png)")).map((n) => blockOf(n)!);
    expect(blocks.map((b) => b.type)).toEqual(["paragraph", "image"]);
  });

  it("reads inline HTML marks and a heading level clamped to four", () => {
    const b = first('<u>u</u><mark>y</mark><mark data-color="red">r</mark><span data-color="nope">s</span><span data-text-color="blue">b</span>');
    expect(b.content!.map((n) => [n.text, n.marks?.map((m) => m.attrs?.color ?? m.type)])).toEqual([
      ["u", ["underline"]],
      ["y", ["yellow"]],
      ["r", ["red"]],
      ["s", undefined],
      ["b", ["blue"]],
    ]);
    expect(first("###### deep").attrs?.level).toBe(4);
  });

  it("uses the links' and pages' titles given by the caller", () => {
    const md = docToMarkdown(doc(c(block("pageLink", { pageId: "P" })), c(block("database", { databaseId: "D" }))), {
      pageTitle: () => "Plans",
      pageHref: (id) => `./${id}.md`,
      databaseTitle: () => "Tasks",
    });
    expect(md).toBe("[Plans](./P.md)\n\n[Tasks](norvane:db/D)\n");
  });

  it("writes self links as bare addresses on request", () => {
    const tree = doc(c(p(txt("https://a.io", [{ type: "link", attrs: { href: "https://a.io" } }]))));
    expect(docToMarkdown(tree, { selfLinksAsText: true })).toBe("https://a.io\n");
    expect(docToMarkdown(tree)).toBe("[https://a.io](https://a.io)\n");
  });

  it("moves white space outside strong and emphasis", () => {
    expect(docToMarkdown(doc(c(p(txt("a"), txt(" b ", [{ type: "bold" }]), txt("c")))))).toBe("a **b** c\n");
  });
});

describe("Markdown tables", () => {
  const t = (rows: JsonNode[], attrs?: Record<string, unknown>) => doc(c(table(rows, { headerRow: true, ...attrs })));

  it("writes no comment for a plain table with a header row", () => {
    const md = docToMarkdown(t([row(cell([txt("a")]), cell([txt("b")])), row(cell([txt("1")]), cell([txt("2")]))]));
    expect(md).toBe("| a | b |\n| - | - |\n| 1 | 2 |\n");
    expect(blockOf(tops(markdownToDoc(md))[0])!.attrs).toMatchObject({ headerRow: true, headerColumn: false });
  });

  it.each<[string, JsonNode]>([
    ["a merged cell", t([row(cell([txt("wide")], { colspan: 2, rowspan: 2 }), cell([txt("c")])), row(cell([txt("d")])), row(cell([txt("e")]), cell(), cell())])],
    ["no header row and a header column", t([row(cell([txt("a")]), cell())], { headerRow: false, headerColumn: true })],
    ["colors", t([row(cell([txt("a")], { textColor: "red" }), cell([], { backgroundColor: "blue" }))], { columnColors: '[{"text":"green","background":null},{"text":null,"background":null}]' })],
    ["row colors and cell alignments", t([{ ...row(cell([txt("a")], { textAlign: "center" }), cell()), attrs: { textColor: null, backgroundColor: "pink" } }, row(cell([txt("b")], { textAlign: "right" }), cell([], { textAlign: "center" })), row(cell([], { textAlign: "center" }), cell())])],
    ["line breaks and pipes in math", t([row(cell([txt("a"), { type: "hardBreak" }, txt("b")]), cell([{ type: "inlineEquation", attrs: { latex: "|x|" } }, txt(" a|b")]))])],
  ])("keeps %s", (_name, tree) => {
    expect(roundTrip(tree)).toEqual(normal(tree));
  });

  it("writes merged cells into the extras comment", () => {
    const md = docToMarkdown(t([row(cell([txt("w")], { colspan: 2 })), row(cell(), cell())]));
    expect(md.split("\n")[0]).toBe('<!-- qv:table {"spans":[[0,0,1,2]]} -->');
  });

  it("ignores spans that overlap or cover one cell and reports cut tables", () => {
    const md = '<!-- qv:table {"spans":[[0,0,2,2],[1,1,2,2],[0,2,1,1],[0,2,9,9]]} -->\n| a | b | c |\n|---|---|---|\n| d | e | f |';
    const rows = blockOf(tops(markdownToDoc(md))[0])!.content!;
    // The second row is covered entirely; it keeps one empty cell.
    expect(rows.map((r) => r.content!.map((x) => [x.attrs?.rowspan, x.attrs?.colspan]))).toEqual([[[2, 2], [2, 1]], [[1, 1]]]);
    const cuts: unknown[] = [];
    const wide = `| ${Array.from({ length: 105 }, (_, i) => `h${i}`).join(" | ")} |\n|${" - |".repeat(105)}`;
    markdownToDoc(wide, { onTableClamped: (cut) => cuts.push(cut) });
    expect(cuts).toEqual([{ cutRows: 0, cutColumns: 5 }]);
  });
});
