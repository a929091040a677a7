// The backup archive: a ZIP with one entry per document ("docs/<n>.bin"),
// the workspace's files ("blobs/<hash>") and "manifest.json" last. This
// module holds the manifest's shape, the archive's file name, the error of
// every refusal and the checks that run before anything is restored.

import { unzipSync } from "fflate";
import * as Y from "yjs";
import { checkPageDoc } from "@/content/blocks/check";
import { CONTENT_FIELD, fragmentToTree } from "@/content/blocks/ydoc";
import { tryParseDocName, type DocNameParts } from "@/content/names";
import { TRANSFER_ERROR_TEXTS, TransferError } from "@/content/transfer/errors";
import { ZipChecksumError, readZipBytes } from "@/content/transfer/zip-read";
import { hexOf, sha256Fallback, sha256Hex } from "@/store/blob-hash";

export const BACKUP_FORMAT = "qvbackup";
export const BACKUP_VERSION = 2;
export const BACKUP_APP = "Norvane";
export const MANIFEST_ENTRY = "manifest.json";
/** Files of one backup are limited to 500 MiB by default. */
export const BACKUP_FILE_LIMIT = 524288000;
/** Unpacked size an archive may reach: the files plus room for the documents. */
export const BACKUP_READ_MAX_BYTES = BACKUP_FILE_LIMIT * 2;
/** The manifest alone is read for a summary; larger ones are not manifests. */
const MANIFEST_MAX_BYTES = 67108864;
export const BACKUP_EXTENSIONS = [".nvbackup", ".qvbackup"] as const;
export const BACKUP_MIME = "application/zip";

export type BackupErrorCode = "not-a-backup" | "corrupt" | "unsupported-version" | "sealed";

export class BackupError extends Error {
  override readonly name = "BackupError";
  constructor(
    readonly code: BackupErrorCode,
    message: string,
  ) {
    super(message);
  }
}

export function isBackupError(error: unknown): error is BackupError {
  return error instanceof BackupError;
}

export interface ManifestDoc {
  name: string;
  file: string;
  bytes: number;
  sha256?: string;
}

export interface ManifestBlob {
  hash: string;
  mime: string;
  size: number;
  file: string;
}

export interface OmittedBlob {
  hash: string;
  mime: string;
  size: number;
}

export interface BackupManifest {
  format: typeof BACKUP_FORMAT;
  version: number;
  app: string;
  createdAt: number;
  workspace: { id: string; name: string };
  docs: ManifestDoc[];
  blobs: ManifestBlob[];
  omitted?: OmittedBlob[];
}

export interface BackupSummary {
  workspaceId: string;
  workspaceName: string;
  createdAt: number;
  pages: number;
  blobs: number;
  bytes: number;
  omitted: { count: number; bytes: number };
}

/** A checked archive: its manifest, each document's state by name and the files. */
export interface ReadBackup {
  manifest: BackupManifest;
  docs: { name: string; parts: DocNameParts; state: Uint8Array }[];
  blobs: { hash: string; mime: string; bytes: Uint8Array }[];
}

const HASH = /^[0-9a-f]{64}$/;
const NOT_A_BACKUP = "This file is not a Norvane backup.";

const damaged = (what: string) => new BackupError("corrupt", `The backup is damaged: ${what}`);
const invalid = (what: string) => damaged(`${what} is invalid.`);

// ---- file name ----

/** The workspace name as it appears in a backup's file name. */
export function backupSlug(name: string): string {
  const slug = name
    .normalize("NFD")
    .replace(/\p{M}+/gu, "")
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "")
    .slice(0, 40);
  return slug === "" ? "workspace" : slug;
}

const pad = (n: number) => String(n).padStart(2, "0");

/** "norvane-<slug>-<YYYY-MM-DD>[-incomplete].nvbackup", with the local date. */
export function backupFileName(workspaceName: string, at: Date = new Date(), incomplete = false): string {
  const date = `${String(at.getFullYear()).padStart(4, "0")}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}`;
  return `norvane-${backupSlug(workspaceName)}-${date}${incomplete ? "-incomplete" : ""}.nvbackup`;
}

// ---- manifest ----

const utf8 = new TextDecoder("utf-8", { fatal: true });

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const isCount = (v: unknown): v is number => typeof v === "number" && Number.isSafeInteger(v) && v >= 0;
const isText = (v: unknown): v is string => typeof v === "string";

function list<T>(raw: unknown, listWhat: string, itemWhat: string, item: (v: Record<string, unknown>) => T | null): T[] {
  if (!Array.isArray(raw)) throw invalid(listWhat);
  return raw.map((v) => {
    const out = isObject(v) ? item(v) : null;
    if (out === null) throw invalid(itemWhat);
    return out;
  });
}

/** Checks a manifest's text and returns it in its own shape. */
export function parseManifest(bytes: Uint8Array | undefined): BackupManifest {
  if (!bytes) throw new BackupError("not-a-backup", `${NOT_A_BACKUP} It has no manifest.`);
  let raw: unknown;
  try {
    raw = JSON.parse(utf8.decode(bytes));
  } catch {
    throw damaged("its manifest cannot be read.");
  }
  if (!isObject(raw) || raw.format !== BACKUP_FORMAT) throw new BackupError("not-a-backup", NOT_A_BACKUP);
  const version = raw.version;
  if (typeof version !== "number" || !Number.isSafeInteger(version) || version < 1) {
    throw damaged("its format version is invalid.");
  }
  if (version > BACKUP_VERSION) {
    throw new BackupError(
      "unsupported-version",
      `This backup was made by a newer version of Norvane (backup format ${version}). Update the app to restore it.`,
    );
  }
  const ws = raw.workspace;
  if (!isObject(ws) || !isText(ws.id) || !/^[^:\s]+$/.test(ws.id) || !isText(ws.name)) {
    throw invalid("the workspace entry");
  }
  if (typeof raw.createdAt !== "number" || !Number.isFinite(raw.createdAt)) throw invalid("the creation date");
  const docs = list(raw.docs, "the document list", "a document entry", (d) => {
    if (!isText(d.name) || !isText(d.file) || !isCount(d.bytes)) return null;
    if (d.sha256 !== undefined && !isText(d.sha256)) return null;
    const out: ManifestDoc = { name: d.name, file: d.file, bytes: d.bytes };
    if (d.sha256 !== undefined) out.sha256 = d.sha256 as string;
    return out;
  });
  const blobs = list(raw.blobs, "the file list", "a file entry", (b) =>
    isText(b.hash) && isText(b.mime) && isCount(b.size) && isText(b.file)
      ? { hash: b.hash, mime: b.mime, size: b.size, file: b.file }
      : null,
  );
  const manifest: BackupManifest = {
    format: BACKUP_FORMAT,
    version,
    app: isText(raw.app) ? raw.app : "",
    createdAt: raw.createdAt,
    workspace: { id: ws.id, name: ws.name },
    docs,
    blobs,
  };
  if (raw.omitted !== undefined) {
    manifest.omitted = list(raw.omitted, "the list of left-out files", "a left-out file entry", (o) =>
      isText(o.hash) && isCount(o.size) ? { hash: o.hash, mime: isText(o.mime) ? o.mime : "", size: o.size } : null,
    );
  }
  return manifest;
}

export function summarize(manifest: BackupManifest): BackupSummary {
  const omitted = manifest.omitted ?? [];
  const docBytes = manifest.docs.reduce((n, d) => n + d.bytes, 0);
  return {
    workspaceId: manifest.workspace.id,
    workspaceName: manifest.workspace.name,
    createdAt: manifest.createdAt,
    pages: manifest.docs.filter((d) => tryParseDocName(d.name)?.kind === "page").length,
    blobs: manifest.blobs.length,
    bytes: docBytes + manifest.blobs.reduce((n, b) => n + b.size, 0),
    omitted: { count: omitted.length, bytes: omitted.reduce((n, o) => n + o.size, 0) },
  };
}

/** Reads only the manifest of an archive, for the restore dialog. */
export function backupSummary(archive: Uint8Array): BackupSummary {
  let found: Record<string, Uint8Array>;
  try {
    found = unzipSync(archive, {
      filter: (f) => f.name === MANIFEST_ENTRY && f.originalSize <= MANIFEST_MAX_BYTES,
    });
  } catch {
    throw new BackupError("not-a-backup", `${NOT_A_BACKUP} It could not be read as a zip archive.`);
  }
  return summarize(parseManifest(found[MANIFEST_ENTRY]));
}

// ---- the whole archive ----

function unpack(archive: Uint8Array): Map<string, Uint8Array> {
  try {
    const files = readZipBytes(archive, { maxBytes: BACKUP_READ_MAX_BYTES });
    return new Map(files.map((f) => [f.path, f.bytes]));
  } catch (error) {
    if (error instanceof ZipChecksumError) throw damaged(`${error.path} does not match its checksum.`);
    if (error instanceof TransferError && error.code !== "invalid-zip") {
      throw new BackupError("not-a-backup", `${NOT_A_BACKUP} ${TRANSFER_ERROR_TEXTS[error.code]}`);
    }
    throw new BackupError("not-a-backup", `${NOT_A_BACKUP} It could not be read as a zip archive.`);
  }
}

async function sha256(bytes: Uint8Array): Promise<string> {
  try {
    return await sha256Hex(bytes);
  } catch {
    return hexOf(sha256Fallback(bytes));
  }
}

function checkDocState(state: Uint8Array, parts: DocNameParts, label: string): void {
  const doc = new Y.Doc();
  try {
    try {
      Y.applyUpdate(doc, state);
    } catch {
      throw damaged(`${label} cannot be read.`);
    }
    if (parts.kind !== "page") return;
    const fragment = doc.getXmlFragment(CONTENT_FIELD);
    if (fragment.length === 0) return; // a page nobody has written in yet
    try {
      checkPageDoc(fragmentToTree(fragment));
    } catch {
      throw damaged(`${label} is not a valid page.`);
    }
  } finally {
    doc.destroy();
  }
}

/**
 * Reads and checks a whole archive; the first failure is thrown as a
 * `BackupError` and nothing is returned that was not checked.
 */
export async function readBackup(archive: Uint8Array): Promise<ReadBackup> {
  const files = unpack(archive);
  const manifest = parseManifest(files.get(MANIFEST_ENTRY));
  const wsId = manifest.workspace.id;

  const docs: ReadBackup["docs"] = [];
  const seen = new Set<string>();
  for (const entry of manifest.docs) {
    const bytes = files.get(entry.file);
    if (!bytes || entry.file === MANIFEST_ENTRY) throw damaged(`${entry.file} is missing.`);
    if (bytes.length !== entry.bytes) throw damaged(`${entry.file} has the wrong size.`);
    const parts = tryParseDocName(entry.name);
    if (!parts) throw damaged(`${JSON.stringify(entry.name)} is not a document name.`);
    if (parts.workspaceId !== wsId) throw damaged(`${entry.name} belongs to another workspace.`);
    if (seen.has(entry.name)) throw damaged(`${entry.name} is listed twice.`);
    seen.add(entry.name);
    const label = `${entry.file} (${entry.name})`;
    if (entry.sha256 !== undefined && (await sha256(bytes)) !== entry.sha256) {
      throw damaged(`${label} does not match its checksum.`);
    }
    checkDocState(bytes, parts, label);
    docs.push({ name: entry.name, parts, state: bytes });
  }
  if (!docs.some((d) => d.parts.kind === "index")) throw damaged("the workspace has no index document.");

  const blobs: ReadBackup["blobs"] = [];
  for (const entry of manifest.blobs) {
    const bytes = files.get(entry.file);
    if (!bytes || entry.file === MANIFEST_ENTRY) throw damaged(`${entry.file} is missing.`);
    if (bytes.length !== entry.size) throw damaged(`${entry.file} has the wrong size.`);
    if (!HASH.test(entry.hash) || (await sha256(bytes)) !== entry.hash) {
      throw damaged(`${entry.file} does not match its checksum.`);
    }
    blobs.push({ hash: entry.hash, mime: entry.mime, bytes });
  }
  return { manifest, docs, blobs };
}
