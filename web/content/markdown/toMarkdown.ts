// Block trees to Markdown text.
import type { BlockContent, List, ListItem, PhrasingContent, Root, RootContent, Table, TableRow, AlignType } from "mdast";
import { toMarkdown } from "mdast-util-to-markdown";
import { gfmToMarkdown } from "mdast-util-gfm";
import { mathToMarkdown } from "mdast-util-math";
import { readColumnColors } from "@/content/blocks/columnColors";
import { normalizeTable } from "@/content/blocks/normalizeTable";
import { blockOf, childrenOf } from "@/content/blocks/tree";
import { isTextAlign, type JsonNode, type TextAlign } from "@/content/blocks/types";
import { colorOrNull } from "@/content/blocks/colors";
import { alertMarker } from "./callouts";
import { writeInline } from "./inlineWrite";
import { writeTableExtras, type ColorEntry, type Span, type TableExtras } from "./tableExtras";
import type { ToMarkdownOptions } from "./options";

type Flow = RootContent;

const html = (value: string): Flow => ({ type: "html", value });
const para = (children: PhrasingContent[]): Flow => ({ type: "paragraph", children });
const BR = "<br>";

const extensions = [gfmToMarkdown(), mathToMarkdown({ singleDollarTextMath: true })];
const WRITE_OPTIONS = {
  extensions,
  bullet: "-",
  rule: "-",
  emphasis: "*",
  strong: "*",
  fences: true,
  listItemIndent: "one",
  incrementListMarker: true,
  resourceLink: true,
} as const;

interface Ctx {
  options: ToMarkdownOptions;
}

function text(block: JsonNode, ctx: Ctx): PhrasingContent[] {
  return writeInline(block.content, { options: ctx.options });
}

/** A list item's or quote's first paragraph: its text, or "<br>" when it must hold a place. */
function leadParagraph(block: JsonNode, ctx: Ctx, holdPlace: boolean): Flow[] {
  const inline = text(block, ctx);
  if (inline.length) return [para(inline)];
  return holdPlace ? [para([{ type: "html", value: BR }])] : [];
}

const LIST_TYPES = new Set(["bulletListItem", "checkListItem", "numberedListItem"]);
const isBulletLike = (t: string | undefined) => t === "bulletListItem" || t === "checkListItem";

function listItem(container: JsonNode, ctx: Ctx): ListItem {
  const block = blockOf(container)!;
  const kids = childrenOf(container);
  const isCheck = block.type === "checkListItem";
  const children = [...leadParagraph(block, ctx, kids.length > 0 || isCheck), ...writeBlocks(kids, ctx)];
  const loose = kids.some((k) => !LIST_TYPES.has(blockOf(k)?.type ?? ""));
  return {
    type: "listItem",
    spread: loose,
    checked: isCheck ? block.attrs?.checked === true : null,
    children: children as BlockContent[],
  };
}

function columnMarkers(container: JsonNode, ctx: Ctx): Flow[] {
  const columns = childrenOf(container);
  if (columns.length < 2) return writeBlocks(columns.flatMap(childrenOf), ctx);
  const widths = columns.map((c) => {
    const w = blockOf(c)?.attrs?.width;
    return typeof w === "number" && w > 0 ? w : null;
  });
  const open = widths.some((w) => w !== null) ? `<!-- qv:columns ${JSON.stringify({ widths })} -->` : "<!-- qv:columns -->";
  const out: Flow[] = [html(open)];
  for (const column of columns) out.push(html("<!-- qv:column -->"), ...writeBlocks(childrenOf(column), ctx));
  out.push(html("<!-- qv:/columns -->"));
  return out;
}

function colorEntry(attrs: Record<string, unknown> | undefined): ColorEntry | null {
  const t = colorOrNull(attrs?.textColor);
  const b = colorOrNull(attrs?.backgroundColor);
  if (!t && !b) return null;
  const e: ColorEntry = {};
  if (t) e.text = t;
  if (b) e.background = b;
  return e;
}

function tableFlow(table: JsonNode): Flow[] {
  const totalSpan = (table.content ?? []).reduce(
    (n, r) => n + (r.content ?? []).reduce((m, c) => m + Math.max(1, Number(c.attrs?.colspan) || 1), 0),
    0,
  );
  const rowsIn = table.content ?? [];
  const { table: laid } = normalizeTable(table, Math.max(1, rowsIn.length), Math.max(1, totalSpan));
  const rows = laid.content ?? [];
  // Lay the cells out on the grid.
  const grid: (JsonNode | null)[][] = rows.map(() => []);
  const starts: { r: number; c: number; cell: JsonNode }[] = [];
  let width = 0;
  rows.forEach((row, r) => {
    let c = 0;
    for (const cell of row.content ?? []) {
      while (grid[r][c] !== undefined) c++;
      const cs = Number(cell.attrs?.colspan) || 1;
      const rs = Number(cell.attrs?.rowspan) || 1;
      for (let y = r; y < r + rs && y < rows.length; y++) for (let x = c; x < c + cs; x++) grid[y][x] = y === r && x === c ? cell : null;
      starts.push({ r, c, cell });
      c += cs;
      width = Math.max(width, c);
    }
  });

  const alignOf = (cell: JsonNode): TextAlign => (isTextAlign(cell.attrs?.textAlign) ? cell.attrs!.textAlign as TextAlign : "left");
  const columnAlign: TextAlign[] = [];
  for (let c = 0; c < width; c++) {
    const counts = new Map<TextAlign, number>();
    let best: TextAlign = "left";
    let bestCount = 0;
    for (const s of starts) {
      if (s.c !== c) continue;
      const a = alignOf(s.cell);
      const n = (counts.get(a) ?? 0) + 1;
      counts.set(a, n);
      if (n > bestCount) {
        best = a;
        bestCount = n;
      }
    }
    columnAlign.push(best);
  }

  const spans: Span[] = [];
  const aligns: Record<string, TextAlign> = {};
  const cellColors: Record<string, ColorEntry> = {};
  for (const s of starts) {
    const rs = Number(s.cell.attrs?.rowspan) || 1;
    const cs = Number(s.cell.attrs?.colspan) || 1;
    if (rs > 1 || cs > 1) spans.push([s.r, s.c, rs, cs]);
    const a = alignOf(s.cell);
    if (a !== columnAlign[s.c]) aligns[`${s.r},${s.c}`] = a;
    const color = colorEntry(s.cell.attrs);
    if (color) cellColors[`${s.r},${s.c}`] = color;
  }
  const rowColors: Record<string, ColorEntry> = {};
  rows.forEach((row, r) => {
    const color = colorEntry(row.attrs);
    if (color) rowColors[String(r)] = color;
  });
  const columns = readColumnColors(table.attrs?.columnColors).map((e) => {
    const out: ColorEntry = {};
    if (e.text) out.text = e.text;
    if (e.background) out.background = e.background;
    return out;
  });
  const extras: TableExtras = {
    headerRow: table.attrs?.headerRow === true,
    headerColumn: table.attrs?.headerColumn === true,
    spans,
    colors: { columns, rows: rowColors, cells: cellColors },
    aligns,
  };

  const mdRows: TableRow[] = grid.map((line) => ({
    type: "tableRow",
    children: Array.from({ length: width }, (_, c) => ({
      type: "tableCell" as const,
      children: line[c] ? writeInline(line[c]!.content, { options: {}, inTable: true }) : [],
    })),
  }));
  const mdTable: Table = {
    type: "table",
    align: columnAlign.map((a): AlignType => (a === "left" ? null : a)),
    children: mdRows,
  };
  const comment = writeTableExtras(extras);
  return comment ? [html(comment), mdTable] : [mdTable];
}

function blockFlow(container: JsonNode, ctx: Ctx): Flow[] {
  const block = blockOf(container);
  if (!block) return [];
  const a = block.attrs ?? {};
  const o = ctx.options;
  const kids = childrenOf(container);
  const following = () => writeBlocks(kids, ctx);
  const str = (v: unknown) => (typeof v === "string" ? v : "");
  switch (block.type) {
    case "paragraph": {
      const inline = text(block, ctx);
      return [para(inline.length ? inline : [{ type: "html", value: BR }]), ...following()];
    }
    case "heading": {
      const depth = Math.min(6, Math.max(1, Number(a.level) || 1)) as 1 | 2 | 3 | 4 | 5 | 6;
      return [{ type: "heading", depth, children: text(block, ctx) }, ...following()];
    }
    case "quote":
      return [{ type: "blockquote", children: [...leadParagraph(block, ctx, kids.length > 0), ...following()] as BlockContent[] }];
    case "callout": {
      const marker = `${alertMarker(a.color)} ${str(a.icon)}`.trimEnd();
      const inline = text(block, ctx);
      const first = para(inline.length ? [{ type: "html", value: marker + "\n" }, ...inline] : [{ type: "html", value: marker }]);
      return [{ type: "blockquote", children: [first, ...following()] as BlockContent[] }];
    }
    case "toggleListItem": {
      const summary = toMarkdown({ type: "root", children: [para(text(block, ctx))] }, WRITE_OPTIONS).trim();
      const open = `<details>\n<summary>${summary}</summary>`;
      if (kids.length === 0) return [html(`${open}\n</details>`)];
      return [html(open), ...following(), html("</details>")];
    }
    case "codeBlock":
      return [{ type: "code", lang: str(a.language) || null, value: (block.content ?? []).map((t) => t.text ?? "").join("") }, ...following()];
    case "divider":
      return [{ type: "thematicBreak" }, ...following()];
    case "equation":
      return [{ type: "math", value: str(a.latex) }, ...following()];
    case "image": {
      const src = str(a.src);
      const url = o.blobHref?.(src, "image") || src;
      return [para([{ type: "image", url, alt: str(a.alt), title: str(a.caption) || null }]), ...following()];
    }
    case "attachment": {
      const src = str(a.src);
      const name = str(a.name) || "file";
      const url = o.blobHref?.(src, "attachment", name) || src;
      return [para([{ type: "link", url, title: str(a.caption) || null, children: [{ type: "text", value: name }] }]), ...following()];
    }
    case "bookmark": {
      const url = str(a.url);
      const node: PhrasingContent = /^[^\s<>]+$/.test(url) && /^[a-z][a-z0-9+.-]*:/i.test(url)
        ? { type: "html", value: `<${url}>` }
        : { type: "link", url, title: null, children: [{ type: "text", value: url }] };
      return [para([node]), ...following()];
    }
    case "pageLink": {
      const id = str(a.pageId);
      const title = o.pageTitle?.(id) || "Untitled";
      return [para([{ type: "link", url: o.pageHref?.(id) || `qv:page:${id}`, title: null, children: [{ type: "text", value: title }] }]), ...following()];
    }
    case "database": {
      const id = str(a.databaseId);
      const title = o.databaseTitle?.(id) || "Database";
      return [para([{ type: "link", url: o.databaseHref?.(id) || `norvane:db/${id}`, title: null, children: [{ type: "text", value: title }] }]), ...following()];
    }
    case "dailyTasks":
      return [para([{ type: "emphasis", children: [{ type: "text", value: "Daily tasks" }] }]), ...following()];
    case "canvasFrame": {
      const caption = str(a.caption);
      const children: PhrasingContent[] = [{ type: "emphasis", children: [{ type: "text", value: "Canvas frame" }] }];
      if (caption) children.push({ type: "text", value: ` \u2014 ${caption}` });
      return [para(children), ...following()];
    }
    case "columnList":
      return columnMarkers(container, ctx);
    case "column":
      return following();
    case "table":
      return [...tableFlow(block), ...following()];
    default: {
      const inline = text(block, ctx);
      return [...(inline.length ? [para(inline)] : []), ...following()];
    }
  }
}

/** A list of containers as Markdown flow content. */
export function writeBlocks(containers: readonly JsonNode[], ctx: Ctx): Flow[] {
  const out: Flow[] = [];
  let i = 0;
  while (i < containers.length) {
    const type = blockOf(containers[i])?.type;
    if (isBulletLike(type) || type === "numberedListItem") {
      const ordered = type === "numberedListItem";
      const items: JsonNode[] = [];
      while (i < containers.length) {
        const t = blockOf(containers[i])?.type;
        if (ordered ? t !== "numberedListItem" : !isBulletLike(t)) break;
        items.push(containers[i++]);
      }
      const start = blockOf(items[0])?.attrs?.start;
      const list: List = {
        type: "list",
        ordered,
        start: ordered ? (typeof start === "number" && Number.isInteger(start) && start >= 0 ? start : 1) : null,
        spread: false,
        children: items.map((item) => listItem(item, ctx)),
      };
      out.push(list);
      continue;
    }
    out.push(...blockFlow(containers[i++], ctx));
  }
  return out;
}

function isLoneEmptyParagraph(tree: JsonNode): boolean {
  const groups = tree.content ?? [];
  if (groups.length !== 1) return false;
  const containers = groups[0].content ?? [];
  if (containers.length !== 1) return false;
  const block = blockOf(containers[0]);
  return block?.type === "paragraph" && !(block.content?.length) && childrenOf(containers[0]).length === 0;
}

/** The tree as Markdown; a tree of one empty paragraph gives the empty text. */
export function docToMarkdown(tree: JsonNode, options: ToMarkdownOptions = {}): string {
  if (isLoneEmptyParagraph(tree)) return "";
  const ctx: Ctx = { options };
  const flow = (tree.content ?? []).flatMap((group) => writeBlocks(group.content ?? [], ctx));
  return toMarkdown({ type: "root", children: flow }, WRITE_OPTIONS);
}
