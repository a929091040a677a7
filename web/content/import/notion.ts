// Notion's "Markdown & CSV" export: every file and folder name ends with a
// space and a 32-hex-digit id, a database comes as a CSV ("_all" preferred)
// beside a folder of row pages, and a page starts with its title heading and
// its property lines. Names are read without their ids, so that the Markdown
// plan sees a page's folder beside its file.

import type { InputFile } from "@/content/transfer/input-file";

const ID_SUFFIX = / ([0-9a-f]{32})(?=$|\.|_all\.)/i;

/** A name without its Notion id, and the id. */
export function splitNotionName(name: string): { name: string; id: string | null } {
  const m = ID_SUFFIX.exec(name);
  if (!m) return { name, id: null };
  return { name: name.slice(0, m.index) + name.slice(m.index + m[0].length), id: m[1].toLowerCase() };
}

/** Archives inside an export that are themselves exports (Notion splits large ones). */
export function isNestedExport(path: string, paths: readonly string[]): boolean {
  const base = path.slice(path.lastIndexOf("/") + 1).toLowerCase();
  if (/(^|_)export(block)?-/.test(base)) return true;
  return paths.filter((p) => /\.zip$/i.test(p)).length === 1;
}

const KNOWN_KEYS = new Set([
  "created by",
  "created time",
  "last edited by",
  "last edited time",
  "tags",
  "status",
  "owner",
  "category",
  "type",
  "priority",
  "date",
  "due",
  "url",
  "author",
  "assignee",
]);
const PROPERTY_LINE = /^([A-Za-z0-9 _-]{1,40}):\s+(.+)$/;

export interface NotionPage {
  title: string | null;
  body: string;
  createdAt?: number;
  updatedAt?: number;
}

/**
 * The title heading taken off the top, and the property lines after it: kept at the top as bold key and
 * value pairs when there are two or more or a known key, with the created and edited times read.
 * `dropKeys` removes the lines that repeat a database row's columns instead.
 */
export function readNotionPage(text: string, dropKeys?: ReadonlySet<string>): NotionPage {
  let body = text.replace(/^(?:[ \t]*\r?\n)+/, "");
  let title: string | null = null;
  const heading = /^#[ \t]+(.+?)[ \t#]*(?:\r?\n|$)/.exec(body);
  if (heading) {
    title = heading[1].trim();
    body = body.slice(heading[0].length).replace(/^(?:[ \t]*\r?\n)+/, "");
  }
  const lines = body.split(/\r?\n/);
  const props: [string, string][] = [];
  while (props.length < lines.length) {
    const m = PROPERTY_LINE.exec(lines[props.length]);
    if (!m || /^https?$/i.test(m[1].trim())) break;
    props.push([m[1].trim(), m[2].trim()]);
  }
  const page: NotionPage = { title, body };
  if (props.length === 0) return page;
  if (dropKeys && props.every(([k]) => dropKeys.has(k.toLowerCase()))) {
    page.body = lines.slice(props.length).join("\n").replace(/^(?:[ \t]*\r?\n)+/, "");
    return page;
  }
  if (props.length < 2 && !KNOWN_KEYS.has(props[0][0].toLowerCase())) return page;
  for (const [k, v] of props) {
    const t = Date.parse(v);
    if (!Number.isFinite(t)) continue;
    if (k.toLowerCase() === "created time") page.createdAt = t;
    if (k.toLowerCase() === "last edited time") page.updatedAt = t;
  }
  const rest = lines.slice(props.length).join("\n").replace(/^(?:[ \t]*\r?\n)+/, "");
  const block = props.map(([k, v]) => `**${k}:** ${v}`).join("  \n");
  page.body = rest ? `${block}\n\n${rest}` : block;
  return page;
}

export interface NotionFiles {
  files: InputFile[];
  /** Notion ids by the path the file now has. */
  ids: Map<string, string>;
}

/** The export's files named without ids; a database's "_all" CSV replaces its plain one. */
export function notionFiles(files: readonly InputFile[]): NotionFiles {
  const ids = new Map<string, string>();
  const renamed = new Map<string, InputFile>();
  const alls = new Set(files.filter((f) => /_all\.csv$/i.test(f.path)).map((f) => f.path.replace(/_all\.csv$/i, ".csv").toLowerCase()));
  for (const f of files) {
    if (alls.has(f.path.toLowerCase())) continue;
    const segments = f.path.split("/").map((s) => splitNotionName(s));
    let path = segments.map((s) => s.name).join("/").replace(/_all\.csv$/i, ".csv");
    // Two pages of one title keep their ids apart.
    if (renamed.has(path.toLowerCase())) path = f.path;
    const id = segments[segments.length - 1].id;
    if (id) ids.set(path, id);
    renamed.set(path.toLowerCase(), path === f.path ? f : { path, size: f.size, read: () => f.read() });
  }
  return { files: [...renamed.values()], ids };
}
