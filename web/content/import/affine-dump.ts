// Planning an AFFiNE workspace dump: a manifest, the workspace's documents
// as binary Yjs updates and its files, read into pages of blocks, databases,
// canvases, folders, favorites and journal days.

import type * as Y from "yjs";
import type { InputFile } from "@/content/transfer/input-file";
import { TransferError } from "@/content/transfer/errors";
import { pace } from "@/content/transfer/pace";
import { AFFINE_BLOB_LIMIT, PageNotes, type BlobState } from "./affine-blocks";
import { convertBlock } from "./affine-blocks";
import { canvasParts, convertCanvas, type CanvasContext } from "./affine-canvas";
import { docFromUpdate, isRecord, listOf, readBlocks, readRecords, textOf } from "./affine-ydoc";
import { summarize, type BlobPlan, type DatabasePlan, type ImportPlan, type ImportWarning, type PagePlan, type PlanNode } from "./types";

export const DUMP_FORMAT = "norvane-affine-dump";

interface DocEntry {
  guid: string;
  file: string;
  mode?: string;
}

interface BlobEntry {
  key: string;
  file: string;
  size: number;
  mime?: string;
}

interface Manifest {
  dir: string;
  version: number;
  workspaceId: string;
  docs: DocEntry[];
  blobs: BlobEntry[];
  missingBlobs: Set<string>;
}

const utf8 = new TextDecoder();
const dirOf = (p: string) => (p.includes("/") ? p.slice(0, p.lastIndexOf("/")) : "");
const join = (dir: string, name: string) => (dir ? `${dir}/${name}` : name);
const str = (v: unknown) => (typeof v === "string" ? v : "");
const cmp = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

/** The dump's manifest among the files: "manifest.json" at the top or one folder deep, shortest path first. */
export async function findDumpManifest(files: readonly InputFile[]): Promise<{ path: string; data: Record<string, unknown> } | null> {
  const candidates = files
    .filter((f) => /(^|\/)manifest\.json$/.test(f.path) && f.path.split("/").length <= 2)
    .sort((a, b) => a.path.length - b.path.length || cmp(a.path, b.path));
  for (const f of candidates) {
    try {
      const data: unknown = JSON.parse(utf8.decode(await f.read()));
      if (isRecord(data) && data.format === DUMP_FORMAT) return { path: f.path, data };
    } catch {
      // Not JSON: passed over.
    }
  }
  return null;
}

function readManifest(path: string, data: Record<string, unknown>): Manifest {
  const version = typeof data.version === "number" ? data.version : 0;
  if (version > 1) throw new TransferError("unsupported-format", `This AFFiNE dump is version ${version}; this app reads version 1. Update the app.`, { shown: true });
  const workspaceId = str(data.workspaceId);
  if (!workspaceId) throw new TransferError("unsupported-format", "The AFFiNE dump manifest has no workspaceId.", { shown: true });
  const docs = listOf(data.docs)
    .filter(isRecord)
    .filter((d) => str(d.guid) && str(d.file))
    .map((d) => ({ guid: str(d.guid), file: str(d.file), ...(typeof d.mode === "string" ? { mode: d.mode } : {}) }));
  const blobs = listOf(data.blobs)
    .filter(isRecord)
    .filter((b) => str(b.key) && str(b.file))
    .map((b) => ({ key: str(b.key), file: str(b.file), size: typeof b.size === "number" ? b.size : 0, ...(typeof b.mime === "string" ? { mime: b.mime } : {}) }));
  const missingBlobs = new Set(listOf(data.missingBlobs).filter((k): k is string => typeof k === "string"));
  return { dir: dirOf(path), version, workspaceId, docs, blobs, missingBlobs };
}

interface ListedPage {
  id: string;
  title: string;
  createDate?: number;
  updatedDate?: number;
  trash: boolean;
}

function pagesList(root: Y.Doc): ListedPage[] {
  const meta = root.getMap("meta").toJSON() as Record<string, unknown>;
  const seen = new Set<string>();
  const out: ListedPage[] = [];
  for (const p of listOf(meta.pages)) {
    if (!isRecord(p)) continue;
    const id = str(p.id);
    if (!id || seen.has(id)) continue;
    seen.add(id);
    const time = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : undefined);
    const page: ListedPage = { id, title: str(p.title), trash: p.trash === true };
    const created = time(p.createDate);
    const updated = time(p.updatedDate);
    if (created !== undefined) page.createDate = created;
    if (updated !== undefined) page.updatedDate = updated;
    out.push(page);
  }
  return out;
}

/** An emoji icon record's emoji, or undefined. */
function emojiOf(rec: Record<string, unknown> | undefined): string | undefined {
  const icon = rec?.icon;
  if (!isRecord(icon)) return undefined;
  if (icon.type !== undefined && icon.type !== "emoji") return undefined;
  return typeof icon.unicode === "string" && icon.unicode !== "" ? icon.unicode : undefined;
}

const quoted = (s: string) => `"${s}"`;

export async function planAffineDump(files: readonly InputFile[], found: { path: string; data: Record<string, unknown> }, warnings: ImportWarning[], rootName: string): Promise<ImportPlan> {
  const manifest = readManifest(found.path, found.data);
  const ws = manifest.workspaceId;
  const byPath = new Map(files.map((f) => [f.path, f]));
  const docEntries = new Map(manifest.docs.map((d) => [d.guid, d]));
  const docPath = (d: DocEntry) => join(manifest.dir, d.file);
  const shownPath = (d: DocEntry) => (/^docs\/\d+\.bin$/.test(d.file) ? undefined : docPath(d));

  const loadDoc = async (guid: string): Promise<Y.Doc | null> => {
    const entry = docEntries.get(guid);
    const file = entry && byPath.get(docPath(entry));
    if (!file) return null;
    return docFromUpdate(await file.read());
  };

  const root = await loadDoc(ws);
  if (!root) throw new TransferError("not-found", "The AFFiNE dump has no root document for its workspace.", { shown: true });
  const listed = pagesList(root);
  root.destroy();
  const recordsOf = async (guid: string) => {
    const doc = await loadDoc(guid);
    const recs = readRecords(doc);
    doc?.destroy();
    return recs;
  };
  const properties = new Map((await recordsOf(`db$${ws}$docProperties`)).map((r) => [str(r.id), r]));
  const icons = new Map<string, Record<string, unknown>>();
  for (const r of await recordsOf(`db$${ws}$explorerIcon`)) icons.set(str(r.id), r);
  const iconOf = (kind: "doc" | "folder", id: string) => emojiOf(icons.get(`${kind}:${id}`) ?? icons.get(id));
  const folderRecords = await recordsOf(`db$${ws}$folders`);
  const favoriteRecords: { key: string; index: string }[] = [];
  for (const d of manifest.docs) {
    if (!d.guid.startsWith("userdata$") || !d.guid.endsWith(`$${ws}$favorite`)) continue;
    for (const r of await recordsOf(d.guid)) favoriteRecords.push({ key: str(r.key) || str(r.id), index: str(r.index) });
  }

  // Pages kept, and what was passed over.
  const kept = new Map<string, ListedPage>();
  let trashed = 0;
  for (const p of listed) {
    if (p.trash) {
      trashed++;
      continue;
    }
    if (!docEntries.has(p.id)) {
      warnings.push({ code: "missing-file", message: `Page ${quoted(p.title || p.id)} is listed in the workspace but has no document in the dump; skipped.` });
      continue;
    }
    kept.set(p.id, p);
  }
  const listedIds = new Set(listed.map((p) => p.id));
  const unlisted = manifest.docs.filter((d) => d.guid !== ws && !d.guid.startsWith("db$") && !d.guid.startsWith("userdata$") && !listedIds.has(d.guid)).length;
  const journalOf = (id: string) => {
    const j = properties.get(id)?.journal;
    return typeof j === "string" && /^\d{4}-\d{2}-\d{2}$/.test(j) ? j : undefined;
  };

  // The folder tree.
  let collections = 0;
  let skippedEntries = 0;
  const treeRecords = folderRecords
    .filter((r) => {
      if (r.type === "collection") collections++;
      return r.type === "folder" || (r.type === "doc" && str(r.data) !== "");
    })
    .sort((a, b) => cmp(str(a.index), str(b.index)) || cmp(str(a.id), str(b.id)));
  const folderIds = new Set(treeRecords.filter((r) => r.type === "folder").map((r) => str(r.id)));
  const childrenOf = new Map<string, Record<string, unknown>[]>();
  for (const r of treeRecords) {
    const parent = str(r.parentId);
    if (parent && !folderIds.has(parent)) continue;
    const list = childrenOf.get(parent) ?? [];
    list.push(r);
    childrenOf.set(parent, list);
  }
  const order: { kind: "folder"; id: string; name: string; parent?: string }[] = [];
  const placed = new Map<string, string | undefined>();
  const alsoIn = new Map<string, string[]>();
  const folderName = new Map<string, string>();
  const visited = new Set<string>();
  const sequence: ({ kind: "folder"; id: string } | { kind: "page"; id: string })[] = [];
  const walk = (parent: string) => {
    for (const r of childrenOf.get(parent) ?? []) {
      const id = str(r.id);
      if (r.type === "folder") {
        if (visited.has(id)) continue;
        visited.add(id);
        const name = str(r.data).trim() || "Folder";
        folderName.set(id, name);
        order.push({ kind: "folder", id, name, ...(parent ? { parent } : {}) });
        sequence.push({ kind: "folder", id });
        walk(id);
        continue;
      }
      const guid = str(r.data);
      if (!kept.has(guid) || journalOf(guid)) {
        skippedEntries++;
        continue;
      }
      if (placed.has(guid)) {
        if (parent) alsoIn.set(guid, [...(alsoIn.get(guid) ?? []), folderName.get(parent) ?? "Folder"]);
        continue;
      }
      placed.set(guid, parent || undefined);
      sequence.push({ kind: "page", id: guid });
    }
  };
  walk("");
  for (const [guid, names] of alsoIn) {
    warnings.push({ code: "multi-folder", message: `Page ${quoted(kept.get(guid)!.title || "Untitled")} sat in more than one folder; kept in the first, also in: ${names.join(", ")}.` });
  }
  const unsorted = [...kept.keys()].filter((id) => !placed.has(id) && !journalOf(id));
  const journals = [...kept.keys()].filter((id) => journalOf(id));

  // Blobs: usable ones become plan blobs in the order of first reference.
  const blobEntries = new Map(manifest.blobs.map((b) => [b.key, b]));
  const usedBlobs: BlobPlan[] = [];
  const usedKeys = new Set<string>();
  const blobFile = (key: string) => {
    const b = blobEntries.get(key);
    return b && !manifest.missingBlobs.has(key) ? byPath.get(join(manifest.dir, b.file)) : undefined;
  };
  const blobState = (key: string): BlobState => {
    const entry = blobEntries.get(key);
    const file = blobFile(key);
    if (!entry || !file) return "missing";
    if (entry.size > AFFINE_BLOB_LIMIT || file.size > AFFINE_BLOB_LIMIT) return "oversized";
    if (!usedKeys.has(key)) {
      usedKeys.add(key);
      usedBlobs.push({ sourcePath: file.path, key, fileName: file.path.slice(file.path.lastIndexOf("/") + 1), size: entry.size, read: () => file.read() });
    }
    return "ok";
  };
  const blobHead = async (key: string) => {
    const file = blobFile(key);
    return file ? (await file.read()).subarray(0, 256 * 1024) : null;
  };

  // Pages.
  const nodes: PlanNode[] = [];
  const pageTitles: Record<string, string> = {};
  for (const p of listed) pageTitles[p.id] = p.title;
  let templates = 0;
  let customProps = 0;
  // Every page is read and converted here: a large dump gives the page a turn now and then.
  const pageNode = async (guid: string, parentKey: string | undefined, journal: boolean): Promise<PlanNode[]> => {
    await pace();
    const listedPage = kept.get(guid)!;
    const entry = docEntries.get(guid)!;
    const path = shownPath(entry);
    const doc = await loadDoc(guid);
    const blocks = doc ? readBlocks(doc) : null;
    doc?.destroy();
    const page = blocks && [...blocks.values()].find((b) => b.flavour === "affine:page");
    const title = listedPage.title || (page ? textOf(page.props.title).trim() : "");
    if (!blocks || !page) {
      warnings.push({ code: "skipped-content", message: `Page ${quoted(title || "Untitled")} could not be read from the dump; skipped.`, ...(path ? { path } : {}) });
      return [];
    }
    const props = properties.get(guid) ?? {};
    if (props.isTemplate === true) templates++;
    customProps += Object.entries(props).filter(([k, v]) => k.startsWith("custom:") && v !== undefined && v !== null && v !== "").length;
    const notes = new PageNotes();
    const databases: DatabasePlan[] = [];
    const ctx: CanvasContext = { guid, blocks, notes, blob: blobState, databases, done: new Set([page.id]), blobHead };
    const parts = canvasParts(page, blocks);
    const node: PagePlan = { kind: "page", key: `affine:${guid}`, title: title || "Untitled", format: "json", content: "" };
    if (parentKey) node.parentKey = parentKey;
    if (path) node.sourcePath = path;
    if (listedPage.createDate !== undefined) node.createdAt = listedPage.createDate;
    if (listedPage.updatedDate !== undefined) node.updatedAt = listedPage.updatedDate;
    const icon = iconOf("doc", guid);
    if (icon) node.icon = icon;
    const primary = typeof props.primaryMode === "string" ? props.primaryMode : undefined;
    if (primary === "edgeless" || (primary === undefined && entry.mode === "edgeless")) node.mode = "canvas";
    if (journal) node.journalDay = journalOf(guid);
    let content;
    if (parts.isCanvas) {
      const made = await convertCanvas(ctx, parts);
      content = made.content;
      node.canvas = made.canvas;
      node.mode = "canvas";
    } else {
      content = [];
      for (const id of page.children) {
        const b = blocks.get(id);
        if (!b || b.flavour === "affine:surface") continue;
        if (b.flavour === "affine:note") {
          if ((b.props.displayMode ?? "both") === "edgeless" || b.props.hidden === true) continue;
          for (const c of b.children) content.push(...convertBlock(ctx, c));
        } else content.push(...convertBlock(ctx, id));
      }
    }
    node.content = { type: "doc", content: [{ type: "blockGroup", content }] };
    for (const { code, text, n } of notes.counts.values()) {
      warnings.push({ code, message: `${quoted(title || "Untitled")}: ${text} (${n})`, ...(path ? { path } : {}) });
    }
    for (const db of databases) db.parentKey = node.key;
    return [node, ...databases];
  };

  for (const item of sequence) {
    if (item.kind === "folder") {
      const f = order.find((o) => o.id === item.id)!;
      const icon = iconOf("folder", f.id);
      nodes.push({ kind: "folder", key: `affine-folder:${f.id}`, title: f.name, ...(f.parent ? { parentKey: `affine-folder:${f.parent}` } : {}), ...(icon ? { icon } : {}) });
    } else {
      const parent = placed.get(item.id);
      nodes.push(...(await pageNode(item.id, parent ? `affine-folder:${parent}` : undefined, false)));
    }
  }
  if (unsorted.length) {
    nodes.push({ kind: "folder", key: "affine-folder:unsorted", title: "Unsorted" });
    for (const guid of unsorted) nodes.push(...(await pageNode(guid, "affine-folder:unsorted", false)));
  }
  for (const guid of journals) nodes.push(...(await pageNode(guid, undefined, true)));

  const closing: [boolean, ImportWarning][] = [
    [trashed > 0, { code: "skipped-content", message: `${trashed} trashed page(s) were skipped.` }],
    [unlisted > 0, { code: "skipped-content", message: `${unlisted} document(s) not listed in the workspace were skipped.` }],
    [skippedEntries > 0, { code: "skipped-content", message: `${skippedEntries} folder entries for missing, trashed or journal pages were skipped.` }],
    [collections > 0, { code: "skipped-content", message: `${collections} collection(s) were skipped.` }],
    [templates > 0, { code: "downgraded-content", message: `${templates} template page(s) became regular pages.` }],
    [customProps > 0, { code: "skipped-content", message: `${customProps} custom page propert(ies) were skipped.` }],
  ];
  for (const [on, w] of closing) if (on) warnings.push(w);

  // Favorites in their order, naming pages or folders of the plan.
  const keys = new Set(nodes.map((n) => n.key));
  const favoriteKeys: string[] = [];
  for (const f of favoriteRecords.sort((a, b) => cmp(a.index, b.index) || cmp(a.key, b.key))) {
    let key: string | undefined;
    if (f.key.startsWith("doc:")) key = `affine:${f.key.slice(4)}`;
    else if (f.key.startsWith("folder:")) key = `affine-folder:${f.key.slice(7)}`;
    else key = keys.has(`affine:${f.key}`) ? `affine:${f.key}` : `affine-folder:${f.key}`;
    if (keys.has(key) && !favoriteKeys.includes(key)) favoriteKeys.push(key);
  }

  const plan = { source: "affine" as const, rootName, nodes, blobs: usedBlobs, warnings, pageTitles, favoriteKeys };
  return { ...plan, summary: summarize(plan) };
}
