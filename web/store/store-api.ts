// The store object every view calls. Each method is one store operation run
// by whichever tab owns the database worker.

import { sha256Hex } from "@/store/blob-hash";
import { SEALED_FILE_LIMIT, SEALED_MIME } from "@/store/blobs";
import type { LoadPlan } from "@/store/update-pieces";

/** Stored files are limited to 50 MiB. */
export const BLOB_LIMIT_BYTES = 52428800;

export interface BlobRef {
  hash: string;
  mime: string;
  size: number;
}

export type StoreCall = (op: string, args: unknown[]) => Promise<unknown>;

export interface Store {
  loadDoc(name: string): Promise<Uint8Array | null>;
  loadDocParts(name: string): Promise<Uint8Array[] | null>;
  /** The parts as `loadDocParts` gives them, with what each piece changes of the block group of root `root`. */
  loadDocPlan(name: string, root: string): Promise<LoadPlan | null>;
  /** The pieces of a planned load after its first ones (its `rest`), or null when they are gone (load the document whole). */
  loadDocRest(name: string, id: number): Promise<Uint8Array[] | null>;
  /** Reads documents about to be loaded in one go; their loads then cost no query of their own. */
  readAheadDocs(names: readonly string[]): Promise<number>;
  appendUpdates(name: string, updates: readonly Uint8Array[]): Promise<void>;
  compactDoc(name: string, state: Uint8Array, seq: number): Promise<void>;
  deleteDoc(name: string): Promise<void>;
  listDocs(prefix: string): Promise<string[]>;
  /** The stored JSON value; undefined when the key has no entry. */
  getMeta<T = unknown>(key: string): Promise<T | undefined>;
  /** Stores a JSON value; null keeps the entry with null (how a key is cleared). */
  setMeta(key: string, value: unknown): Promise<void>;
  putBlob(file: Blob): Promise<BlobRef>;
  getBlob(hash: string): Promise<File | null>;
  hasBlob(hash: string): Promise<boolean>;
  deleteBlob(hash: string): Promise<void>;
  blobGcScan(): Promise<unknown>;
  blobGcSweep(request: unknown): Promise<unknown>;
  blobStats(): Promise<unknown>;
  search(workspaceId: string, query: string, options?: unknown): Promise<unknown>;
  searchStats(): Promise<{ pages: number; pending: boolean }>;
  backlinks(workspaceId: string, targetId: string, options?: unknown): Promise<unknown>;
  unlinkedMentions(workspaceId: string, pageId: string, options?: unknown): Promise<unknown>;
  linkGraph(workspaceId: string): Promise<unknown>;
  linksSeq(workspaceId: string): Promise<number>;
  exportBackup(workspaceId: string, options?: unknown): Promise<unknown>;
  importBackup(file: Blob, options?: unknown): Promise<{ workspaceId: string; name: string }>;
  /** Any other worker operation. */
  call<T = unknown>(op: string, ...args: unknown[]): Promise<T>;
}

function megabytes(bytes: number): string {
  return (bytes / 1048576).toFixed(1);
}

export function createStoreApi(call: StoreCall): Store {
  const op =
    <T>(name: string) =>
    (...args: unknown[]) =>
      call(name, args) as Promise<T>;
  return {
    loadDoc: op("loadDoc"),
    loadDocParts: op("loadDocParts"),
    loadDocPlan: op("loadDocPlan"),
    loadDocRest: op("loadDocRest"),
    readAheadDocs: op("readAheadDocs"),
    async appendUpdates(name, updates) {
      if (updates.length === 0) return;
      await call("appendUpdates", [name, updates]);
    },
    compactDoc: op("compactDoc"),
    deleteDoc: op("deleteDoc"),
    listDocs: op("listDocs"),
    getMeta: <T>(key: string) => call("getMeta", [key]) as Promise<T | undefined>,
    setMeta: op("setMeta"),
    async putBlob(file) {
      const limit = file.type === SEALED_MIME ? SEALED_FILE_LIMIT : BLOB_LIMIT_BYTES;
      if (file.size > limit) {
        throw new Error(`File is too large (${megabytes(file.size)} MB). The limit is ${BLOB_LIMIT_BYTES / 1048576} MB.`);
      }
      const bytes = new Uint8Array(await file.arrayBuffer());
      const hash = await sha256Hex(bytes);
      const mime = file.type || "application/octet-stream";
      await call("putBlob", [hash, mime, bytes]);
      return { hash, mime, size: bytes.length };
    },
    async getBlob(hash) {
      const found = (await call("getBlob", [hash])) as { mime: string; data: Uint8Array } | null;
      if (!found) return null;
      return new File([found.data as Uint8Array<ArrayBuffer>], hash, { type: found.mime });
    },
    hasBlob: op("hasBlob"),
    deleteBlob: op("deleteBlob"),
    blobGcScan: op("blobGcScan"),
    blobGcSweep: op("blobGcSweep"),
    blobStats: op("blobStats"),
    search: op("search"),
    searchStats: op("searchStats"),
    backlinks: op("backlinks"),
    unlinkedMentions: op("unlinkedMentions"),
    linkGraph: op("linkGraph"),
    linksSeq: op("linksSeq"),
    exportBackup: op("exportBackup"),
    importBackup: op("importBackup"),
    call: <T>(name: string, ...args: unknown[]) => call(name, args) as Promise<T>,
  };
}
