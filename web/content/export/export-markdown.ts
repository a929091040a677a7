// Export as ordinary files: pages as Markdown with front matter, databases
// as CSV (with one Markdown file per row when rows are included) and the
// attached files under "assets/", in a ZIP archive unless the result is one
// file. The Markdown import reads the result back.

import * as Y from "yjs";
import { docToMarkdown } from "@/content/markdown";
import { isEmptyPage } from "@/content/blocks/pageContent";
import { ownDocToTree } from "@/content/blocks/ydoc";
import type { JsonNode } from "@/content/blocks/types";
import { getNode, nodesMap, readSettings, nodeTitle, type IndexNode } from "@/content/index-doc";
import { compareByOrder } from "@/content/order";
import { dbDocName, indexDocName, pageDocName } from "@/content/names";
import { readSnapshot, viewColumns, type DatabaseSnapshot, type Property, type SnapshotRow } from "@/databases";
import { writeCsv } from "@/content/transfer/csv";
import { guardCsvField } from "@/content/transfer/csv-guard";
import { TransferError } from "@/content/transfer/errors";
import { cleanFileName, UniqueNames } from "@/content/transfer/file-names";
import { writeFrontMatter, type FrontMatterValue } from "@/content/transfer/front-matter";
import { relativeLink } from "@/content/transfer/links";
import { ZipWriter } from "@/content/transfer/zip-write";
import { parseBlobRef, SEALED_FILE_TYPE } from "@/store/blob-ref";
import { cellDisplayText, cellFrontMatter } from "./cell-text";
import { assetPath, FileCollector, type FileEntry } from "./export-files";
import { canvasSectionMarkdown, readCanvasPart, type CanvasPart } from "./canvas-section";
import { scratchDoc } from "@/content/scratch-doc";
import { pace } from "@/content/transfer/pace";

export type ExportTarget =
  | { kind: "page"; pageId: string }
  | { kind: "database"; databaseId: string; mode: "csv" | "bundle" }
  | { kind: "folder"; folderId: string }
  | { kind: "workspace"; workspaceId: string };

export type FilesMode = "auto" | "none" | "full";

export interface ExportOptions {
  filesMode?: FilesMode;
  maxFilesBytes?: number;
  onProgress?: (progress: { done: number; total: number }) => void;
  locale?: string;
}

/** Where an export reads from: the store, and later the server and the encryption layer. */
export interface ExportSource {
  loadDoc(name: string): Promise<Uint8Array | null>;
  blobInfo(hash: string): Promise<{ mime: string; size: number } | null>;
  readBlob(hash: string): Promise<{ bytes: Uint8Array; mime: string } | null>;
  /** For a workspace that syncs: a file this device lacks, from the server. */
  fetchRemoteBlob?(hash: string): Promise<{ bytes: Uint8Array; mime: string } | null>;
  /** True for an encrypted node this device cannot read now. */
  skipNode?(node: IndexNode): boolean;
  /** The workspace's open index document, read in place of loading a copy (which holds the thread for a large tree). */
  index?: Y.Doc;
}

export interface OmittedFile {
  hash: string;
  name?: string;
  reason: "excluded" | "missing";
}

export interface ExportReport {
  pages: number;
  databases: number;
  rows: number;
  folders: number;
  files: number;
  totalFileBytes: number;
  omittedFiles: OmittedFile[];
  skippedEncrypted?: number;
}

export type ExportResult =
  | { kind: "too-large"; totalBytes: number; totalCount: number }
  | { kind: "file"; blob: Blob; fileName: string; report: ExportReport };

export const EXPORT_FILES_LIMIT = 524288000;
const MARKDOWN_TYPE = "text/markdown;charset=utf-8";
const CSV_TYPE = "text/csv;charset=utf-8";
const OCTET = "application/octet-stream";
const ASSETS = "assets";

interface PageItem {
  kind: "page";
  node: IndexNode;
  path: string;
  tree: JsonNode | null;
  canvas: CanvasPart | null;
  row?: { snap: DatabaseSnapshot; row: SnapshotRow };
  /** Set once written: whether the file has more than its front matter. */
  hasBody?: boolean;
}

interface DbItem {
  kind: "db";
  node: IndexNode;
  path: string;
  snap: DatabaseSnapshot;
  /** The rows not in the trash, in row order. */
  live: SnapshotRow[];
  /** The rows written as their own files. */
  rows: PageItem[];
}

type Item = { kind: "dir"; path: string } | PageItem | DbItem;

const join = (folder: string, name: string) => (folder ? `${folder}/${name}` : name);
const dirOf = (path: string) => path.slice(0, Math.max(0, path.lastIndexOf("/")));

function loadYDoc(bytes: Uint8Array | null): Y.Doc {
  const doc = scratchDoc();
  if (bytes) Y.applyUpdate(doc, bytes);
  return doc;
}


class Collector {
  readonly items: Item[] = [];
  readonly names = new UniqueNames();
  readonly files = new FileCollector();
  readonly pathOf = new Map<string, string>();
  readonly report: ExportReport = { pages: 0, databases: 0, rows: 0, folders: 0, files: 0, totalFileBytes: 0, omittedFiles: [] };
  skipped = 0;

  constructor(
    readonly source: ExportSource,
    readonly workspaceId: string,
    readonly index: Y.Doc,
    readonly byId: Map<string, IndexNode>,
    readonly children: Map<string | null, IndexNode[]>,
    readonly locale: string | undefined,
  ) {}

  title(node: IndexNode): string {
    return nodeTitle(node, this.locale);
  }

  private skips(node: IndexNode): boolean {
    if (!this.source.skipNode?.(node)) return false;
    const count = (n: IndexNode): number =>
      (n.encrypted ? 1 : 0) + (this.children.get(n.id) ?? []).reduce((sum, c) => sum + count(c), 0);
    this.skipped += Math.max(1, count(node));
    return true;
  }

  async page(node: IndexNode, path: string, row?: PageItem["row"]): Promise<PageItem> {
    const doc = loadYDoc(await this.source.loadDoc(pageDocName(this.workspaceId, node.id)));
    const tree = isEmptyPage(doc) ? null : ownDocToTree(doc);
    const canvas = readCanvasPart(doc);
    doc.destroy();
    if (tree) this.files.addTree(tree);
    if (canvas) {
      for (const note of canvas.notes) this.files.addTree(note);
      for (const p of canvas.pictures) this.files.add(p.src, p.alt || "image", 2);
      for (const m of canvas.media) this.files.add(m.src, m.name || "file", 3);
    }
    const icon = row?.row.icon ?? node.icon;
    const cover = row?.row.cover ?? node.cover;
    if (icon?.startsWith("blob:")) this.files.add(icon, "icon", 1);
    if (cover?.kind === "blob") this.files.add(cover.value, "cover", 1);
    this.pathOf.set(node.id, path);
    await pace();
    return { kind: "page", node, path, tree, canvas, row };
  }

  async database(node: IndexNode, folder: string, withRows: boolean, csvOnly = false): Promise<DbItem> {
    const doc = loadYDoc(await this.source.loadDoc(dbDocName(this.workspaceId, node.id)));
    const snap = readSnapshot(doc, this.index, node.id);
    doc.destroy();
    const liveRows = [...snap.rows.values()].filter((r) => r.trashedAt === undefined && this.byId.has(r.id));
    const title = this.title(node);
    const item: DbItem = { kind: "db", node, path: "", snap, live: liveRows, rows: [] };
    if (withRows && liveRows.length > 0) {
      const name = this.names.fileWithFolder(folder, title, undefined, ".csv");
      item.path = join(folder, `${name}.csv`);
      const dir = join(folder, name);
      for (const row of liveRows) {
        const rowNode = this.byId.get(row.id)!;
        const titleCell = snap.titlePropId ? row.cells[snap.titlePropId] : undefined;
        const rowTitle = rowNode.title || (typeof titleCell === "string" && titleCell ? titleCell : "Untitled");
        const subPages = this.children.get(row.id) ?? [];
        if (subPages.length > 0) {
          const rowName = this.names.fileWithFolder(dir, rowTitle);
          item.rows.push(await this.page(rowNode, join(dir, `${rowName}.md`), { snap, row }));
          await this.walk(row.id, join(dir, rowName));
        } else {
          item.rows.push(await this.page(rowNode, join(dir, this.names.file(dir, rowTitle, ".md")), { snap, row }));
        }
      }
    } else {
      item.path = join(folder, csvOnly ? `${cleanFileName(title)}.csv` : this.names.file(folder, title, ".csv"));
    }
    this.pathOf.set(node.id, item.path);
    this.report.databases++;
    this.report.rows += item.rows.length;
    return item;
  }

  /** The children of a parent into a folder of the archive. */
  async walk(parentId: string | null, folder: string): Promise<void> {
    for (const node of this.children.get(parentId) ?? []) {
      if (this.skips(node)) continue;
      const title = this.title(node);
      if (node.kind === "folder") {
        const path = join(folder, this.names.file(folder, title));
        this.report.folders++;
        const kids = (this.children.get(node.id) ?? []).filter((k) => !this.source.skipNode?.(k));
        if (kids.length === 0) this.items.push({ kind: "dir", path });
        await this.walk(node.id, path);
      } else if (node.kind === "page") {
        const kids = this.children.get(node.id) ?? [];
        if (kids.length > 0) {
          const name = this.names.fileWithFolder(folder, title);
          this.items.push(await this.page(node, join(folder, `${name}.md`)));
          this.report.pages++;
          await this.walk(node.id, join(folder, name));
        } else {
          this.items.push(await this.page(node, join(folder, this.names.file(folder, title, ".md"))));
          this.report.pages++;
        }
      } else {
        this.items.push(await this.database(node, folder, true));
      }
    }
  }
}

/** Every node of the index, read a slice at a time: one pass over a large tree is a long stretch of work. */
async function readNodes(index: Y.Doc): Promise<IndexNode[]> {
  const ids = [...nodesMap(index).keys()];
  const nodes: IndexNode[] = [];
  for (let i = 0; i < ids.length; i++) {
    const node = getNode(index, ids[i]);
    if (node) nodes.push(node);
    if (i % 64 === 63) await pace();
  }
  return nodes;
}

/** The non-trashed nodes under each parent, by order key, then id. */
async function childLists(nodes: IndexNode[]): Promise<{ byId: Map<string, IndexNode>; children: Map<string | null, IndexNode[]> }> {
  const all = new Map(nodes.map((n) => [n.id, n]));
  const trashed = new Map<string, boolean>();
  const inTrash = (id: string, depth = 0): boolean => {
    const known = trashed.get(id);
    if (known !== undefined) return known;
    const n = all.get(id);
    const value = !n || depth > 10000 ? false : n.trashedAt !== undefined || (n.parentId !== null && all.has(n.parentId) && inTrash(n.parentId, depth + 1));
    trashed.set(id, value);
    return value;
  };
  const byId = new Map<string, IndexNode>();
  const children = new Map<string | null, IndexNode[]>();
  for (let i = 0; i < nodes.length; i++) {
    const n = nodes[i];
    if (i % 64 === 63) await pace();
    if (inTrash(n.id)) continue;
    byId.set(n.id, n);
    const key = n.parentId !== null && all.has(n.parentId) ? n.parentId : null;
    let list = children.get(key);
    if (!list) children.set(key, (list = []));
    list.push(n);
  }
  for (const list of children.values()) {
    list.sort(compareByOrder);
    await pace();
  }
  return { byId, children };
}

function csvTable(item: DbItem, withFileColumn: boolean): string {
  const { snap } = item;
  const table = snap.views.find((v) => v.type === "table");
  const props: Property[] = table
    ? viewColumns(snap.properties, table)
        .filter((c) => c.visible)
        .map((c) => snap.properties.find((p) => p.id === c.propId)!)
        .filter(Boolean)
    : snap.properties;
  const headers = props.map((p) => p.name);
  const csvDir = dirOf(item.path);
  const rows = item.rows.length
    ? item.rows.map((r) => {
        const cells = props.map((p) => cellDisplayText(p, r.row!.row));
        if (withFileColumn) cells.push(r.hasBody ? relativeFilePath(csvDir, r.path) : "");
        return cells;
      })
    : item.live.map((r) => props.map((p) => cellDisplayText(p, r)));
  if (withFileColumn) headers.push("File");
  return writeCsv(headers.map(guardCsvField), rows.map((r) => r.map(guardCsvField)));
}

/** The path from a folder to a file, not percent-encoded. */
function relativeFilePath(fromDir: string, path: string): string {
  return fromDir && path.startsWith(`${fromDir}/`) ? path.slice(fromDir.length + 1) : path;
}

const iso = (ms: number) => new Date(ms).toISOString();

function frontMatter(item: PageItem, fileHref: (hash: string) => string): Record<string, FrontMatterValue | undefined> {
  const { node, row } = item;
  const data: Record<string, FrontMatterValue | undefined> = { title: node.title || "Untitled" };
  const created = node.createdAt > 0 ? node.createdAt : (row?.row.createdAt ?? 0);
  if (created > 0) data.created = iso(created);
  const updated = Math.max(node.updatedAt || 0, row?.row.editedAt ?? 0);
  if (updated > 0) data.updated = iso(updated);
  if (node.journalDate) data.journal = node.journalDate;
  const icon = row?.row.icon ?? node.icon;
  if (icon) {
    const ref = parseBlobRef(icon);
    data.icon = ref ? fileHref(ref.hash) : icon;
  }
  if (node.mode === "canvas") data.mode = "canvas";
  const cover = row?.row.cover ?? node.cover;
  if (cover) {
    const ref = cover.kind === "blob" ? parseBlobRef(cover.value) : null;
    data.cover = ref ? fileHref(ref.hash) : cover.value;
  }
  // Front matter holds no nested records: the origin is written as who made the page.
  if (node.origin && node.origin.by !== "user") data.origin = node.origin.by;
  if (row) {
    for (const p of row.snap.properties) {
      if (p.type === "title") continue;
      const key = p.name.trim();
      if (key === "" || key in data) continue;
      const value = cellFrontMatter(p, row.row);
      if (value !== undefined) data[key] = value;
    }
  }
  return data;
}

function pageMarkdown(c: Collector, item: PageItem, stored: Map<string, FileEntry>): string {
  const from = item.path;
  const fileHref = (hash: string) => {
    const path = stored.get(hash)?.path;
    return path ? relativeLink(from, path) : `missing:${hash}`;
  };
  const head = writeFrontMatter(frontMatter(item, fileHref));
  const blobHref = (src: string) => {
    const ref = parseBlobRef(src);
    return ref ? fileHref(ref.hash) : null;
  };
  const options: Parameters<typeof docToMarkdown>[1] = {
    pageTitle: (id) => {
      const n = c.byId.get(id);
      return n ? c.title(n) : null;
    },
    pageHref: (id) => {
      const path = c.byId.get(id)?.kind === "page" ? c.pathOf.get(id) : undefined;
      return path ? relativeLink(from, path) : null;
    },
    databaseTitle: (id) => {
      const n = c.byId.get(id);
      return n ? n.title || "Database" : null;
    },
    databaseHref: (id) => {
      const path = c.byId.get(id)?.kind === "database" ? c.pathOf.get(id) : undefined;
      return path ? relativeLink(from, path) : null;
    },
    blobHref,
  };
  const text = item.tree ? docToMarkdown(item.tree, options).trimEnd() : "";
  const section = item.canvas ? canvasSectionMarkdown(item.canvas, (tree) => docToMarkdown(tree, options), blobHref) : "";
  const body = [text, section].filter(Boolean).join("\n\n");
  item.hasBody = body !== "";
  // Written once: the page's tree is let go, so that a large export's heap shrinks as it writes.
  item.tree = null;
  item.canvas = null;
  return body ? `${head}\n${body}\n` : head;
}

async function collect(c: Collector, target: ExportTarget): Promise<{ name: string; single: "md" | "csv" | null }> {
  const notFound = (what: string, id: string): never => {
    throw new TransferError("not-found", `${what} not found: ${id}`);
  };
  const locked = (node: IndexNode) => {
    if (c.source.skipNode?.(node)) throw new TransferError("locked", "Unlock encrypted pages on this device to export this.");
  };
  switch (target.kind) {
    case "page": {
      const node = c.byId.get(target.pageId);
      if (!node || node.kind !== "page") return notFound("Page", target.pageId);
      locked(node);
      const name = cleanFileName(c.title(node));
      c.items.push(await c.page(node, `${name}.md`));
      c.report.pages++;
      return { name, single: "md" };
    }
    case "database": {
      const node = c.byId.get(target.databaseId);
      if (!node || node.kind !== "database") return notFound("Database", target.databaseId);
      locked(node);
      const name = cleanFileName(c.title(node));
      if (target.mode === "csv") {
        c.items.push(await c.database(node, "", false, true));
        return { name, single: "csv" };
      }
      c.names.reserve(ASSETS);
      c.items.push(await c.database(node, "", true));
      return { name, single: null };
    }
    case "folder": {
      const node = c.byId.get(target.folderId);
      if (!node || node.kind !== "folder") return notFound("Folder", target.folderId);
      c.names.reserve(ASSETS);
      c.report.folders++;
      await c.walk(node.id, "");
      return { name: cleanFileName(c.title(node)), single: null };
    }
    case "workspace": {
      c.names.reserve(ASSETS);
      await c.walk(null, "");
      return { name: cleanFileName(readSettings(c.index).name, "Workspace"), single: null };
    }
  }
}

/** Exports a page, a database, a folder or the whole workspace. */
export async function exportToMarkdown(
  source: ExportSource,
  workspaceId: string,
  target: ExportTarget,
  options: ExportOptions = {},
): Promise<ExportResult> {
  const filesMode = options.filesMode ?? "auto";
  const limit = options.maxFilesBytes ?? EXPORT_FILES_LIMIT;
  let index = source.index;
  if (!index) {
    const indexBytes = await source.loadDoc(indexDocName(workspaceId));
    if (!indexBytes) throw new TransferError("not-found", `Workspace index not found: ${workspaceId}`);
    index = loadYDoc(indexBytes);
  }
  const nodes = await readNodes(index);
  const { byId, children } = await childLists(nodes);
  const c = new Collector(source, workspaceId, index, byId, children, options.locale);
  const { name, single } = await collect(c, target);
  if (c.skipped > 0) c.report.skippedEncrypted = c.skipped;

  // CSV alone: no rows, no files.
  if (single === "csv") {
    const item = c.items[0] as DbItem;
    options.onProgress?.({ done: 1, total: 1 });
    return { kind: "file", blob: new Blob([csvTable(item, false)], { type: CSV_TYPE }), fileName: `${name}.csv`, report: c.report };
  }

  const entries = [...c.files.entries.values()];
  if (filesMode === "auto" && entries.length > 0) {
    let totalBytes = 0;
    let totalCount = 0;
    for (const e of entries) {
      const info = await source.blobInfo(e.hash);
      if (info) (totalBytes += info.size), totalCount++;
    }
    if (totalBytes > limit) return { kind: "too-large", totalBytes, totalCount };
  }

  if (single === "md" && entries.length === 0) {
    const item = c.items[0] as PageItem;
    const text = pageMarkdown(c, item, new Map());
    options.onProgress?.({ done: 1, total: 1 });
    return { kind: "file", blob: new Blob([text], { type: MARKDOWN_TYPE }), fileName: `${name}.md`, report: c.report };
  }

  // Fetch the files before writing pages, so that links know where they are.
  const stored = new Map<string, FileEntry>();
  const files: { path: string; bytes: Uint8Array; mime: string }[] = [];
  for (const e of entries) {
    if (filesMode === "none") {
      c.report.omittedFiles.push({ hash: e.hash, ...(e.name ? { name: e.name } : {}), reason: "excluded" });
      continue;
    }
    let got: { bytes: Uint8Array; mime: string } | null = null;
    try {
      if (!e.sealed) got = (await source.readBlob(e.hash)) ?? (await source.fetchRemoteBlob?.(e.hash)) ?? null;
      else {
        // The encryption layer's reader opens a sealed file; one only on the server is fetched (and kept here) first.
        got = await source.readBlob(e.hash);
        if (!got && (await source.fetchRemoteBlob?.(e.hash))) got = await source.readBlob(e.hash);
        // Bytes still sealed (no encryption layer, or no key) are never written out.
        if (got?.mime === SEALED_FILE_TYPE) got = null;
      }
    } catch {
      got = null;
    }
    if (!got) {
      c.report.omittedFiles.push({ hash: e.hash, ...(e.name ? { name: e.name } : {}), reason: "missing" });
      continue;
    }
    const mime = got.mime || OCTET;
    e.path = assetPath(c.names, e, mime);
    stored.set(e.hash, e);
    files.push({ path: e.path, bytes: got.bytes, mime });
    c.report.files++;
    c.report.totalFileBytes += got.bytes.byteLength;
    await pace();
  }

  const zip = new ZipWriter();
  const total = c.items.reduce((n, i) => n + (i.kind === "db" ? 1 + i.rows.length : 1), 0) + files.length;
  let done = 0;
  const step = async () => {
    options.onProgress?.({ done: ++done, total });
    await pace();
  };
  for (const item of c.items) {
    if (item.kind === "dir") zip.add(`${item.path}/`, new Uint8Array(0));
    else if (item.kind === "page") zip.add(item.path, pageMarkdown(c, item, stored), { type: MARKDOWN_TYPE });
    else {
      for (const row of item.rows) {
        zip.add(row.path, pageMarkdown(c, row, stored), { type: MARKDOWN_TYPE });
        await step();
      }
      zip.add(item.path, csvTable(item, item.rows.length > 0), { type: CSV_TYPE });
    }
    await step();
  }
  for (const f of files) {
    zip.add(f.path, f.bytes, { type: f.mime });
    await step();
  }
  return { kind: "file", blob: zip.finish(), fileName: `${name}.zip`, report: c.report };
}
