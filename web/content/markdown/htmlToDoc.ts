// HTML (from the clipboard or other applications' exports) to a page tree.
import type { Element, ElementContent, Parents as HastParents } from "hast";
import type { Nodes as MdastNodes, PhrasingContent, Root as MdastRoot, Table, TableRow, TableCell } from "mdast";
import { fromHtml } from "hast-util-from-html";
import { toMdast, type Handle, type State } from "hast-util-to-mdast";
import { toText } from "hast-util-to-text";
import { isColorName } from "@/content/blocks/colors";
import { isTextAlign, type JsonNode, type TextAlign } from "@/content/blocks/types";
import { cleanHtml } from "./htmlClean";
import type { BlockNode } from "./gather";
import type { HtmlTableData } from "./tableRead";
import type { Span } from "./tableExtras";
import type { ToBlocksOptions } from "./options";
import { mdastToDoc } from "./toBlocks";

const html = (value: string): PhrasingContent => ({ type: "html", value });
const prop = (node: Element, name: string): string => {
  const v = node.properties[name];
  return v === undefined || v === null ? "" : String(v);
};
const childElements = (node: Element, tags: string[]): Element[] =>
  node.children.filter((c): c is Element => c.type === "element" && tags.includes(c.tagName));

function phrasingOf(nodes: MdastNodes[]): PhrasingContent[] {
  return nodes.flatMap((n) => (n.type === "paragraph" ? n.children : [n as PhrasingContent]));
}

const details: Handle = (state, node) => {
  const summary = childElements(node, ["summary"])[0];
  const rest: Element = { ...node, children: node.children.filter((c) => c !== summary) };
  return {
    type: "qvToggle",
    summary: summary ? phrasingOf(state.all(summary) as MdastNodes[]) : [],
    children: state.toFlow(state.all(rest)) as BlockNode[],
  } as never;
};

const callout: Handle = (state, node) =>
  ({ type: "qvCallout", icon: prop(node, "dataIcon"), color: prop(node, "dataColor"), children: state.toFlow(state.all(node)) }) as never;

const columns: Handle = (state, node) => {
  const cols = childElements(node, ["qv-column"]);
  const widths = cols.map((c) => {
    const w = Number(c.properties.dataWidth);
    return Number.isFinite(w) && w > 0 ? w : null;
  });
  return {
    type: "qvColumns",
    widths: widths.some((w) => w !== null) ? widths : null,
    before: [],
    columns: cols.map((c) => state.toFlow(state.all(c))),
  } as never;
};

const wrapHtml = (open: string, close: string): Handle => (state, node) => [html(open), ...(state.all(node) as PhrasingContent[]), html(close)];

const mark: Handle = (state, node) => {
  const c = [prop(node, "dataHighlightColor"), prop(node, "dataColor")].find(isColorName) ?? "yellow";
  return wrapHtml(`<mark data-color="${c}">`, "</mark>")(state, node, undefined);
};

const span: Handle = (state, node) => {
  const c = [prop(node, "dataTextColor"), prop(node, "dataColor")].find(isColorName);
  return c ? wrapHtml(`<span data-color="${c}">`, "</span>")(state, node, undefined) : state.all(node);
};

const LANGUAGE = /^(?:language-|lang-|highlight-source-|highlight-text-)(.+)$/;
function languageOf(...nodes: (Element | HastParents | undefined)[]): string | null {
  for (const n of nodes) {
    if (!n || n.type !== "element") continue;
    const cls: unknown = n.properties.className;
    for (const c of Array.isArray(cls) ? cls.map(String) : []) {
      const m = LANGUAGE.exec(c);
      if (m) return m[1];
    }
  }
  return null;
}

const pre: Handle = (_state, node, parent) => {
  const code = childElements(node, ["code"])[0];
  return { type: "code", lang: languageOf(node, code, parent), meta: null, value: toText(node).replace(/\r?\n$/, "") };
};

function cellAlign(cell: Element): TextAlign | null {
  const a = prop(cell, "align").toLowerCase();
  if (isTextAlign(a)) return a;
  const m = /text-align\s*:\s*(left|center|right)/i.exec(prop(cell, "style"));
  return m ? (m[1].toLowerCase() as TextAlign) : null;
}

const table: Handle = (state, node) => {
  const rowEls: Element[] = [];
  const collect = (n: Element) => {
    for (const c of n.children) {
      if (c.type !== "element") continue;
      if (c.tagName === "tr") rowEls.push(c);
      else if (["thead", "tbody", "tfoot"].includes(c.tagName)) collect(c);
    }
  };
  collect(node);
  const grid: (TableCell | null | undefined)[][] = rowEls.map(() => []);
  const spans: Span[] = [];
  const aligns: Record<string, TextAlign> = {};
  const firstCells: Element[][] = rowEls.map(() => []);
  let width = 0;
  rowEls.forEach((tr, r) => {
    let c = 0;
    for (const cell of childElements(tr, ["td", "th"])) {
      while (grid[r][c] !== undefined) c++;
      firstCells[r].push(cell);
      const whole = (v: unknown) => {
        const n = Number.parseInt(String(v ?? ""), 10);
        return Number.isFinite(n) && n >= 1 ? n : 1;
      };
      const cs = Math.min(whole(cell.properties.colSpan), 1000);
      const rs = Math.min(whole(cell.properties.rowSpan), rowEls.length - r);
      const content: TableCell = { type: "tableCell", children: phrasingOf(state.all(cell) as MdastNodes[]) };
      for (let y = r; y < r + rs; y++) for (let x = c; x < c + cs; x++) grid[y][x] = y === r && x === c ? content : null;
      if (cs > 1 || rs > 1) spans.push([r, c, rs, cs]);
      const align = cellAlign(cell);
      if (align) aligns[`${r},${c}`] = align;
      c += cs;
      width = Math.max(width, c);
    }
  });
  const rows: TableRow[] = grid.map((line) => ({
    type: "tableRow",
    children: Array.from({ length: Math.max(1, width) }, (_, x) => line[x] ?? { type: "tableCell", children: [] }),
  }));
  const qvHtml: HtmlTableData = {
    headerRow: firstCells[0]?.length > 0 && firstCells[0].every((c) => c.tagName === "th"),
    headerColumn: firstCells.length > 1 && firstCells.slice(1).every((cells) => cells[0]?.tagName === "th"),
    spans,
    aligns,
  };
  const out: Table = { type: "table", align: [], children: rows, data: { qvHtml } as Table["data"] };
  return out;
};

const handlers: Record<string, Handle> = {
  details,
  "qv-callout": callout,
  "qv-columns": columns,
  u: wrapHtml("<u>", "</u>"),
  ins: wrapHtml("<u>", "</u>"),
  mark,
  span,
  pre,
  table,
};

/** A page tree for an HTML text; never fails on malformed input. */
export function htmlToDoc(text: string, options: ToBlocksOptions = {}): JsonNode {
  const tree = cleanHtml(fromHtml(text, { fragment: true }));
  const mdast = toMdast(tree, { handlers }) as MdastRoot;
  return mdastToDoc(mdast, options);
}

export type { State, ElementContent };
