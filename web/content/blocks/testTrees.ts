// Block trees shared by the tests of this folder and of the converters.
import type { JsonMark, JsonNode } from "./types";

export const txt = (text: string, marks?: JsonMark[]): JsonNode => (marks ? { type: "text", text, marks } : { type: "text", text });

let counter = 0;
/** A container with a readable id ("b1", "b2", ...) unless one is given. */
export function c(block: JsonNode, children: JsonNode[] = [], id?: string): JsonNode {
  const node: JsonNode = { type: "blockContainer", attrs: { id: id ?? `b${++counter}` }, content: [block] };
  if (children.length) node.content!.push({ type: "blockGroup", content: children });
  return node;
}

export const doc = (...containers: JsonNode[]): JsonNode => ({
  type: "doc",
  content: [{ type: "blockGroup", content: containers }],
});

export const block = (type: string, attrs?: Record<string, unknown>, content?: JsonNode[]): JsonNode => {
  const node: JsonNode = { type };
  if (attrs) node.attrs = attrs;
  if (content) node.content = content;
  return node;
};

export const p = (...content: JsonNode[]): JsonNode => block("paragraph", undefined, content.length ? content : undefined);

export const cell = (content: JsonNode[] = [], attrs?: Record<string, unknown>): JsonNode =>
  block("tableCell", attrs, content.length ? content : undefined);
export const row = (...cells: JsonNode[]): JsonNode => block("tableRow", undefined, cells);
export const table = (rows: JsonNode[], attrs?: Record<string, unknown>): JsonNode => block("table", attrs, rows);

/** One of every block type, inline node and mark. */
export function everythingTree(): JsonNode {
  return doc(
    c(block("heading", { level: 2 }, [txt("Title")])),
    c(
      p(
        txt("link", [{ type: "link", attrs: { href: "https://example.com" } }]),
        txt(" bold", [{ type: "bold" }]),
        txt(" it", [{ type: "italic" }]),
        txt(" s", [{ type: "strike" }]),
        txt(" u", [{ type: "underline" }]),
        txt(" hi", [{ type: "highlight", attrs: { color: "green" } }]),
        txt(" col", [{ type: "textColor", attrs: { color: "red" } }]),
        txt(" code", [{ type: "bold" }, { type: "code" }]),
        { type: "hardBreak" },
        { type: "inlineEquation", attrs: { latex: "x^2" } },
        { type: "pageMention", attrs: { pageId: "PAGE1" } },
        { type: "dateMention", attrs: { date: "2025-03-09" } },
      ),
    ),
    c(block("bulletListItem", undefined, [txt("bullet")]), [
      c(block("numberedListItem", { start: 3 }, [txt("num")])),
      c(block("checkListItem", { checked: true }, [txt("done")])),
    ]),
    c(block("toggleListItem", undefined, [txt("toggle")]), [c(p(txt("inside")))]),
    c(block("quote", undefined, [txt("quoted")])),
    c(block("callout", { icon: "\u26A0\uFE0F", color: "yellow" }, [txt("careful")])),
    c(block("codeBlock", { language: "ts" }, [txt("let a = 1;\n")])),
    c(block("divider")),
    c(block("equation", { latex: "e=mc^2" })),
    c(block("image", { src: "https://example.com/a.png", alt: "alt", caption: "cap", width: 50 })),
    c(block("attachment", { src: "blob:" + "a".repeat(64), name: "a.pdf", size: 10, mime: "application/pdf" })),
    c(block("bookmark", { url: "https://example.com" })),
    c(block("pageLink", { pageId: "PAGE2" })),
    c(block("database", { databaseId: "DB1" })),
    c(block("canvasFrame", { frameId: "F1", pageId: "PAGE3", title: "Frame", caption: "c" })),
    c(block("dailyTasks", { sources: "all", day: "2025-03-09" })),
    c(block("columnList"), [
      c(block("column", { width: 0.5 }), [c(p(txt("left")))]),
      c(block("column", { width: 0.5 }), [c(p(txt("right")))]),
    ]),
    c(
      table(
        [
          row(cell([txt("h1")]), cell([txt("h2")], { colwidth: [120] })),
          row(cell([txt("a")], { colspan: 2, textAlign: "center", backgroundColor: "gray" })),
        ],
        { headerRow: true, columnColors: '[{"text":"red","background":null}]' },
      ),
    ),
  );
}
