// Tables: the table block, its rows and cells, and their roles for table editing.
import { Extension, Node, mergeAttributes } from "@tiptap/core";
import { colorOrNull } from "./colors";
import { dataAttr } from "./htmlAttrs";
import { textAlignAttr } from "./blockNode";
import { writeColumnColors, readColumnColors } from "./columnColors";

const colorAttrs = () => ({
  textColor: dataAttr("textColor", null, { read: colorOrNull }),
  backgroundColor: dataAttr("backgroundColor", null, { read: colorOrNull }),
});

function readSpan(el: HTMLElement, name: string): number {
  const n = Number.parseInt(el.getAttribute(name) ?? "", 10);
  return Number.isFinite(n) && n >= 1 ? n : 1;
}

/** "120,80" as [120, 80]; null unless every entry is a positive number. */
export function readColwidth(raw: string | null): number[] | null {
  if (!raw) return null;
  const widths = raw.split(",").map((p) => Number(p.trim()));
  return widths.length > 0 && widths.every((w) => Number.isFinite(w) && w > 0) ? widths : null;
}

export const Table = Node.create({
  name: "table",
  group: "blockContent",
  content: "tableRow+",
  isolating: true,
  addAttributes: () => ({
    headerRow: dataAttr("headerRow", false),
    headerColumn: dataAttr("headerColumn", false),
    columnColors: dataAttr("columnColors", "[]", { read: (v) => writeColumnColors(readColumnColors(v)) }),
  }),
  parseHTML: () => [
    {
      tag: 'div[data-content-type="table"]',
      contentElement: (dom: HTMLElement) => dom.querySelector("tbody") ?? dom.querySelector("table") ?? dom,
    },
  ],
  renderHTML: ({ HTMLAttributes }) => [
    "div",
    mergeAttributes({ "data-content-type": "table" }, HTMLAttributes),
    ["table", ["tbody", 0]],
  ],
});

export const TableRow = Node.create({
  name: "tableRow",
  content: "tableCell+",
  addAttributes: colorAttrs,
  parseHTML: () => [{ tag: "tr" }],
  renderHTML: ({ HTMLAttributes }) => ["tr", HTMLAttributes, 0],
});

export const TableCell = Node.create({
  name: "tableCell",
  content: "inline*",
  isolating: true,
  addAttributes: () => ({
    colspan: {
      default: 1,
      parseHTML: (el: HTMLElement) => readSpan(el, "colspan"),
      renderHTML: (a: Record<string, unknown>) => (a.colspan !== 1 ? { colspan: a.colspan } : {}),
    },
    rowspan: {
      default: 1,
      parseHTML: (el: HTMLElement) => readSpan(el, "rowspan"),
      renderHTML: (a: Record<string, unknown>) => (a.rowspan !== 1 ? { rowspan: a.rowspan } : {}),
    },
    colwidth: {
      default: null,
      parseHTML: (el: HTMLElement) => readColwidth(el.getAttribute("data-colwidth")),
      renderHTML: (a: Record<string, unknown>) =>
        Array.isArray(a.colwidth) ? { "data-colwidth": a.colwidth.join(",") } : {},
    },
    textAlign: textAlignAttr(),
    ...colorAttrs(),
  }),
  parseHTML: () => [{ tag: "td" }, { tag: "th" }],
  renderHTML: ({ HTMLAttributes }) => ["td", HTMLAttributes, 0],
});

const TABLE_ROLES: Record<string, string> = { table: "table", tableRow: "row", tableCell: "cell" };

/** Marks the table nodes with the roles table editing looks for. */
export const TableRoles = Extension.create({
  name: "tableRole",
  extendNodeSchema(extension) {
    const role = TABLE_ROLES[extension.name];
    return role ? { tableRole: role } : {};
  },
});
