// The database worker's store object: the operations the page calls by name,
// over one SQL connection.

import type { SqlConnection } from "@/store/connection";
import { checkBlobSize, createBlobStore } from "@/store/blobs";
import { sha256Hex } from "@/store/blob-hash";
import { createBlobCollector, type BlobCollectorOptions, type SweepRequest } from "@/store/blob-gc";
import { DocStorage, READ_MANY_CHUNK, type DocHooks } from "@/store/docs";
import { getMeta, getMetaMany, listMeta, setMeta, setMetaMany } from "@/store/meta";
import { blobHashesIn } from "@/store/local-data";
import { SearchIndexer } from "@/store/search-index";
import { indexedPages, searchPages } from "@/store/search-query";
import { backlinks, linkEdges, unlinkedMentions } from "@/store/link-index";
import { exportBackup, type ExportOptions } from "@/store/backup-export";
import { importBackup, type ImportOptions } from "@/store/backup-import";

export type StoreOperation = (...args: never[]) => unknown;

/** A load plan is stored once no request came for this long, or at the latest this long after the load. */
export const PLAN_QUIET_MS = 400;
export const PLAN_MAX_DEFER_MS = 10000;
/** The fragment a page body's view shows (its plans are made for it). */
export const PAGE_ROOT = "content";

/** Operations that belong to features the store does not hold yet. */
export const LATER_OPERATIONS: readonly string[] = [];

export interface WorkerStore {
  docs: DocStorage;
  search: SearchIndexer;
  /** The operation of that name, or undefined. */
  operation(op: string): StoreOperation | undefined;
  /** Work that runs a while after the store opened (pending compactions). */
  afterOpen(): void;
}

export interface WorkerStoreOptions {
  hooks?: DocHooks;
  now?: () => number;
  /** Told when a workspace's links changed, with its new links sequence. */
  onLinks?: (workspaceId: string, seq: number) => void;
  /** Extra operations, e.g. of features built on the store. */
  extra?: Record<string, StoreOperation>;
  /** Awaited between the slices of the search indexer's bulk work. */
  yieldBetween?: () => Promise<void>;
  /** Resolves once the worker served no request for `quietMs`, or after `maxDeferMs` (background writes wait for it). */
  whenQuiet?: (quietMs: number, maxDeferMs: number) => Promise<void>;
  /** The blob collector's clock and scan pauses (tests replace them). */
  collector?: Omit<BlobCollectorOptions, "now">;
}

function notAvailable(op: string): StoreOperation {
  return () => {
    throw new Error(`${op} is not available yet`);
  };
}

export function createWorkerStore(conn: SqlConnection, options: WorkerStoreOptions = {}): WorkerStore {
  const outer = options.hooks ?? {};
  const hooks: DocHooks = {
    ...outer,
    changed(name) {
      collector.touch(name);
      outer.changed?.(name);
    },
    appended(name, seqBefore, seqAfter, updates) {
      outer.appended?.(name, seqBefore, seqAfter, updates);
      indexer.notify(name, { seqBefore, seqAfter, updates });
    },
    deleted(name) {
      outer.deleted?.(name);
      indexer.docDeleted(name);
    },
  };
  const docs = new DocStorage(conn, hooks, options.now);
  // Load plans are stored one document at a time, each once the page has
  // gone quiet for a while, so no request waits long behind them.
  let planning = false;
  const planLater = () => {
    if (planning) return;
    planning = true;
    const quiet = options.whenQuiet ?? (() => new Promise<void>((resolve) => setTimeout(resolve, PLAN_QUIET_MS)));
    void (async () => {
      while (docs.planPendingSet.size > 0) {
        await quiet(PLAN_QUIET_MS, PLAN_MAX_DEFER_MS);
        try {
          docs.planPending(1);
        } catch {
          // Derived data; the next planned load asks again.
        }
      }
      planning = false;
    })();
  };
  const indexer = new SearchIndexer(conn, docs, { onLinks: options.onLinks, yieldBetween: options.yieldBetween });
  const blobs = createBlobStore(conn, options.now);
  const collector = createBlobCollector(conn, docs, { ...options.collector, now: options.now });
  const table = new Map<string, StoreOperation>();
  for (const op of LATER_OPERATIONS) table.set(op, notAvailable(op));
  const own: Record<string, StoreOperation> = {
    loadDoc: (name: string) => docs.loadDoc(name),
    loadDocParts: (name: string) => docs.loadDocParts(name),
    loadDocPlan: (name: string, root: string) => {
      const plan = docs.loadDocPlan(name, root);
      if (docs.planPendingSet.size > 0) planLater();
      return plan;
    },
    loadDocRest: (name: string, id: number) => docs.loadDocRest(name, id),
    readAheadDocs: (names: string[]) => docs.readAhead(names),
    appendUpdates: (name: string, updates: Uint8Array[]) => docs.appendUpdates(name, updates),
    compactDoc: (name: string, state: Uint8Array, seq: number) => docs.compactDoc(name, state, seq),
    compactPending: () => docs.compactPending(),
    deleteDoc: (name: string) => docs.deleteDoc(name),
    listDocs: (prefix: string) => docs.listDocs(prefix),
    getMeta: (key: string) => getMeta(conn, key),
    setMeta: (key: string, value: unknown) => setMeta(conn, key, value),
    listMeta: (prefix: string) => listMeta(conn, prefix),
    getMetaMany: (keys: string[]) => getMetaMany(conn, keys),
    /** Every file hash the stored documents under `prefix` refer to ("blob:" and "eblob:"), in one pass. */
    blobRefs: (prefix: string) => {
      const found = new Set<string>();
      const names = docs.listDocs(prefix);
      for (let i = 0; i < names.length; i += READ_MANY_CHUNK)
        for (const parts of docs.readMany(names.slice(i, i + READ_MANY_CHUNK)).values()) {
          if (parts.snapshot) blobHashesIn(parts.snapshot, found);
          for (const u of parts.updates) blobHashesIn(u.data, found);
        }
      return [...found];
    },
    setMetaMany: (entries: [string, unknown][]) => setMetaMany(conn, entries),
    putBlob: async (hash: string, mime: string, bytes: Uint8Array) => {
      // The row is written once per hash and never again, so bytes that do
      // not match the hash they came with would stand under it for good.
      if (!(bytes instanceof Uint8Array)) throw new Error("file contents must be bytes");
      checkBlobSize(String(mime), bytes);
      if ((await sha256Hex(bytes)) !== hash) throw new Error("The file's contents do not match its hash.");
      blobs.putBlob(hash, mime, bytes);
      collector.clearMark(hash);
    },
    getBlob: (hash: string) => blobs.getBlob(hash),
    blobInfo: (hash: string) => blobs.blobInfo(hash),
    hasBlob: (hash: string) => blobs.hasBlob(hash),
    deleteBlob: (hash: string) => blobs.deleteBlob(hash),
    blobGcScan: () => collector.scan(),
    blobGcSweep: (request: SweepRequest) => collector.sweep(request),
    getBlobMany: (hashes: string[]) => blobs.getMany(hashes),
    blobStats: () => collector.stats(),
    blobGcOnServer: (hashes: unknown) => collector.noteOnServer(hashes),
    search: (workspaceId: string, query: string, opts?: { limit?: unknown }) => searchPages(conn, workspaceId, query, opts),
    searchStats: () => ({ pages: indexedPages(conn), pending: indexer.pending }),
    backlinks: (workspaceId: string, targetId: string, opts?: { limit?: unknown }) => backlinks(conn, workspaceId, targetId, opts),
    unlinkedMentions: (workspaceId: string, pageId: string, opts?: { limit?: unknown }) =>
      unlinkedMentions(conn, workspaceId, pageId, opts),
    linkGraph: (workspaceId: string) => ({ edges: linkEdges(conn, workspaceId), seq: indexer.links.get(workspaceId) }),
    linksSeq: (workspaceId: string) => indexer.links.get(workspaceId),
    exportBackup: (workspaceId: string, opts?: ExportOptions) =>
      exportBackup({ conn, docs, now: options.now }, workspaceId, opts),
    importBackup: (file: Blob, opts?: ImportOptions) =>
      importBackup(
        {
          conn,
          docs,
          now: options.now,
          docWritten: (name) => collector.touch(name),
          blobStored: (hash) => collector.clearMark(hash),
          restored: (workspaceId) => indexer.workspaceRestored(workspaceId),
        },
        file,
        opts,
      ),
  };
  for (const [op, fn] of Object.entries({ ...own, ...options.extra })) table.set(op, fn);
  return {
    docs,
    search: indexer,
    operation: (op) => table.get(op),
    afterOpen() {
      try {
        docs.compactPending();
      } finally {
        void indexer.start();
      }
      // Long pages get their load plans ahead of their first open.
      try {
        if (docs.notePlansDue(":page:", PAGE_ROOT) > 0) planLater();
      } catch {
        // Their loads plan them instead.
      }
    },
  };
}
