// Turning the blocks of an AFFiNE page document into blocks of the page
// schema. References to other pages, files and databases are left as
// "affine-page:", "affine-blob:" and database node keys, resolved when the
// plan runs.

import { blockContainer, paragraph } from "@/content/blocks/builders";
import type { JsonMark, JsonNode } from "@/content/blocks/types";
import type { Color } from "@/databases";
import { deltaOf, isRecord, listOf, textOf, type AffineBlock, type DeltaPiece } from "./affine-ydoc";
import type { CellPlan, DatabasePlan, PropertyPlan, RowPlan, WarningCode } from "./types";

export const AFFINE_BLOB = "affine-blob:";
export const AFFINE_PAGE = "affine-page:";
export const AFFINE_BLOB_LIMIT = 52428800;

/** Conversion notes of one page, counted by code and text. */
export class PageNotes {
  readonly counts = new Map<string, { code: WarningCode; text: string; n: number }>();
  add(code: WarningCode, text: string, n = 1): void {
    const key = `${code}\u0000${text}`;
    const entry = this.counts.get(key);
    if (entry) entry.n += n;
    else this.counts.set(key, { code, text, n });
  }
}

export type BlobState = "ok" | "missing" | "oversized";

export interface BlockContext {
  guid: string;
  blocks: ReadonlyMap<string, AffineBlock>;
  notes: PageNotes;
  /** Whether a blob key is usable; a usable key is recorded as referenced. */
  blob(key: string): BlobState;
  /** Databases made from the page's database blocks. */
  databases: DatabasePlan[];
  /** Blocks converted already (each at most once per page). */
  done: Set<string>;
}

/** An AFFiNE colour as a palette colour name, or null. */
export function affineColorName(value: unknown): Exclude<Color, "default"> | null {
  let v = value;
  if (isRecord(v)) v = v.light ?? v.normal ?? v.dark;
  if (typeof v !== "string") return null;
  const s = v.toLowerCase();
  if (s.includes("magenta") || s.includes("pink")) return "pink";
  if (s.includes("gray") || s.includes("grey")) return "gray";
  if (s.includes("teal") || s.includes("green")) return "green";
  for (const name of ["red", "orange", "yellow", "blue", "purple", "brown"] as const) if (s.includes(name)) return name;
  return null;
}

const KEPT_LINK = /^(https?|mailto|tel):/i;

/** Rich text as inline nodes. */
export function inlineOf(value: unknown, notes: PageNotes): JsonNode[] {
  const out: JsonNode[] = [];
  for (const piece of deltaOf(value) as DeltaPiece[]) {
    if (typeof piece.insert !== "string") continue;
    const a = piece.attributes ?? {};
    const ref = a.reference;
    if (isRecord(ref) && ref.type === "LinkedPage" && typeof ref.pageId === "string" && ref.pageId !== "") {
      out.push({ type: "pageMention", attrs: { pageId: AFFINE_PAGE + ref.pageId } });
      continue;
    }
    if (a.mention !== undefined && a.mention !== null && a.mention !== false) {
      const text = piece.insert.trim();
      notes.add("downgraded-content", "member mentions became plain text");
      if (text) out.push({ type: "text", text });
      continue;
    }
    if (typeof a.latex === "string" && a.latex !== "") {
      out.push({ type: "inlineEquation", attrs: { latex: a.latex } });
      continue;
    }
    const marks: JsonMark[] = [];
    if (typeof a.link === "string" && a.link !== "") {
      if (KEPT_LINK.test(a.link.trim())) marks.push({ type: "link", attrs: { href: a.link.trim() } });
      else notes.add("downgraded-content", "links with an unsupported address became plain text");
    }
    if (a.bold) marks.push({ type: "bold" });
    if (a.italic) marks.push({ type: "italic" });
    if (a.strike) marks.push({ type: "strike" });
    if (a.underline) marks.push({ type: "underline" });
    const highlight = affineColorName(a.background);
    if (highlight) marks.push({ type: "highlight", attrs: { color: highlight } });
    const color = affineColorName(a.color);
    if (color) marks.push({ type: "textColor", attrs: { color } });
    if (a.code) marks.push({ type: "code" });
    piece.insert.split(/\r?\n/).forEach((part, i) => {
      if (i > 0) out.push({ type: "hardBreak" });
      if (part !== "") out.push(marks.length ? { type: "text", text: part, marks } : { type: "text", text: part });
    });
  }
  return out;
}

const italicLine = (text: string): JsonNode => blockContainer(paragraph([{ type: "text", text, marks: [{ type: "italic" }] }]));

const textBlock = (type: string, content: JsonNode[], attrs: Record<string, unknown> = {}): JsonNode => {
  const node: JsonNode = { type, attrs: { textAlign: "left", ...attrs } };
  if (content.length) node.content = content;
  return node;
};

function fileBlock(ctx: BlockContext, b: AffineBlock): JsonNode[] {
  const image = b.flavour === "affine:image";
  const key = typeof b.props.sourceId === "string" ? b.props.sourceId : "";
  const name = typeof b.props.name === "string" && b.props.name.trim() !== "" ? b.props.name.trim() : "";
  const failed = image ? "Image not imported" : name ? `File "${name}" not imported` : "File not imported";
  if (!key) {
    ctx.notes.add("downgraded-content", `${image ? "images" : "files"} without a source were left out`);
    return [italicLine(failed)];
  }
  const state = ctx.blob(key);
  if (state !== "ok") {
    if (state === "missing") ctx.notes.add("missing-file", "images or files missing from the dump were left out");
    else ctx.notes.add("oversized-file", "images or files over the size limit were left out");
    return [italicLine(failed)];
  }
  const caption = typeof b.props.caption === "string" ? b.props.caption : textOf(b.props.caption);
  if (image) {
    const width = typeof b.props.width === "number" && b.props.width > 0 ? Math.round(b.props.width) : null;
    return [blockContainer({ type: "image", attrs: { src: AFFINE_BLOB + key, alt: "", caption, width } })];
  }
  const size = typeof b.props.size === "number" && b.props.size >= 0 ? b.props.size : null;
  const mime = typeof b.props.type === "string" ? b.props.type : "";
  return [blockContainer({ type: "attachment", attrs: { src: AFFINE_BLOB + key, name: name || "File", size, mime, caption } })];
}

const isFile = (b: AffineBlock | undefined) => b?.flavour === "affine:image" || b?.flavour === "affine:attachment";

/** A text block with its children nested, pictures and files among them placed after it. */
function withChildren(ctx: BlockContext, block: JsonNode, childIds: readonly string[]): JsonNode[] {
  const nested: JsonNode[] = [];
  const after: JsonNode[] = [];
  for (const id of childIds) {
    const child = ctx.blocks.get(id);
    if (isFile(child) && !ctx.done.has(id)) {
      ctx.notes.add("downgraded-content", "images and files inside text blocks moved below them");
      after.push(...convertBlock(ctx, id));
    } else nested.push(...convertBlock(ctx, id));
  }
  return [blockContainer(block, nested), ...after];
}

function bookmarkOf(b: AffineBlock): JsonNode | null {
  const url = typeof b.props.url === "string" ? b.props.url.trim() : "";
  try {
    const parsed = new URL(url);
    if (parsed.protocol !== "http:" && parsed.protocol !== "https:") return null;
  } catch {
    return null;
  }
  const str = (v: unknown) => (typeof v === "string" && v.trim() !== "" ? v : null);
  return { type: "bookmark", attrs: { url, title: str(b.props.title), description: str(b.props.description), image: null, favicon: null } };
}

/** One block and what it holds, as block containers (none, one, or a block followed by moved files). */
export function convertBlock(ctx: BlockContext, id: string): JsonNode[] {
  const b = ctx.blocks.get(id);
  if (!b || ctx.done.has(id)) return [];
  ctx.done.add(id);
  const p = b.props;
  const text = () => inlineOf(p.text, ctx.notes);
  switch (b.flavour) {
    case "affine:paragraph": {
      const type = typeof p.type === "string" ? p.type : "text";
      if (type === "quote") return withChildren(ctx, textBlock("quote", text()), b.children);
      const h = /^h([1-6])$/.exec(type);
      if (h) {
        let level = Number(h[1]);
        if (level > 4) {
          level = 4;
          ctx.notes.add("downgraded-content", "headings 5 and 6 became heading 4");
        }
        return withChildren(ctx, textBlock("heading", text(), { level }), b.children);
      }
      return withChildren(ctx, textBlock("paragraph", text()), b.children);
    }
    case "affine:list": {
      const type = p.type;
      if (type === "numbered") return withChildren(ctx, textBlock("numberedListItem", text(), { start: null }), b.children);
      if (type === "todo") return withChildren(ctx, textBlock("checkListItem", text(), { checked: p.checked === true }), b.children);
      if (type === "toggle") return withChildren(ctx, textBlock("toggleListItem", text()), b.children);
      return withChildren(ctx, textBlock("bulletListItem", text()), b.children);
    }
    case "affine:code": {
      const code = textOf(p.text);
      const lang = typeof p.language === "string" ? p.language.trim().toLowerCase() : "";
      const language = lang === "" || lang === "plain text" || lang === "text" ? null : lang;
      const node: JsonNode = { type: "codeBlock", attrs: { language, wrap: false, view: "both" } };
      if (code) node.content = [{ type: "text", text: code }];
      return [blockContainer(node)];
    }
    case "affine:divider":
      return [blockContainer({ type: "divider" })];
    case "affine:callout": {
      const icon = typeof p.emoji === "string" && p.emoji !== "" ? p.emoji : "\u{1F4A1}";
      const first = ctx.blocks.get(b.children[0] ?? "");
      let content = text();
      let rest = b.children;
      const nested: JsonNode[] = [];
      if (first && first.flavour === "affine:paragraph" && !ctx.done.has(first.id)) {
        ctx.done.add(first.id);
        content = inlineOf(first.props.text, ctx.notes);
        for (const c of first.children) nested.push(...convertBlock(ctx, c));
        rest = b.children.slice(1);
      }
      for (const c of rest) nested.push(...convertBlock(ctx, c));
      return [blockContainer(textBlock("callout", content, { icon, color: "default" }), nested)];
    }
    case "affine:latex": {
      const latex = typeof p.latex === "string" ? p.latex : "";
      return latex ? [blockContainer({ type: "equation", attrs: { latex } })] : [];
    }
    case "affine:image":
    case "affine:attachment":
      return fileBlock(ctx, b);
    case "affine:embed-linked-doc":
    case "affine:embed-synced-doc": {
      const pageId = typeof p.pageId === "string" ? p.pageId : "";
      if (b.flavour === "affine:embed-synced-doc") ctx.notes.add("downgraded-content", "synced docs became plain links");
      return pageId ? [blockContainer({ type: "pageLink", attrs: { pageId: AFFINE_PAGE + pageId } })] : [];
    }
    case "affine:database": {
      const db = databaseOf(ctx, b);
      ctx.databases.push(db);
      return [blockContainer({ type: "database", attrs: { databaseId: db.key } })];
    }
    case "affine:table":
      return tableOf(ctx, b);
    case "affine:surface-ref": {
      const ref = ctx.blocks.get(typeof p.reference === "string" ? p.reference : "");
      const title = ref ? textOf(ref.props.title).trim() : "";
      ctx.notes.add("downgraded-content", "canvas references became a text line");
      return [italicLine(title ? `Canvas: ${title}` : "Canvas")];
    }
    case "affine:transcription":
      ctx.notes.add("skipped-content", "transcriptions were left out");
      return [];
  }
  if (b.flavour === "affine:bookmark" || b.flavour.startsWith("affine:embed-")) {
    const mark = bookmarkOf(b);
    if (!mark) {
      ctx.notes.add("skipped-content", `${b.flavour} blocks without a web address were left out`);
      return [];
    }
    return [blockContainer(mark)];
  }
  const content = text();
  if (textOf(p.text).trim() === "") {
    ctx.notes.add("skipped-content", `${b.flavour} blocks were left out`);
    return [];
  }
  ctx.notes.add("downgraded-content", `${b.flavour} blocks became paragraphs`);
  return [blockContainer(paragraph(content))];
}

/** The blocks a note holds. */
export function noteBlocks(ctx: BlockContext, note: AffineBlock): JsonNode[] {
  return note.children.flatMap((c) => convertBlock(ctx, c));
}

// Tables.

const byOrder = <T extends { id: string; order: string }>(a: T, b: T) =>
  a.order < b.order ? -1 : a.order > b.order ? 1 : a.id < b.id ? -1 : a.id > b.id ? 1 : 0;

const TABLE_ROWS = 1000;
const TABLE_COLUMNS = 100;

function tableOf(ctx: BlockContext, b: AffineBlock): JsonNode[] {
  const rows = new Map<string, string>();
  const columns = new Map<string, { order: string; width?: number }>();
  const cells = new Map<string, unknown>();
  for (const [key, value] of Object.entries(b.props)) {
    let m = /^rows\.(.+)\.order$/.exec(key);
    if (m) {
      rows.set(m[1], String(value));
      continue;
    }
    m = /^columns\.(.+)\.(order|width)$/.exec(key);
    if (m) {
      const col = columns.get(m[1]) ?? { order: "" };
      if (m[2] === "order") col.order = String(value);
      else if (typeof value === "number" && value > 0) col.width = value;
      columns.set(m[1], col);
      continue;
    }
    m = /^cells\.(.+)\.text$/.exec(key);
    if (m) cells.set(m[1], value);
  }
  let rowList = [...rows].map(([id, order]) => ({ id, order })).sort(byOrder);
  let colList = [...columns].map(([id, c]) => ({ id, ...c })).sort(byOrder);
  if (rowList.length === 0 || colList.length === 0) return [];
  if (rowList.length > TABLE_ROWS || colList.length > TABLE_COLUMNS) {
    ctx.notes.add("clamped-table", "tables were cut to the size limits");
    rowList = rowList.slice(0, TABLE_ROWS);
    colList = colList.slice(0, TABLE_COLUMNS);
  }
  const table: JsonNode = {
    type: "table",
    attrs: { headerRow: false, headerColumn: false, columnColors: "[]" },
    content: rowList.map((r) => ({
      type: "tableRow",
      attrs: { textColor: null, backgroundColor: null },
      content: colList.map((c) => {
        const cell: JsonNode = {
          type: "tableCell",
          attrs: {
            colspan: 1,
            rowspan: 1,
            colwidth: c.width ? [Math.round(c.width)] : null,
            textAlign: "left",
            textColor: null,
            backgroundColor: null,
          },
        };
        const inline = inlineOf(cells.get(`${r.id}:${c.id}`), ctx.notes);
        if (inline.length) cell.content = inline;
        return cell;
      }),
    })),
  };
  return [blockContainer(table)];
}

// Databases.

interface AffineColumn {
  id: string;
  name: string;
  type: string;
  data: Record<string, unknown>;
}

function propertyOf(c: AffineColumn): PropertyPlan {
  const name = c.name.trim() || "Column";
  switch (c.type) {
    case "number":
      return { name, type: "number" };
    case "progress":
      return { name, type: "number", numberConfig: { format: "plain" } };
    case "checkbox":
      return { name, type: "checkbox" };
    case "date":
      return { name, type: "date" };
    case "link":
      return { name, type: "url" };
    case "select":
    case "multi-select": {
      const options: NonNullable<PropertyPlan["options"]> = [];
      const seen = new Set<string>();
      for (const o of listOf(c.data.options)) {
        if (!isRecord(o) || typeof o.value !== "string") continue;
        const value = o.value.trim();
        if (!value || seen.has(value.toLowerCase())) continue;
        seen.add(value.toLowerCase());
        options.push({ name: value, color: affineColorName(o.color) ?? "default" });
      }
      return { name, type: c.type === "select" ? "select" : "multi_select", options };
    }
    default:
      return { name, type: "text" };
  }
}

const localDay = (ms: number) => {
  const d = new Date(ms);
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
};

function cellOf(c: AffineColumn, raw: unknown): CellPlan | undefined {
  const v = isRecord(raw) && "value" in raw ? raw.value : raw;
  const optionName = (id: unknown) => {
    const o = listOf(c.data.options).find((x) => isRecord(x) && x.id === id);
    return isRecord(o) && typeof o.value === "string" && o.value.trim() ? o.value.trim() : undefined;
  };
  switch (c.type) {
    case "number":
    case "progress": {
      const n = typeof v === "number" ? v : typeof v === "string" && v.trim() !== "" ? Number(v) : NaN;
      return Number.isFinite(n) ? n : undefined;
    }
    case "checkbox":
      return v === true || v === "true" ? true : undefined;
    case "date":
      return typeof v === "number" && v > 0 ? { start: localDay(v) } : undefined;
    case "select":
      return optionName(Array.isArray(v) ? v[0] : v);
    case "multi-select": {
      const names = listOf(v).map(optionName).filter((n): n is string => !!n);
      return names.length ? names : undefined;
    }
    case "link": {
      const t = typeof v === "string" ? v.trim() : textOf(v).trim();
      return t || undefined;
    }
    default: {
      if (c.type.endsWith("-time") && typeof v === "number" && Number.isFinite(v)) return new Date(v).toISOString();
      const t = typeof v === "string" ? v : textOf(v);
      return t.trim() ? t : undefined;
    }
  }
}

export const databaseKey = (guid: string, blockId: string) => `affine-db:${guid}:${blockId}`;

function databaseOf(ctx: BlockContext, b: AffineBlock): DatabasePlan {
  const key = databaseKey(ctx.guid, b.id);
  const raw = isRecord(b.props.columns) ? Object.values(b.props.columns) : listOf(b.props.columns);
  const columns: AffineColumn[] = raw.filter(isRecord).map((c) => ({
    id: typeof c.id === "string" ? c.id : "",
    name: typeof c.name === "string" ? c.name : "",
    type: typeof c.type === "string" ? c.type : "rich-text",
    data: isRecord(c.data) ? c.data : {},
  }));
  const titleColumn = columns.find((c) => c.type === "title");
  const others = columns.filter((c) => c !== titleColumn);
  const properties: PropertyPlan[] = [{ name: titleColumn?.name.trim() || "Name", type: "title" }, ...others.map(propertyOf)];
  const cellsByRow = isRecord(b.props.cells) ? b.props.cells : {};
  const rows: RowPlan[] = [];
  for (const rowId of b.children) {
    const child = ctx.blocks.get(rowId);
    if (!child || ctx.done.has(rowId)) continue;
    ctx.done.add(rowId);
    const row: RowPlan = { key: `affine-row:${ctx.guid}:${b.id}:${rowId}`, title: textOf(child.props.text).replace(/\s+/g, " ").trim(), cells: {} };
    const rowCells = isRecord(cellsByRow[rowId]) ? (cellsByRow[rowId] as Record<string, unknown>) : {};
    others.forEach((c, i) => {
      const value = cellOf(c, rowCells[c.id]);
      if (value !== undefined) row.cells[i + 1] = value;
    });
    const body = child.children.flatMap((c) => convertBlock(ctx, c));
    if (body.length) row.body = { format: "json", content: { type: "doc", content: [{ type: "blockGroup", content: body }] } };
    rows.push(row);
  }
  if (listOf(b.props.views).some((v) => isRecord(v) && v.mode === "kanban")) ctx.notes.add("downgraded-content", "kanban database views became tables");
  const title = textOf(b.props.title).trim() || "Database";
  return { kind: "database", key, title, properties, rows };
}
