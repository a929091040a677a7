// Planning a Markdown and CSV import (the program's own export included):
// Markdown files become pages, CSV files databases, everything else files;
// the folders give the tree, and a page's folder of the same name holds its
// children.

import { readCsv } from "@/content/transfer/csv";
import { unguardCsvField } from "@/content/transfer/csv-guard";
import { readFrontMatter, type FrontMatterData } from "@/content/transfer/front-matter";
import { cleanFileName } from "@/content/transfer/file-names";
import { decodePathTolerant } from "@/content/transfer/links";
import type { InputFile } from "@/content/transfer/input-file";
import { csvToDatabase } from "./csv-database";
import { readNotionPage } from "./notion";
import type { BlobPlan, DatabasePlan, ImportWarning, PagePlan, PlanNode, RowPlan } from "./types";
import { pace } from "@/content/transfer/pace";

const utf8 = new TextDecoder();
const isMarkdown = (p: string) => /\.(md|markdown)$/i.test(p);
const isCsv = (p: string) => /\.csv$/i.test(p);
const dirOf = (p: string) => (p.includes("/") ? p.slice(0, p.lastIndexOf("/")) : "");
const baseOf = (p: string) => p.slice(p.lastIndexOf("/") + 1);
const stemOf = (p: string) => {
  const b = baseOf(p);
  const dot = b.lastIndexOf(".");
  return dot > 0 ? b.slice(0, dot) : b;
};
const join = (dir: string, name: string) => (dir ? `${dir}/${name}` : name);

/** A path relative to a folder, with "." and ".." resolved; null when it leaves the root. */
export function resolveRelative(dir: string, ref: string): string | null {
  const out = dir ? dir.split("/") : [];
  for (const seg of ref.split("/")) {
    if (seg === "" || seg === ".") continue;
    if (seg === "..") {
      if (out.length === 0) return null;
      out.pop();
    } else out.push(seg);
  }
  return out.join("/");
}

/** Positive numbers as milliseconds, or parsable dates. */
function readTime(v: unknown): number | undefined {
  if (typeof v === "number" && Number.isFinite(v) && v > 0) return v;
  if (typeof v === "string" && v.trim() !== "") {
    const t = Date.parse(v);
    if (Number.isFinite(t) && t > 0) return t;
  }
  return undefined;
}

const text = (v: unknown): string | undefined => (typeof v === "string" && v.trim() !== "" ? v.trim() : undefined);

export interface PageMeta {
  title?: string;
  createdAt?: number;
  updatedAt?: number;
  journalDate?: string;
  icon?: string;
  coverUrl?: string;
  coverSourcePath?: string;
  aliases?: string[];
  mode?: "canvas";
}

/** The page fields of a front matter; file references are looked up among `files`. */
export function pageMeta(data: FrontMatterData, dir: string, files: ReadonlySet<string>): PageMeta {
  const meta: PageMeta = {};
  const title = text(data.title);
  if (title) meta.title = title;
  const created = readTime(data.created ?? data.createdAt ?? data.created_at);
  if (created) meta.createdAt = created;
  const updated = readTime(data.updated ?? data.updatedAt ?? data.updated_at);
  if (updated) meta.updatedAt = updated;
  const journal = text(data.journal);
  if (journal && /^\d{4}-\d{2}-\d{2}$/.test(journal)) meta.journalDate = journal;
  const findFile = (ref: string): string | null => {
    for (const candidate of [ref, decodePathTolerant(ref)]) {
      for (const path of [resolveRelative(dir, candidate), resolveRelative("", candidate)]) {
        if (path !== null && files.has(path)) return path;
      }
    }
    return null;
  };
  const icon = text(data.icon);
  if (icon && !icon.startsWith("missing:")) {
    const file = findFile(icon);
    meta.icon = file ? `local-blob:${file}` : icon;
  }
  const cover = text(data.cover);
  if (cover && !cover.startsWith("missing:")) {
    if (/^https?:\/\//i.test(cover)) meta.coverUrl = cover;
    else {
      const file = findFile(cover);
      if (file) meta.coverSourcePath = file;
    }
  }
  const aliases = data.aliases ?? data.alias;
  const list = (Array.isArray(aliases) ? aliases : typeof aliases === "string" ? aliases.split(",") : [])
    .map((a) => (typeof a === "string" ? a.trim() : ""))
    .filter(Boolean);
  if (list.length) meta.aliases = list;
  if (data.mode === "canvas") meta.mode = "canvas";
  return meta;
}

/** Removes a first-level heading at the top that repeats the title, with the blank lines after it. */
export function dropTitleHeading(body: string, title: string): string {
  const m = /^\s*#[ \t]+(.+?)[ \t#]*(?:\r?\n|$)/.exec(body);
  if (!m || m[1].trim().toLowerCase() !== title.trim().toLowerCase()) return body;
  return body.slice(m[0].length).replace(/^(?:[ \t]*\r?\n)+/, "");
}

interface ReadPage {
  path: string;
  meta: PageMeta;
  body: string;
  /** The body after the front matter, as written. */
  raw: string;
  html?: boolean;
}

export interface SourceRules {
  /** Notion: ids by path, the title heading and property lines read. */
  notion?: { ids: ReadonlyMap<string, string> };
  /** HTML files are the pages (Notion's HTML export; AFFiNE's pages, titled by their first-level heading). */
  htmlPages?: boolean | "affine";
}

const isHtml = (p: string) => /\.html?$/i.test(p);

/** An HTML page's title: its title element, else its first heading. */
export function htmlTitle(html: string): string | null {
  const pick = (re: RegExp) => re.exec(html)?.[1].replace(/<[^>]*>/g, "").replace(/\s+/g, " ").trim() || null;
  return pick(/<title[^>]*>([\s\S]*?)<\/title>/i) ?? pick(/<h[1-6][^>]*>([\s\S]*?)<\/h[1-6]>/i);
}

const ENTITIES: Record<string, string> = { amp: "&", lt: "<", gt: ">", quot: '"', "#39": "'", apos: "'", nbsp: "\u00a0" };
const htmlText = (html: string) =>
  html
    .replace(/<[^>]*>/g, "")
    .replace(/&(amp|lt|gt|quot|#39|apos|nbsp);/g, (_, e: string) => ENTITIES[e])
    .trim();

/** An AFFiNE HTML page's title: its title element, else its first first-level heading. */
export function affineHtmlTitle(html: string): string | null {
  const pick = (re: RegExp) => {
    const m = re.exec(html);
    return m ? htmlText(m[1]) || null : null;
  };
  return pick(/<title[^>]*>([\s\S]*?)<\/title>/i) ?? pick(/<h1[^>]*>([\s\S]*?)<\/h1>/i);
}

/** Removes the first first-level heading when it is the body's first content and repeats the title. */
function dropHtmlTitleHeading(html: string, title: string): string {
  const body = /<body[^>]*>/i.exec(html);
  const start = body ? body.index + body[0].length : 0;
  const m = /^\s*<h1[^>]*>([\s\S]*?)<\/h1>/i.exec(html.slice(start));
  if (!m || htmlText(m[1]) !== title) return html;
  return html.slice(0, start) + html.slice(start + m[0].length);
}

async function readPage(file: InputFile, files: ReadonlySet<string>, warnings: ImportWarning[], rules: SourceRules): Promise<ReadPage> {
  const raw = utf8.decode(await file.read());
  if (rules.htmlPages === "affine" && isHtml(file.path)) {
    const title = affineHtmlTitle(raw) ?? (stemOf(file.path) || "Untitled");
    return { path: file.path, meta: { title }, body: dropHtmlTitleHeading(raw, title), raw, html: true };
  }
  if (rules.htmlPages && isHtml(file.path)) {
    return { path: file.path, meta: { title: htmlTitle(raw) ?? (stemOf(file.path) || "Untitled") }, body: raw, raw, html: true };
  }
  let data: FrontMatterData = {};
  let body = raw;
  try {
    const fm = readFrontMatter(raw);
    data = fm.data;
    body = fm.body;
  } catch {
    warnings.push({ code: "invalid-frontmatter", message: "The page properties could not be read.", path: file.path });
  }
  const meta = pageMeta(data, dirOf(file.path), files);
  if (rules.notion) {
    const page = readNotionPage(body);
    const title = meta.title ?? page.title ?? (stemOf(file.path) || "Untitled");
    const dates = { ...(page.createdAt ? { createdAt: page.createdAt } : {}), ...(page.updatedAt ? { updatedAt: page.updatedAt } : {}) };
    return { path: file.path, meta: { ...dates, ...meta, title }, body: page.body, raw: body };
  }
  const title = meta.title ?? (stemOf(file.path) || "Untitled");
  return { path: file.path, meta: { ...meta, title }, body: dropTitleHeading(body.replace(/^(?:[ \t]*\r?\n)+/, ""), title), raw: body };
}

export interface MarkdownPlanParts {
  nodes: PlanNode[];
  blobs: BlobPlan[];
  warnings: ImportWarning[];
}

/** Plans Markdown, CSV and other files into a tree. */
export async function planMarkdownFiles(
  files: readonly InputFile[],
  warnings: ImportWarning[],
  folders: readonly string[] = [],
  rules: SourceRules = {},
): Promise<MarkdownPlanParts> {
  const all = new Set(files.map((f) => f.path));
  const isPage = (p: string) => isMarkdown(p) || (!!rules.htmlPages && isHtml(p));
  const markdown = files.filter((f) => isPage(f.path));
  const csvs = files.filter((f) => isCsv(f.path));
  const others = files.filter((f) => !isPage(f.path) && !isCsv(f.path));

  let counter = 0;
  const nextKey = (prefix: string) => `${prefix}${++counter}`;
  const pages = new Map<string, ReadPage>();
  for (const f of markdown) {
    pages.set(f.path, await readPage(f, all, warnings, rules));
    await pace();
  }

  // Databases, and the Markdown files their rows take as bodies.
  const usedAsRow = new Set<string>();
  const databases: { path: string; plan: DatabasePlan; rowsDir: string | null }[] = [];
  for (const f of csvs) {
    const table = readCsv(utf8.decode(await f.read()));
    const headers = table.headers.map(unguardCsvField);
    const records = table.rows.map((r) => r.map(unguardCsvField));
    const dir = dirOf(f.path);
    const rowsDir = join(dir, stemOf(f.path));
    const fileCol = headers.findIndex((h, i) => i > 0 && h.trim().toLowerCase() === "file");
    const findNamed = (value: string): string | null => {
      for (const candidate of [value, decodePathTolerant(value)]) {
        const path = resolveRelative(dir, candidate);
        if (path !== null && pages.has(path)) return path;
      }
      return null;
    };
    let isExport = false;
    if (rules.notion) isExport = markdown.some((m) => dirOf(m.path) === rowsDir);
    else if (fileCol > 0) {
      const values = records.map((r) => (r[fileCol] ?? "").trim()).filter(Boolean);
      isExport = values.length > 0 ? values.every((v) => findNamed(v) !== null) : markdown.some((m) => dirOf(m.path) === rowsDir);
    }
    const db = csvToDatabase(headers, records, f.path, isExport && !rules.notion ? fileCol : -1);
    warnings.push(...db.warnings);
    const plan: DatabasePlan = { kind: "database", key: nextKey("d"), title: stemOf(f.path) || "Database", sourcePath: f.path, properties: db.properties, rows: [] };
    const inFolder = markdown.filter((m) => dirOf(m.path) === rowsDir);
    const notionId = (path: string) => rules.notion?.ids.get(path);
    if (notionId(f.path)) plan.notionId = notionId(f.path);
    const columns = new Set(headers.map((h) => h.trim().toLowerCase()));
    for (const row of db.rows) {
      const r: RowPlan = { key: nextKey("r"), title: row.title, cells: row.cells };
      if (isExport) {
        const named = fileCol > 0 ? (row.source[fileCol] ?? "").trim() : "";
        let path = named ? findNamed(named) : null;
        if (!path) {
          const wanted = [row.title, cleanFileName(row.title)].map((s) => s.toLowerCase());
          path = inFolder.find((m) => !usedAsRow.has(m.path) && wanted.includes(stemOf(m.path).toLowerCase()))?.path ?? null;
        }
        if (!path && rules.notion) {
          // A 32-hex id in any cell of the row names its page.
          const cellIds = row.source.flatMap((c) => c.match(/[0-9a-f]{32}/gi) ?? []).map((x) => x.toLowerCase());
          path = inFolder.find((m) => !usedAsRow.has(m.path) && cellIds.includes(notionId(m.path) ?? ""))?.path ?? null;
        }
        if (path && !usedAsRow.has(path)) {
          usedAsRow.add(path);
          const page = pages.get(path)!;
          r.sourcePath = path;
          if (notionId(path)) r.notionId = notionId(path);
          if (rules.notion) page.body = readNotionPage(page.raw, columns).body;
          const { createdAt, updatedAt, aliases, icon, coverUrl, coverSourcePath } = page.meta;
          Object.assign(r, JSON.parse(JSON.stringify({ createdAt, updatedAt, aliases, icon, coverUrl, coverSourcePath })));
          if (page.body.trim() !== "") r.body = { format: "markdown", content: page.body, sourcePath: path };
        }
      }
      plan.rows.push(r);
      await pace();
    }
    databases.push({ path: f.path, plan, rowsDir: isExport ? rowsDir : null });
  }

  // The node that holds a folder's contents: a page or row file of the same name beside it, the
  // database whose rows it holds, or a folder node made for it.
  const nodes: PlanNode[] = [];
  const holderOf = new Map<string, string | undefined>([["", undefined]]);
  const keyOfPath = new Map<string, string>();
  for (const d of databases) {
    for (const r of d.plan.rows) if (r.sourcePath) keyOfPath.set(r.sourcePath, r.key);
    if (d.rowsDir !== null) holderOf.set(d.rowsDir, d.plan.key);
  }
  const pagePlans = new Map<string, PagePlan>();
  for (const [path, page] of pages) {
    if (usedAsRow.has(path)) continue;
    const { title, ...meta } = page.meta;
    const format = page.html ? "html" : "markdown";
    const plan: PagePlan = { kind: "page", key: nextKey("p"), title: title ?? "Untitled", sourcePath: path, format, content: page.body, ...meta };
    const id = rules.notion?.ids.get(path);
    if (id) plan.notionId = id;
    pagePlans.set(path, plan);
    keyOfPath.set(path, plan.key);
    await pace();
  }

  const holder = (dir: string): string | undefined => {
    if (holderOf.has(dir)) return holderOf.get(dir);
    const beside = keyOfPath.get(`${dir}.md`) ?? keyOfPath.get(`${dir}.markdown`) ?? keyOfPath.get(`${dir}.html`);
    if (beside !== undefined) {
      holderOf.set(dir, beside);
      return beside;
    }
    const parentKey = holder(dirOf(dir));
    const key = nextKey("f");
    nodes.push({ kind: "folder", key, title: baseOf(dir), ...(parentKey ? { parentKey } : {}), sourcePath: dir });
    holderOf.set(dir, key);
    return key;
  };
  const place = <T extends PlanNode>(node: T, path: string): T => {
    const parentKey = holder(dirOf(path));
    if (parentKey !== undefined) node.parentKey = parentKey;
    return node;
  };

  const depth = (p: string) => p.split("/").length;
  const entries: { path: string; node: PlanNode }[] = [
    ...[...pagePlans].map(([path, node]) => ({ path, node: node as PlanNode })),
    ...databases.map((d) => ({ path: d.path, node: d.plan as PlanNode })),
  ].sort((a, b) => depth(a.path) - depth(b.path) || (a.path < b.path ? -1 : a.path > b.path ? 1 : 0));
  for (const { path, node } of entries) {
    nodes.push(place(node, path));
    await pace();
  }
  // Folders the archive holds without files keep their place in the tree.
  for (const dir of folders) holder(dir);
  const rowOwner = new Map<string, string>();
  for (const d of databases) for (const r of d.plan.rows) rowOwner.set(r.key, d.plan.key);

  const blobs: BlobPlan[] = others.map((f) => ({ sourcePath: f.path, fileName: baseOf(f.path), size: f.size, read: () => f.read() }));
  const ordered = topological(nodes, rowOwner);
  await pace();
  return { nodes: ordered, blobs, warnings };
}

/** Orders nodes so that every parent (a row counting as its database) comes before its children. */
function topological(nodes: PlanNode[], rowOwner: ReadonlyMap<string, string>): PlanNode[] {
  const byKey = new Map(nodes.map((n) => [n.key, n]));
  const out: PlanNode[] = [];
  const done = new Set<string>();
  const visit = (n: PlanNode, guard = 0) => {
    if (done.has(n.key) || guard > nodes.length) return;
    const p = n.parentKey === undefined ? undefined : (byKey.get(n.parentKey) ?? byKey.get(rowOwner.get(n.parentKey) ?? ""));
    if (p) visit(p, guard + 1);
    done.add(n.key);
    out.push(n);
  };
  for (const n of nodes) visit(n);
  return out;
}
