// Writing an import plan into a new folder of the open workspace or into a
// new workspace: the tree and the databases first, then the files, then the
// page bodies, in batches with progress and cancellation.

import * as Y from "yjs";
import { createNode, hasNode, setNodeCover, setNodeIcon, setWorkspaceSettings, listNodes } from "@/content/index-doc";
import { journalId, newId } from "@/content/ids";
import { journalTitle } from "@/content/journal";
import { LOCAL } from "@/content/origins";
import { htmlToDoc, markdownToDoc } from "@/content/markdown";
import { treeToYDoc } from "@/content/blocks/ydoc";
import type { JsonNode } from "@/content/blocks/types";
import { dbDocName, indexDocName, pageDocName } from "@/content/names";
import {
  addOption,
  addProperty,
  addRow,
  createDatabaseDocument,
  deleteProperty,
  readPropertyList,
  renameProperty,
  setNumberFormat,
  TEXT_LIMIT,
  type Property,
  type RowContext,
} from "@/databases";
import { sniffFileType } from "@/store/blob-ref";
import { IMPORT_FILE_LIMIT, oversizedWarning } from "./intake";
import { AffineRefs, withBlocks } from "./affine-resolve";
import { writeCanvasPage } from "./canvas-page";
import { PathIndex, WikiIndex, pageResolvers, type StoredFile } from "./resolve";
import type { CanvasPlan, CellPlan, DatabasePlan, ImportPlan, ImportWarning, PageBody, PlanNode, RowPlan } from "./types";
import { pace, turn } from "@/content/transfer/pace";
import { pageSchema } from "@/content/blocks/schema";

export interface ImportStore {
  appendUpdates(name: string, updates: readonly Uint8Array[]): Promise<void>;
  putBlob(file: Blob): Promise<{ hash: string; mime: string; size: number }>;
}

export type ImportDestination =
  | { kind: "new-workspace"; workspaceName: string }
  | { kind: "folder"; workspaceId: string; index: Y.Doc; parentId?: string | null; folderName: string };

export type ImportPhase = "structure" | "blobs" | "pages";

export interface ExecuteOptions {
  userId: string;
  locale?: string;
  signal?: AbortSignal;
  onProgress?: (p: { phase: ImportPhase; done: number; total: number }) => void;
  batchSize?: number;
  /** Told at once when a new workspace gets its id, so that it is listed whatever happens next. */
  onWorkspace?: (workspaceId: string, name: string) => Promise<void> | void;
}

export interface ImportResult {
  workspaceId: string;
  rootFolderId: string | null;
  folders: number;
  pages: number;
  canvases: number;
  databases: number;
  rows: number;
  files: number;
  warnings: number;
  warningList: ImportWarning[];
  cancelled: boolean;
  favoriteIds?: string[];
}


interface BodyJob {
  nodeId: string;
  body: PageBody;
  title: string;
  canvas?: CanvasPlan;
}

export const AFFINE_JOURNAL_FOLDER = "AFFiNE journal";

function cellFor(p: Property, value: CellPlan): unknown {
  const byName = (name: string) => p.options.find((o) => o.name.toLowerCase() === name.toLowerCase())?.id;
  switch (p.type) {
    case "select":
    case "status":
      return typeof value === "string" ? (byName(value) ?? null) : null;
    case "multi_select":
      return Array.isArray(value) ? [...new Set(value.map(byName).filter((id): id is string => !!id))] : null;
    case "title":
    case "text":
    case "url":
      return typeof value === "string" ? value.slice(0, TEXT_LIMIT) : null;
    default:
      return value;
  }
}

/** The database document of a plan, its properties made; returns the properties as made. */
function buildSchema(db: Y.Doc, plan: DatabasePlan, userId: string): Property[] {
  const ids = createDatabaseDocument(db, userId, "table")!;
  const [title, ...rest] = plan.properties;
  renameProperty(db, ids.titleId, (title?.name ?? "Name").trim() || "Name");
  deleteProperty(db, ids.secondId);
  const made: string[] = [ids.titleId];
  let after = ids.titleId;
  for (const p of rest) {
    after = addProperty(db, { name: p.name, type: p.type, after });
    if (p.type === "number" && p.numberConfig) setNumberFormat(db, after, p.numberConfig.format, p.numberConfig.currency);
    if (p.options) {
      const existing = readPropertyList(db).find((x) => x.id === after)!.options;
      for (const o of p.options) {
        if (existing.some((e) => e.name.toLowerCase() === o.name.toLowerCase())) continue;
        addOption(db, after, { name: o.name, color: o.color, ...(p.type === "status" && o.group ? { group: o.group } : {}) });
      }
    }
    made.push(after);
  }
  const props = readPropertyList(db);
  return made.map((id) => props.find((p) => p.id === id)!);
}

export async function executeImportPlan(
  store: ImportStore,
  plan: ImportPlan,
  destination: ImportDestination,
  options: ExecuteOptions,
): Promise<ImportResult> {
  const batch = Math.max(1, options.batchSize ?? 25);
  const cancelled = () => options.signal?.aborted === true;
  const warnings: ImportWarning[] = [];
  const isNew = destination.kind === "new-workspace";
  const workspaceId = isNew ? newId() : destination.workspaceId;
  const index = isNew ? new Y.Doc() : destination.index;
  // A new workspace's index is written at the end as the updates its batches made: encoding the
  // whole document there would hold the thread for tens of milliseconds on a large import.
  const indexUpdates = isNew ? collectUpdates(index) : null;
  const result: ImportResult = {
    workspaceId,
    rootFolderId: null,
    folders: 0,
    pages: 0,
    canvases: 0,
    databases: 0,
    rows: 0,
    files: 0,
    warnings: 0,
    warningList: warnings,
    cancelled: false,
  };
  if (isNew) {
    setWorkspaceSettings(index, { name: destination.workspaceName });
    await options.onWorkspace?.(workspaceId, destination.workspaceName);
  } else {
    result.rootFolderId = createNode(index, {
      kind: "folder",
      title: destination.folderName,
      parentId: destination.parentId ?? null,
      userId: options.userId,
    }).id;
  }

  const idOf = new Map<string, string>();
  const pageIds = new PathIndex<string>();
  const databaseIds = new PathIndex<string>();
  const wiki = new WikiIndex();
  const bodies: BodyJob[] = [];
  const fileIcons: { id: string; path: string; cover: boolean }[] = [];
  const takenDays = new Set(listNodes(index).map((n) => n.journalDate).filter(Boolean));
  let journalFolder: string | null = null;
  /** Where a journal day goes: its own page at the top when the day is free, else a folder of the import. */
  const journalPlace = (day: string) => {
    const id = journalId(day);
    if (!hasNode(index, id)) return { id, parentId: null, title: journalTitle(day, options.locale), journalDate: day };
    journalFolder ??= createNode(index, { kind: "folder", title: AFFINE_JOURNAL_FOLDER, parentId: result.rootFolderId, userId: options.userId }).id;
    warnings.push({ code: "journal-taken", message: `A journal page for ${day} already exists; the imported one is in "${AFFINE_JOURNAL_FOLDER}".` });
    return { parentId: journalFolder, title: day };
  };

  try {
    // Structure.
    const rowCount = plan.nodes.reduce((n, x) => n + (x.kind === "database" ? x.rows.length : 0), 0);
    const structureTotal = plan.nodes.length + rowCount;
    let done = 0;
    const progress = (phase: ImportPhase, total: number) => options.onProgress?.({ phase, done, total });
    const parentOf = (n: { parentKey?: string }) => (n.parentKey !== undefined ? (idOf.get(n.parentKey) ?? result.rootFolderId) : result.rootFolderId);
    const noteFileIcon = (id: string, icon: string | undefined, coverPath: string | undefined) => {
      if (icon?.startsWith("local-blob:")) fileIcons.push({ id, path: icon.slice("local-blob:".length), cover: false });
      if (coverPath) fileIcons.push({ id, path: coverPath, cover: true });
    };
    const textIcon = (icon: string | undefined) => (icon && !icon.startsWith("local-blob:") ? icon : undefined);
    const urlCover = (url: string | undefined) => (url ? { kind: "url" as const, value: url, positionY: 50 } : undefined);

    let pending: PlanNode[] = [];
    const flushNodes = async () => {
      index.transact(() => {
        for (const n of pending) {
          if (cancelled()) return;
          if (n.kind === "folder") {
            idOf.set(n.key, createNode(index, { kind: "folder", title: n.title, icon: n.icon, parentId: parentOf(n), userId: options.userId }).id);
            result.folders++;
          } else if (n.kind === "page") {
            let journalDate = n.journalDate;
            if (journalDate && takenDays.has(journalDate)) {
              warnings.push({ code: "journal-taken", message: `The journal page of ${journalDate} already exists; imported as a page.`, path: n.sourcePath });
              journalDate = undefined;
            }
            if (journalDate) takenDays.add(journalDate);
            const place = n.journalDay ? journalPlace(n.journalDay) : { title: n.title, parentId: parentOf(n) };
            const id = createNode(index, {
              kind: "page",
              ...place,
              userId: options.userId,
              ...(n.mode ? { mode: n.mode } : {}),
              ...(n.createdAt ? { createdAt: n.createdAt } : {}),
              ...(n.updatedAt ? { updatedAt: n.updatedAt } : {}),
              ...(journalDate && !n.journalDay ? { journalDate } : {}),
              ...(textIcon(n.icon) ? { icon: textIcon(n.icon) } : {}),
              ...(urlCover(n.coverUrl) ? { cover: urlCover(n.coverUrl) } : {}),
            }).id;
            idOf.set(n.key, id);
            if (n.sourcePath) {
              pageIds.set(n.sourcePath, id);
              wiki.add(id, n.sourcePath, n.title, n.aliases);
            }
            noteFileIcon(id, n.icon, n.coverSourcePath);
            if (n.canvas || typeof n.content === "object" || n.content.trim() !== "") bodies.push({ nodeId: id, body: n, title: n.title, ...(n.canvas ? { canvas: n.canvas } : {}) });
            result.pages++;
            if (n.mode === "canvas") result.canvases++;
          }
          done++;
        }
      }, LOCAL);
      pending = [];
      progress("structure", structureTotal);
      await pace();
    };

    for (const n of plan.nodes) {
      if (cancelled()) break;
      if (n.kind !== "database") {
        pending.push(n);
        if (pending.length >= batch) await flushNodes();
        continue;
      }
      if (pending.length) await flushNodes();
      if (cancelled()) break;
      const dbId = createNode(index, { kind: "database", title: n.title, parentId: parentOf(n), userId: options.userId }).id;
      idOf.set(n.key, dbId);
      if (n.sourcePath) databaseIds.set(n.sourcePath, dbId);
      const db = new Y.Doc();
      const props = buildSchema(db, n, options.userId);
      result.databases++;
      done++;
      for (let start = 0; start < n.rows.length && !cancelled(); start += batch) {
        for (const row of n.rows.slice(start, start + batch)) {
          if (cancelled()) break;
          const id = addDatabaseRow(index, db, dbId, props, row, options.userId);
          idOf.set(row.key, id);
          if (row.sourcePath) {
            pageIds.set(row.sourcePath, id);
            wiki.add(id, row.sourcePath, row.title, row.aliases);
          }
          noteFileIcon(id, row.icon, row.coverSourcePath);
          if (row.body) bodies.push({ nodeId: id, body: row.body, title: row.title });
          result.rows++;
          done++;
        }
        progress("structure", structureTotal);
        await pace();
      }
      await store.appendUpdates(dbDocName(workspaceId, dbId), [Y.encodeStateAsUpdate(db)]);
      db.destroy();
    }
    if (pending.length && !cancelled()) await flushNodes();

    // Files.
    const files = new PathIndex<StoredFile>();
    const byPath = new Map<string, StoredFile>();
    const byKey = new Map<string, StoredFile>();
    done = 0;
    for (let start = 0; start < plan.blobs.length && !cancelled(); start += batch) {
      for (const b of plan.blobs.slice(start, start + batch)) {
        if (cancelled()) break;
        done++;
        if (b.size > IMPORT_FILE_LIMIT) {
          warnings.push(oversizedWarning(b.sourcePath, b.size));
          continue;
        }
        const bytes = await b.read();
        if (bytes.byteLength > IMPORT_FILE_LIMIT) {
          warnings.push(oversizedWarning(b.sourcePath, bytes.byteLength));
          continue;
        }
        const mime = sniffFileType(bytes.subarray(0, 64));
        const ref = await store.putBlob(new File([bytes as Uint8Array<ArrayBuffer>], b.fileName, { type: mime }));
        // The program's own export names files "<hash prefix>-<name>": the name is what follows.
        const prefix = `${ref.hash.slice(0, 8)}-`;
        const name = b.fileName.startsWith(prefix) && b.fileName.length > prefix.length ? b.fileName.slice(prefix.length) : b.fileName;
        const stored: StoredFile = { hash: ref.hash, mime: ref.mime, size: ref.size, name };
        files.set(b.sourcePath, stored);
        byPath.set(b.sourcePath, stored);
        if (b.key !== undefined) byKey.set(b.key, stored);
        result.files++;
      }
      progress("blobs", plan.blobs.length);
      await pace();
    }
    if (fileIcons.length && !cancelled()) {
      index.transact(() => {
        for (const f of fileIcons) {
          const stored = byPath.get(f.path);
          if (!stored) continue;
          if (f.cover) setNodeCover(index, f.id, { kind: "blob", value: `blob:${stored.hash}`, positionY: 50 });
          else setNodeIcon(index, f.id, `blob:${stored.hash}`);
        }
      }, LOCAL);
    }

    // Page bodies.
    const resolve = { pages: pageIds, databases: databaseIds, files, wiki: (name: string, dir: string) => wiki.find(name, dir), warn: (w: ImportWarning) => warnings.push(w) };
    const affineTargets = {
      page: (guid: string) => idOf.get(`affine:${guid}`),
      title: (guid: string) => plan.pageTitles?.[guid],
      file: (key: string) => byKey.get(key),
      node: (key: string) => idOf.get(key),
    };
    done = 0;
    // The page schema is built on first use, a stretch of its own: not on top of a page's conversion.
    if (bodies.length) {
      await turn();
      pageSchema();
      await turn();
    }
    for (let start = 0; start < bodies.length && !cancelled(); start += batch) {
      // A batch's pages are written without waiting for each other (the store keeps their order),
      // so that the store's round trips overlap the next page's conversion.
      const writes: Promise<void>[] = [];
      for (const job of bodies.slice(start, start + batch)) {
        if (cancelled()) break;
        done++;
        const path = job.body.sourcePath ?? "";
        const callbacks = pageResolvers(resolve, path);
        const { content, format } = job.body;
        let tree: JsonNode;
        const refs = plan.source === "affine" ? new AffineRefs(affineTargets) : null;
        if (format === "json") tree = withBlocks(refs ? refs.tree(content as JsonNode) : (content as JsonNode));
        else if (format === "html") tree = htmlToDoc(String(content), callbacks);
        else tree = markdownToDoc(String(content), callbacks);
        let doc: Y.Doc;
        try {
          doc = job.canvas && refs ? writeCanvasPage(tree, job.canvas, refs, options.userId) : treeToYDoc(tree);
        } catch {
          warnings.push({ code: "skipped-content", message: `The content of "${path}" could not be imported.`, path });
          continue;
        }
        if (refs && refs.failures > 0) {
          warnings.push({
            code: "missing-file",
            message: `"${job.title || path}": ${refs.failures} image, file, link or database reference(s) could not be resolved.`,
            ...(path ? { path } : {}),
          });
        }
        writes.push(store.appendUpdates(pageDocName(workspaceId, job.nodeId), [Y.encodeStateAsUpdate(doc)]));
        doc.destroy();
        await pace();
      }
      await Promise.all(writes);
      progress("pages", bodies.length);
      await pace();
    }
  } finally {
    result.cancelled = cancelled();
    // A new workspace's index goes last, also after a cancel or a failure, so that what was
    // written stays reachable.
    if (indexUpdates) {
      const updates = indexUpdates.take();
      await store.appendUpdates(indexDocName(workspaceId), updates.length ? updates : [Y.encodeStateAsUpdate(index)]);
    }
  }
  if (plan.favoriteKeys?.length) result.favoriteIds = plan.favoriteKeys.map((k) => idOf.get(k)).filter((id): id is string => !!id);
  result.warnings = plan.warnings.length + warnings.length;
  result.warningList = [...plan.warnings, ...warnings];
  return result;
}

/** Small updates are merged once this many bytes of them gathered: a 5,000-page import stores some seventy, each merge a few milliseconds. */
const MERGE_BYTES = 16384;

/** The updates `doc` makes from now on, merged in runs; `take` stops collecting and gives them. */
function collectUpdates(doc: Y.Doc): { take(): Uint8Array[] } {
  const merged: Uint8Array[] = [];
  let run: Uint8Array[] = [];
  let bytes = 0;
  const close = () => {
    if (run.length) merged.push(run.length === 1 ? run[0] : Y.mergeUpdates(run));
    run = [];
    bytes = 0;
  };
  const onUpdate = (update: Uint8Array) => {
    run.push(update);
    bytes += update.byteLength;
    if (bytes >= MERGE_BYTES) close();
  };
  doc.on("update", onUpdate);
  return {
    take() {
      doc.off("update", onUpdate);
      close();
      return merged;
    },
  };
}

function addDatabaseRow(index: Y.Doc, db: Y.Doc, dbId: string, props: Property[], row: RowPlan, userId: string): string {
  const cells: Record<string, unknown> = {};
  for (const [at, value] of Object.entries(row.cells)) {
    const p = props[Number(at)];
    if (!p || p.type === "title") continue;
    const v = cellFor(p, value);
    if (v !== null && v !== undefined && !(Array.isArray(v) && v.length === 0)) cells[p.id] = v;
  }
  const time = row.updatedAt ?? row.createdAt;
  const ctx: RowContext = { index, db, dbId, userId, ...(time ? { now: time } : {}) };
  const icon = row.icon && !row.icon.startsWith("local-blob:") ? row.icon : undefined;
  const id = addRow(ctx, { title: row.title.slice(0, TEXT_LIMIT), cells, ...(icon ? { icon } : {}) });
  if (row.coverUrl) setNodeCover(index, id, { kind: "url", value: row.coverUrl, positionY: 50 });
  return id;
}
