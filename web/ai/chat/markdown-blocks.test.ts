import { describe, expect, it } from "vitest";
import { parseBlocks, parseInline, splitCells } from "@/ai/chat/markdown-blocks";

describe("answer Markdown", () => {
  it("reads code, tables, headings, rules, quotes, lists, tasks and paragraphs", () => {
    const md = [
      "# Title",
      "Line one",
      "line two",
      "",
      "```ts",
      "const a = 1;",
      "```",
      "| Name | Count |",
      "| :--- | ---: |",
      "| a | 1 | extra |",
      "| b |",
      "---",
      "> quoted",
      "- [x] done",
      "- [ ] open",
      "1. first",
      "2. second",
    ].join("\n");
    expect(parseBlocks(md)).toEqual([
      { kind: "heading", level: 1, text: "Title" },
      { kind: "paragraph", text: "Line one\nline two" },
      { kind: "code", lang: "ts", text: "const a = 1;" },
      { kind: "table", header: ["Name", "Count"], align: ["left", "right"], rows: [["a", "1"], ["b", ""]] },
      { kind: "rule" },
      { kind: "quote", text: "quoted" },
      { kind: "list", ordered: false, items: [{ text: "done", task: true, checked: true }, { text: "open", task: true, checked: false }] },
      { kind: "list", ordered: true, items: [{ text: "first" }, { text: "second" }] },
    ]);
  });

  it("splits cells except at escaped bars, inside code and inside [[…]]", () => {
    expect(splitCells("| a \\| b | `x|y` | [[id|Title]] |")).toEqual(["a | b", "`x|y`", "[[id|Title]]"]);
  });

  it("reads inline marks, citations and links; other link targets keep only their text", () => {
    expect(parseInline("See [Plan](qv:page:p1), [[p2|Notes]], [site](https://x.test) and [bad](javascript:alert(1)) **bold *it* more** `<b>`")).toEqual([
      { kind: "text", text: "See " },
      { kind: "citation", id: "p1", title: "Plan" },
      { kind: "text", text: ", " },
      { kind: "citation", id: "p2", title: "Notes" },
      { kind: "text", text: ", " },
      { kind: "link", href: "https://x.test", children: [{ kind: "text", text: "site" }] },
      { kind: "text", text: " and " },
      { kind: "text", text: "bad" },
      { kind: "text", text: ") " },
      { kind: "bold", children: [{ kind: "text", text: "bold " }, { kind: "italic", children: [{ kind: "text", text: "it" }] }, { kind: "text", text: " more" }] },
      { kind: "text", text: " " },
      { kind: "code", text: "<b>" },
    ]);
  });
});
