// Building a workspace's backup archive in the database worker: every
// document's merged state, the files its documents refer to (within the
// backup's size limit, or as the caller chose) and the manifest last.

import { Zip, ZipDeflate, ZipPassThrough } from "fflate";
import * as Y from "yjs";
import { nodesMap } from "@/content/index-doc/maps";
import { dbDocName, indexDocName, pageDocName, workspacePrefix } from "@/content/names";
import type { SqlConnection } from "@/store/connection";
import type { DocStorage } from "@/store/docs";
import { createBlobStore } from "@/store/blobs";
import { sha256Hex } from "@/store/blob-hash";
import { blobHashesIn } from "@/store/local-data";
import { getMeta } from "@/store/meta";
import {
  BACKUP_APP,
  BACKUP_FILE_LIMIT,
  BACKUP_FORMAT,
  BACKUP_MIME,
  BACKUP_VERSION,
  MANIFEST_ENTRY,
  type BackupManifest,
  type ManifestBlob,
  type ManifestDoc,
  type OmittedBlob,
} from "@/store/backup-format";

export const EXPORT_SLICE_MS = 8;
export const NO_WORKSPACE = "That workspace does not exist on this device.";

export type FilesMode = "auto" | "full" | "partial";

export interface ExportOptions {
  files?: { mode?: FilesMode; keep?: readonly string[] };
}

export type ExportResult =
  | { kind: "backup"; blob: Blob; omitted: { count: number; bytes: number } }
  | { kind: "too-large"; totalBytes: number; totalCount: number; keepBytes: number; keepCount: number };

export interface ExportDeps {
  conn: SqlConnection;
  docs: DocStorage;
  now?: () => number;
  /** Files above this total need a choice; 500 MiB unless a test says otherwise. */
  fileLimit?: number;
  onProgress?: (done: number, total: number) => void;
}

/** Hands the thread back every few milliseconds of work. */
function slicer(ms: number): () => Promise<void> {
  let since = Date.now();
  return async () => {
    if (Date.now() - since < ms) return;
    await new Promise((resolve) => setTimeout(resolve, 0));
    since = Date.now();
  };
}

/** Collects the archive's chunks; failures surface when the archive ends. */
class ArchiveBuilder {
  private readonly chunks: Uint8Array[] = [];
  private failure: Error | null = null;
  private readonly zip = new Zip((error, chunk) => {
    if (error) this.failure = error;
    else this.chunks.push(chunk);
  });

  add(path: string, bytes: Uint8Array, deflate: boolean): void {
    const entry = deflate ? new ZipDeflate(path, { level: 6 }) : new ZipPassThrough(path);
    this.zip.add(entry);
    entry.push(bytes, true);
    if (this.failure) throw this.failure;
  }

  finish(): Blob {
    this.zip.end();
    if (this.failure) throw this.failure;
    return new Blob(this.chunks as BlobPart[], { type: BACKUP_MIME });
  }
}

/** Plain documents of encrypted pages and databases, which stay out of backups. */
function encryptedPlainDocs(workspaceId: string, indexState: Uint8Array): Set<string> {
  const doc = new Y.Doc();
  const out = new Set<string>();
  try {
    Y.applyUpdate(doc, indexState);
    for (const [id, node] of nodesMap(doc)) {
      if (!(node instanceof Y.Map) || node.get("encrypted") !== true) continue;
      const kind = node.get("kind");
      if (kind === "database") out.add(dbDocName(workspaceId, id));
      else if (kind === "page") out.add(pageDocName(workspaceId, id));
    }
  } finally {
    doc.destroy();
  }
  return out;
}

function indexName(indexState: Uint8Array): string {
  const doc = new Y.Doc();
  try {
    Y.applyUpdate(doc, indexState);
    const name = doc.getMap("settings").get("name");
    return typeof name === "string" ? name : "";
  } finally {
    doc.destroy();
  }
}

function registryName(conn: SqlConnection, workspaceId: string): string | null {
  let list: unknown;
  try {
    list = getMeta(conn, "workspaces");
  } catch {
    return null;
  }
  if (!Array.isArray(list)) return null;
  for (const r of list) {
    if (r && typeof r === "object" && (r as { id?: unknown }).id === workspaceId) {
      const name = (r as { name?: unknown }).name;
      if (typeof name === "string" && name !== "") return name;
    }
  }
  return null;
}

interface Candidate {
  hash: string;
  mime: string;
  size: number;
}

/** Which candidates go in: all, all within the limit, or the kept ones first and then others as they fit. */
export function chooseFiles(
  candidates: readonly Candidate[],
  keepList: readonly string[],
  mode: FilesMode,
  limit: number,
): { chosen: Candidate[] } | Extract<ExportResult, { kind: "too-large" }> {
  const byHash = new Map(candidates.map((c) => [c.hash, c]));
  const keep = [...new Set(keepList.filter((h) => byHash.has(h)))].sort();
  const total = candidates.reduce((n, c) => n + c.size, 0);
  if (mode === "full") return { chosen: [...candidates] };
  if (mode === "auto") {
    if (total <= limit) return { chosen: [...candidates] };
    return {
      kind: "too-large",
      totalBytes: total,
      totalCount: candidates.length,
      keepBytes: keep.reduce((n, h) => n + byHash.get(h)!.size, 0),
      keepCount: keep.length,
    };
  }
  const chosen = keep.map((h) => byHash.get(h)!);
  const kept = new Set(keep);
  let running = chosen.reduce((n, c) => n + c.size, 0);
  for (const c of candidates) {
    if (kept.has(c.hash) || running + c.size > limit) continue;
    chosen.push(c);
    running += c.size;
  }
  chosen.sort((a, b) => (a.hash < b.hash ? -1 : a.hash > b.hash ? 1 : 0));
  return { chosen };
}

function readMode(options: ExportOptions | undefined): { mode: FilesMode; keep: string[] } {
  const files = options?.files ?? {};
  const mode = files.mode ?? "auto";
  if (mode !== "auto" && mode !== "full" && mode !== "partial") throw new Error(`Unknown file mode: ${String(mode)}`);
  const keep = Array.isArray(files.keep) ? files.keep.filter((h): h is string => typeof h === "string") : [];
  return { mode, keep };
}

export async function exportBackup(deps: ExportDeps, workspaceId: string, options?: ExportOptions): Promise<ExportResult> {
  const { conn, docs } = deps;
  const now = deps.now ?? Date.now;
  const limit = deps.fileLimit ?? BACKUP_FILE_LIMIT;
  const { mode, keep } = readMode(options);
  const prefix = workspacePrefix(workspaceId);
  const names = docs.listDocs(prefix);
  const indexState = names.includes(indexDocName(workspaceId)) ? docs.loadDoc(indexDocName(workspaceId)) : null;
  if (!indexState) throw new Error(NO_WORKSPACE);
  const skipped = encryptedPlainDocs(workspaceId, indexState);
  const pause = slicer(EXPORT_SLICE_MS);
  const archive = new ArchiveBuilder();

  // Documents first; the files they refer to are gathered on the way.
  const entries: ManifestDoc[] = [];
  const refs = new Set<string>();
  const wanted = names.filter((n) => !skipped.has(n));
  const pending: { file: string; state: Uint8Array }[] = [];
  for (const [i, name] of wanted.entries()) {
    const state = docs.loadDoc(name);
    if (state) {
      const file = `docs/${entries.length}.bin`;
      entries.push({ name, file, bytes: state.length, sha256: await sha256Hex(state) });
      pending.push({ file, state });
      blobHashesIn(state, refs);
    }
    deps.onProgress?.(i + 1, wanted.length);
    await pause();
  }

  const blobs = createBlobStore(conn);
  const candidates: Candidate[] = [];
  for (const hash of [...refs].sort()) {
    const info = blobs.blobInfo(hash);
    if (info) candidates.push({ hash, mime: info.mime, size: info.size });
  }
  const choice = chooseFiles(candidates, keep, mode, limit);
  if ("kind" in choice) return choice;

  for (const p of pending) archive.add(p.file, p.state, true);
  const chosenSet = new Set(choice.chosen.map((c) => c.hash));
  const omitted: OmittedBlob[] = candidates
    .filter((c) => !chosenSet.has(c.hash))
    .map((c) => ({ hash: c.hash, mime: c.mime, size: c.size }));
  const written: ManifestBlob[] = [];
  for (const c of choice.chosen) {
    let found: { mime: string; data: Uint8Array } | null = null;
    try {
      found = blobs.getBlob(c.hash);
    } catch {
      found = null;
    }
    if (!found) {
      omitted.push({ hash: c.hash, mime: c.mime, size: c.size });
      continue;
    }
    const file = `blobs/${c.hash}`;
    archive.add(file, found.data, false);
    written.push({ hash: c.hash, mime: found.mime, size: found.data.length, file });
    await pause();
  }
  omitted.sort((a, b) => (a.hash < b.hash ? -1 : a.hash > b.hash ? 1 : 0));

  const name = registryName(conn, workspaceId) || indexName(indexState) || workspaceId;
  const manifest: BackupManifest = {
    format: BACKUP_FORMAT,
    version: BACKUP_VERSION,
    app: BACKUP_APP,
    createdAt: now(),
    workspace: { id: workspaceId, name },
    docs: entries,
    blobs: written,
  };
  if (omitted.length > 0) manifest.omitted = omitted;
  archive.add(MANIFEST_ENTRY, new TextEncoder().encode(JSON.stringify(manifest, null, 2)), true);
  return {
    kind: "backup",
    blob: archive.finish(),
    omitted: { count: omitted.length, bytes: omitted.reduce((n, o) => n + o.size, 0) },
  };
}
