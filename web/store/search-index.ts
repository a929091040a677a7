// The search indexer of the database worker. It hears about every appended
// update, waits until a page has been quiet, and rewrites that page's rows in
// `search_fts`, its `search_state` row and its links in the same transaction.
// It follows the workspace tree to know each page's title, whether it is in
// the trash or the archive, and when it changed. All index work runs in one
// serial queue; work that fails is dropped and repaired by the next edit,
// pass or start.

import * as Y from "yjs";
import type { SqlConnection } from "@/store/connection";
import type { DocStorage } from "@/store/docs";
import { getMeta, setMeta } from "@/store/meta";
import { parseDocName } from "@/content/names";
import { LinkSequences, deleteLinks, replaceLinks } from "@/store/link-index";
import { archiveFolderOf, pageMetadata, sameMeta, type PageMeta } from "@/store/page-meta";
import { extractPage, type IndexedText, type PageExtract } from "@/store/page-extract";
import { scratchDoc } from "@/content/scratch-doc";
import { compactNodeMaps } from "@/content/index-doc/compact";
import { titleSize, writeTitlePairs } from "@/store/title-pairs";

export const SEARCH_VERSION = 7;
export const SEARCH_VERSION_KEY = "search_version";
export const SEARCH_SYNC_PREFIX = "search_sync:";

export const PAGE_QUIET_MS = 1500;
export const INDEX_QUIET_MS = 250;
export const CACHE_IDLE_MS = 30000;
/** A large page is written this many block rows per transaction. */
export const ROWS_PER_TX = 500;
/** Bulk work yields after this much time. */
export const SLICE_MS = 8;
const KEPT_ENTRIES = 200;
const KEPT_BYTES = 2097152;

export interface Appended {
  seqBefore: number;
  seqAfter: number;
  updates: readonly Uint8Array[];
}

type Mode = "sync" | "catchup" | "force";

interface StateRow {
  title: string;
  archived: boolean;
  trashed: boolean;
  updatedAt: number;
  indexedSeq: number;
  rowMin: number;
  rowMax: number;
}

interface CachedIndex {
  doc: Y.Doc;
  seq: number;
  archive: string | null;
  /** Updates heard since the copy was made; null once they no longer fit. */
  kept: Appended[] | null;
  keptBytes: number;
  idle: ReturnType<typeof setTimeout> | null;
}

interface PassResult {
  reindex: string[];
  seq: number;
}

export interface SearchIndexerOptions {
  /** Told after a commit that changed a workspace's links. */
  onLinks?(workspaceId: string, seq: number): void;
  now?(): number;
  pageQuietMs?: number;
  indexQuietMs?: number;
  /** Awaited between the slices of bulk work and between queued passes that ran on for `SLICE_MS` (a plain turn of the event loop by default). */
  yieldBetween?: () => Promise<void>;
}

const indexName = (ws: string) => `ws:${ws}:index`;
const pageName = (ws: string, id: string) => `ws:${ws}:page:${id}`;
const pageKey = (ws: string, id: string) => `${ws}\u0000${id}`;
const yieldNow = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

const DOC_SEQ = `
SELECT max(
  coalesce((SELECT seq FROM doc_snapshot WHERE name = ?1), 0),
  coalesce((SELECT max(seq) FROM doc_update WHERE name = ?1), 0))`;
const STATE_COLUMNS = "title, archived, trashed, updated_at, indexed_seq, row_min, row_max";
const READ_STATE = `SELECT ${STATE_COLUMNS} FROM search_state WHERE workspace_id = ? AND page_id = ?`;
const READ_STATES = `SELECT page_id, ${STATE_COLUMNS} FROM search_state WHERE workspace_id = ?`;
const DELETE_ROWS = "DELETE FROM search_fts WHERE rowid BETWEEN ? AND ? AND page_id = ? AND workspace_id = ?";
const DELETE_STATE = "DELETE FROM search_state WHERE workspace_id = ? AND page_id = ?";
const SET_TRASHED = "UPDATE search_state SET trashed = 1, row_min = 0, row_max = -1 WHERE workspace_id = ? AND page_id = ?";
const SET_TITLE_ROW = "UPDATE search_fts SET title = ? WHERE rowid = ? AND page_id = ?";
const SET_META = `UPDATE search_state SET title = ?, archived = ?, updated_at = ?, title_size = ${titleSize("search_state.row_min")}
WHERE workspace_id = ? AND page_id = ?`;
const MARK_STALE = "UPDATE search_state SET indexed_seq = -1 WHERE workspace_id = ? AND page_id = ?";
const INSERT_ROW = "INSERT INTO search_fts (title, body, page_id, block_id, workspace_id) VALUES (?, ?, ?, ?, ?)";
// The title row was inserted just before, so its rowid starts the range.
const UPSERT_STATE = `
INSERT INTO search_state
  (page_id, workspace_id, indexed_seq, title, archived, trashed, updated_at, row_min, row_max, database_id, title_size)
VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6, last_insert_rowid(), last_insert_rowid(), NULL, ${titleSize("last_insert_rowid()")})
ON CONFLICT (workspace_id, page_id) DO UPDATE SET
  indexed_seq = excluded.indexed_seq, title = excluded.title, archived = excluded.archived, trashed = 0,
  updated_at = excluded.updated_at, row_min = excluded.row_min, row_max = excluded.row_max, database_id = NULL,
  title_size = excluded.title_size`;
const SET_ROW_MAX = `
UPDATE search_state SET row_max = last_insert_rowid(), indexed_seq = ?, title = ?, archived = ?, updated_at = ?
WHERE workspace_id = ? AND page_id = ?`;
const STALE_PAGES = `
SELECT s.page_id FROM search_state s
WHERE s.workspace_id = ?1 AND s.trashed = 0 AND s.indexed_seq != max(
  coalesce((SELECT seq FROM doc_snapshot WHERE name = 'ws:' || ?1 || ':page:' || s.page_id), 0),
  coalesce((SELECT max(seq) FROM doc_update WHERE name = 'ws:' || ?1 || ':page:' || s.page_id), 0))`;
const INDEX_DOCS = `
SELECT name FROM doc_snapshot WHERE name LIKE 'ws:%:index'
UNION SELECT name FROM doc_update WHERE name LIKE 'ws:%:index'
ORDER BY name`;

function readRow(row: readonly unknown[]): StateRow {
  const [title, archived, trashed, updatedAt, indexedSeq, rowMin, rowMax] = row;
  return {
    title: String(title ?? ""),
    archived: Number(archived) === 1,
    trashed: Number(trashed) === 1,
    updatedAt: Number(updatedAt),
    indexedSeq: Number(indexedSeq),
    rowMin: Number(rowMin),
    rowMax: Number(rowMax),
  };
}

/** Applies stored parts to a new document; an unreadable snapshot is left out. */
function docFromParts(snapshot: Uint8Array | null, updates: readonly Uint8Array[]): Y.Doc {
  const attempt = (parts: readonly Uint8Array[]) => {
    const doc = scratchDoc();
    try {
      for (const part of parts) Y.applyUpdate(doc, part);
      return doc;
    } catch {
      doc.destroy();
      return null;
    }
  };
  return (snapshot && attempt([snapshot, ...updates])) || attempt(updates) || new Y.Doc();
}

export class SearchIndexer {
  readonly links: LinkSequences;
  private readonly now: () => number;
  private readonly pageQuietMs: number;
  private readonly indexQuietMs: number;
  private readonly yieldBetween: () => Promise<void>;
  private queue: Promise<void> = Promise.resolve();
  private queued = 0;
  /** When the queue last let other work run; queued tasks run back to back for at most `SLICE_MS`. */
  private turnAt = 0;
  private readonly pageTimers = new Map<string, { ws: string; id: string; timer: ReturnType<typeof setTimeout> }>();
  private readonly indexTimers = new Map<string, ReturnType<typeof setTimeout>>();
  private readonly generations = new Map<string, number>();
  private readonly caches = new Map<string, CachedIndex>();
  private readonly metas = new Map<string, Map<string, PageMeta>>();
  private readonly restores = new Map<string, number>();
  private txDepth = 0;
  private readonly linksChanged = new Set<string>();
  private started = false;
  private readonly versionAtStart: unknown;
  private readonly rowsAtStart: boolean;

  constructor(
    private readonly conn: SqlConnection,
    private readonly docs: DocStorage,
    options: SearchIndexerOptions = {},
  ) {
    this.links = new LinkSequences(options.onLinks);
    this.now = options.now ?? (() => performance.now());
    this.pageQuietMs = options.pageQuietMs ?? PAGE_QUIET_MS;
    this.indexQuietMs = options.indexQuietMs ?? INDEX_QUIET_MS;
    this.yieldBetween = options.yieldBetween ?? yieldNow;
    let version: unknown;
    let rows = false;
    try {
      version = getMeta(conn, SEARCH_VERSION_KEY);
      rows = conn.rows("SELECT 1 FROM search_state LIMIT 1", []).length > 0;
    } catch {
      // Unreadable here means nothing to compare; the catch-up decides anew.
    }
    this.versionAtStart = version;
    this.rowsAtStart = rows;
  }

  /** True while work is queued or running or a timer is armed. */
  get pending(): boolean {
    return this.queued > 0 || this.pageTimers.size > 0 || this.indexTimers.size > 0;
  }

  notify(name: string, appended: Appended): void {
    const parts = this.parse(name);
    if (!parts) return;
    if (parts.kind === "page") {
      const key = pageKey(parts.workspaceId, parts.id);
      this.bumpGeneration(key);
      this.cancelPage(key);
      const timer = setTimeout(() => this.firePage(key), this.pageQuietMs);
      this.pageTimers.set(key, { ws: parts.workspaceId, id: parts.id, timer });
    } else if (parts.kind === "index") {
      const ws = parts.workspaceId;
      const cache = this.caches.get(ws);
      if (cache && cache.kept) {
        const bytes = appended.updates.reduce((n, u) => n + u.length, 0);
        if (cache.kept.length + 1 <= KEPT_ENTRIES && cache.keptBytes + bytes <= KEPT_BYTES) {
          cache.kept.push({ seqBefore: appended.seqBefore, seqAfter: appended.seqAfter, updates: [...appended.updates] });
          cache.keptBytes += bytes;
        } else {
          cache.kept = null;
          cache.keptBytes = 0;
        }
      }
      this.armIndex(ws);
    }
  }

  docDeleted(name: string): void {
    const parts = this.parse(name);
    if (!parts) return;
    if (parts.kind === "index") {
      const ws = parts.workspaceId;
      const timer = this.indexTimers.get(ws);
      if (timer !== undefined) clearTimeout(timer);
      this.indexTimers.delete(ws);
      this.dropCache(ws);
      this.forgetSync(ws);
    } else if (parts.kind === "page") {
      const key = pageKey(parts.workspaceId, parts.id);
      this.cancelPage(key);
      this.bumpGeneration(key);
      const { workspaceId, id } = parts;
      void this.enqueue(async () => this.removePage(workspaceId, id));
    }
  }

  workspaceRestored(workspaceId: string): void {
    this.dropCache(workspaceId);
    this.restores.set(workspaceId, (this.restores.get(workspaceId) ?? 0) + 1);
    this.forgetSync(workspaceId);
    this.links.bump([workspaceId]);
    for (const [key, entry] of [...this.pageTimers]) if (entry.ws === workspaceId) this.cancelPage(key);
    this.armIndex(workspaceId);
  }

  /** Queues the catch-up run once. */
  start(): Promise<void> {
    if (this.started) return this.queue;
    this.started = true;
    return this.enqueue(() => this.catchUp());
  }

  /** Fires every armed timer now and waits until the queue is empty. */
  async flush(): Promise<void> {
    while (this.pending) {
      // Tree passes first, as their shorter quiet time would have it.
      for (const [ws, timer] of [...this.indexTimers]) {
        clearTimeout(timer);
        this.fireIndex(ws);
      }
      for (const [key, entry] of [...this.pageTimers]) {
        clearTimeout(entry.timer);
        this.firePage(key);
      }
      await this.queue;
    }
  }

  /** Stops every timer (the worker is going away). */
  dispose(): void {
    for (const key of [...this.pageTimers.keys()]) this.cancelPage(key);
    for (const timer of this.indexTimers.values()) clearTimeout(timer);
    this.indexTimers.clear();
    for (const ws of [...this.caches.keys()]) this.dropCache(ws);
  }

  // Scheduling.

  private parse(name: string) {
    try {
      return parseDocName(name);
    } catch {
      return null;
    }
  }

  private enqueue(task: () => Promise<void> | void): Promise<void> {
    if (this.queued === 0) this.turnAt = this.now();
    this.queued++;
    const run = this.queue.then(async () => {
      // Timers that fire together (pages written in one burst) would otherwise queue their
      // passes back to back, holding the thread for all of them.
      if (this.now() - this.turnAt >= SLICE_MS) {
        await this.yieldBetween();
        this.turnAt = this.now();
      }
      return task();
    }).catch(() => {
      // Dropped; the next edit, pass or start repairs it.
    });
    this.queue = run.finally(() => {
      this.queued--;
    });
    return this.queue;
  }

  private bumpGeneration(key: string): number {
    const next = (this.generations.get(key) ?? 0) + 1;
    this.generations.set(key, next);
    return next;
  }

  private cancelPage(key: string): void {
    const entry = this.pageTimers.get(key);
    if (entry) clearTimeout(entry.timer);
    this.pageTimers.delete(key);
  }

  private firePage(key: string): void {
    const entry = this.pageTimers.get(key);
    if (!entry) return;
    this.pageTimers.delete(key);
    void this.enqueue(async () => {
      await this.indexPage(entry.ws, entry.id, false);
    });
  }

  private armIndex(ws: string): void {
    const old = this.indexTimers.get(ws);
    if (old !== undefined) clearTimeout(old);
    this.indexTimers.set(
      ws,
      setTimeout(() => this.fireIndex(ws), this.indexQuietMs),
    );
  }

  private fireIndex(ws: string): void {
    if (!this.indexTimers.has(ws)) return;
    this.indexTimers.delete(ws);
    void this.enqueue(() => this.syncPass(ws));
  }

  // Transactions: nested calls join the outer one; links are announced after
  // the outer commit and forgotten on failure.

  private tx<T>(body: () => T): T {
    if (this.txDepth > 0) return body();
    this.conn.run("BEGIN IMMEDIATE");
    this.txDepth++;
    let result: T;
    try {
      result = body();
      this.conn.run("COMMIT");
    } catch (error) {
      this.linksChanged.clear();
      try {
        this.conn.run("ROLLBACK");
      } catch {
        // The first error is the one that matters.
      }
      throw error;
    } finally {
      this.txDepth--;
    }
    const changed = [...this.linksChanged];
    this.linksChanged.clear();
    this.links.bump(changed);
    return result;
  }

  private replacePageLinks(ws: string, id: string, extract: PageExtract | null): void {
    const changed = extract ? replaceLinks(this.conn, ws, id, extract.links) : deleteLinks(this.conn, ws, id);
    if (changed) this.linksChanged.add(ws);
  }

  // Reading.

  private docSeq(name: string): number {
    return Number(this.conn.rows(DOC_SEQ, [name])[0][0] ?? 0);
  }

  private readState(ws: string, id: string): StateRow | null {
    const found = this.conn.rows(READ_STATE, [ws, id]);
    return found.length === 0 ? null : readRow(found[0]);
  }

  private readStates(ws: string): Map<string, StateRow> {
    const out = new Map<string, StateRow>();
    for (const row of this.conn.rows(READ_STATES, [ws])) out.set(String(row[0]), readRow(row.slice(1)));
    return out;
  }

  private syncedSeq(ws: string): number | null {
    try {
      const value = getMeta(this.conn, SEARCH_SYNC_PREFIX + ws) as { index?: unknown } | null | undefined;
      return value && typeof value.index === "number" ? value.index : null;
    } catch {
      return null;
    }
  }

  private forgetSync(ws: string): void {
    try {
      this.conn.run("DELETE FROM meta WHERE key = ?", [SEARCH_SYNC_PREFIX + ws]);
    } catch {
      // A stale entry only costs a full pass later.
    }
  }

  private loadIndexDoc(ws: string): { doc: Y.Doc; seq: number } {
    const parts = this.docs.readDocParts(indexName(ws));
    const doc = docFromParts(
      parts.snapshot,
      parts.updates.map((u) => u.data),
    );
    // Kept for a while between passes: as small as the page's copy.
    compactNodeMaps(doc);
    return { doc, seq: parts.lastSeq };
  }

  private readPage(ws: string, id: string, meta: Map<string, PageMeta> | undefined): PageExtract {
    // An encrypted page keeps only its title row, so no device keeps its text here.
    if (meta?.get(id)?.encrypted) return { blocks: [], links: [] };
    let doc: Y.Doc | null = null;
    try {
      const parts = this.docs.readDocParts(pageName(ws, id));
      doc = docFromParts(
        parts.snapshot,
        parts.updates.map((u) => u.data),
      );
      const stateTitle = (pageId: string) => this.readState(ws, pageId)?.title;
      return extractPage(doc, {
        pageId: id,
        workspaceId: ws,
        titles: (pageId) => meta?.get(pageId)?.title ?? stateTitle(pageId),
        hasJournal: (_date, pageId) => (meta ? meta.has(pageId) : this.readState(ws, pageId) !== null),
      });
    } catch {
      return { blocks: [], links: [] };
    } finally {
      doc?.destroy();
    }
  }

  // The cached index document.

  private touchCache(ws: string, cache: CachedIndex): void {
    if (cache.idle !== null) clearTimeout(cache.idle);
    cache.idle = setTimeout(() => {
      if (this.caches.get(ws) === cache) this.dropCache(ws);
    }, CACHE_IDLE_MS);
    (cache.idle as { unref?: () => void }).unref?.();
  }

  private dropCache(ws: string): void {
    const cache = this.caches.get(ws);
    if (!cache) return;
    if (cache.idle !== null) clearTimeout(cache.idle);
    cache.doc.destroy();
    this.caches.delete(ws);
  }

  // Page state.

  private deleteRows(ws: string, id: string, row: StateRow): void {
    if (row.rowMax >= row.rowMin) this.conn.run(DELETE_ROWS, [row.rowMin, row.rowMax, id, ws]);
  }

  private applyPageState(ws: string, id: string, meta: PageMeta | undefined, row: StateRow | null, mode: Mode, reindex: string[]): void {
    if (meta && meta.trashed) {
      if (row && !row.trashed) {
        this.deleteRows(ws, id, row);
        this.replacePageLinks(ws, id, null);
        this.conn.run(SET_TRASHED, [ws, id]);
      }
      return;
    }
    if (meta) {
      if (!row || row.trashed || mode === "force") {
        reindex.push(id);
        return;
      }
      const titleChanged = row.title !== meta.title;
      if (titleChanged) this.conn.run(SET_TITLE_ROW, [meta.title, row.rowMin, id]);
      if (titleChanged || row.archived !== meta.archived || row.updatedAt < meta.updatedAt) {
        this.conn.run(SET_META, [meta.title, meta.archived ? 1 : 0, Math.max(row.updatedAt, meta.updatedAt), ws, id]);
      }
      if (titleChanged) writeTitlePairs(this.conn, ws, id, meta.title);
      return;
    }
    this.replacePageLinks(ws, id, null);
    if (row) {
      this.deleteRows(ws, id, row);
      this.conn.run(DELETE_STATE, [ws, id]);
    }
  }

  private removePage(ws: string, id: string): void {
    this.tx(() => this.applyPageState(ws, id, undefined, this.readState(ws, id), "sync", []));
  }

  // Passes over a workspace.

  private fullPass(ws: string, mode: Mode): PassResult {
    this.dropCache(ws);
    const { doc, seq } = this.loadIndexDoc(ws);
    const cache: CachedIndex = { doc, seq, archive: archiveFolderOf(doc), kept: [], keptBytes: 0, idle: null };
    this.caches.set(ws, cache);
    this.touchCache(ws, cache);
    const meta = pageMetadata(doc);
    this.metas.set(ws, meta);
    const rows = this.readStates(ws);
    const reindex: string[] = [];
    this.tx(() => {
      for (const [id, m] of meta) this.applyPageState(ws, id, m, rows.get(id) ?? null, mode, reindex);
      for (const [id, row] of rows) if (!meta.has(id)) this.applyPageState(ws, id, undefined, row, mode, reindex);
    });
    return { reindex, seq };
  }

  /** The updates after the cached number, when they form an unbroken chain to `current`. */
  private updatesSince(ws: string, cache: CachedIndex, current: number): Uint8Array[] | null {
    if (cache.kept) {
      const chain: Uint8Array[] = [];
      let at = cache.seq;
      for (const entry of cache.kept) {
        if (entry.seqAfter <= at) continue;
        if (entry.seqBefore !== at) {
          at = -1;
          break;
        }
        chain.push(...entry.updates);
        at = entry.seqAfter;
      }
      if (at === current) return chain;
    }
    const parts = this.docs.readDocParts(indexName(ws));
    if (parts.snapSeq > cache.seq) return null;
    const updates = parts.updates.filter((u) => u.seq > cache.seq);
    let at = cache.seq;
    for (const u of updates) {
      if (u.seq !== at + 1) return null;
      at = u.seq;
    }
    return at === current ? updates.map((u) => u.data) : null;
  }

  private incrementalPass(ws: string, cache: CachedIndex): PassResult {
    this.touchCache(ws, cache);
    const current = this.docSeq(indexName(ws));
    if (current < cache.seq) return this.fullPass(ws, "sync");
    if (current === cache.seq) return { reindex: [], seq: current };
    const updates = this.updatesSince(ws, cache, current);
    if (!updates) return this.fullPass(ws, "sync");
    try {
      for (const u of updates) Y.applyUpdate(cache.doc, u);
    } catch {
      return this.fullPass(ws, "sync");
    }
    cache.seq = current;
    cache.kept = [];
    cache.keptBytes = 0;
    if (archiveFolderOf(cache.doc) !== cache.archive) return this.fullPass(ws, "sync");
    const before = this.metas.get(ws) ?? new Map<string, PageMeta>();
    const after = pageMetadata(cache.doc);
    this.metas.set(ws, after);
    // Comparing every page's metadata covers descendants of moved or
    // trashed folders as well as the nodes that changed themselves.
    const changed = new Set<string>();
    for (const [id, m] of after) if (!sameMeta(before.get(id), m)) changed.add(id);
    for (const id of before.keys()) if (!after.has(id)) changed.add(id);
    const reindex: string[] = [];
    if (changed.size > 0) {
      this.tx(() => {
        for (const id of changed) {
          this.applyPageState(ws, id, after.get(id), this.readState(ws, id), "sync", reindex);
          const m = after.get(id);
          if (m && !m.trashed && !m.encrypted !== !before.get(id)?.encrypted) {
            this.conn.run(MARK_STALE, [ws, id]);
            if (!reindex.includes(id)) reindex.push(id);
          }
        }
      });
    }
    return { reindex, seq: current };
  }

  private async syncPass(ws: string): Promise<void> {
    const restore = this.restores.get(ws) ?? 0;
    const cache = this.caches.get(ws);
    const result = cache ? this.incrementalPass(ws, cache) : this.fullPass(ws, "sync");
    await this.bulkIndex(ws, result.reindex, false);
    if ((this.restores.get(ws) ?? 0) === restore) setMeta(this.conn, SEARCH_SYNC_PREFIX + ws, { index: result.seq });
  }

  private async catchUp(): Promise<void> {
    const version = this.versionAtStart;
    const forced = (version === undefined && this.rowsAtStart) || (version !== undefined && version !== SEARCH_VERSION);
    const workspaces: string[] = [];
    for (const [name] of this.conn.rows(INDEX_DOCS, [])) {
      const parts = this.parse(String(name));
      if (parts?.kind === "index") workspaces.push(parts.workspaceId);
    }
    for (const ws of workspaces) {
      await this.yieldBetween();
      try {
        const restore = this.restores.get(ws) ?? 0;
        const stale = () => this.conn.rows(STALE_PAGES, [ws]).map((r) => String(r[0]));
        if (!forced && this.syncedSeq(ws) === this.docSeq(indexName(ws))) {
          await this.bulkIndex(ws, stale(), false);
          continue;
        }
        const result = this.fullPass(ws, forced ? "force" : "catchup");
        const list = result.reindex;
        if (!forced) for (const id of stale()) if (!list.includes(id)) list.push(id);
        await this.bulkIndex(ws, list, forced);
        if ((this.restores.get(ws) ?? 0) === restore) setMeta(this.conn, SEARCH_SYNC_PREFIX + ws, { index: result.seq });
      } catch {
        // This workspace is repaired by its next pass; the others go on.
      }
    }
    if (forced || version === undefined) setMeta(this.conn, SEARCH_VERSION_KEY, SEARCH_VERSION);
  }

  // Writing pages.

  /** Whether the stored rows already hold this page as it is now. */
  private upToDate(row: StateRow | null, meta: PageMeta, seq: number): boolean {
    if (row === null || row.trashed || row.indexedSeq !== seq || row.title !== meta.title) return false;
    // An encrypted page has nothing but its title row.
    return !meta.encrypted || row.rowMax <= row.rowMin;
  }

  private insertBlocks(ws: string, id: string, blocks: readonly IndexedText[]): void {
    for (const b of blocks) this.conn.run(INSERT_ROW, ["", b.text, id, b.blockId, ws]);
  }

  /** The first transaction's writes: old rows out, links, title row, state row, first blocks. */
  private writeFirst(ws: string, id: string, meta: PageMeta, row: StateRow | null, extract: PageExtract, blocks: readonly IndexedText[], indexedSeq: number): void {
    if (row) this.deleteRows(ws, id, row);
    this.replacePageLinks(ws, id, extract);
    this.conn.run(INSERT_ROW, [meta.title, "", id, null, ws]);
    const updatedAt = Math.max(meta.updatedAt, Date.now());
    this.conn.run(UPSERT_STATE, [id, ws, indexedSeq, meta.title, meta.archived ? 1 : 0, updatedAt]);
    writeTitlePairs(this.conn, ws, id, meta.title);
    if (blocks.length > 0) {
      this.insertBlocks(ws, id, blocks);
      this.conn.run(SET_ROW_MAX, [indexedSeq, meta.title, meta.archived ? 1 : 0, updatedAt, ws, id]);
    }
  }

  private writeMore(ws: string, id: string, meta: PageMeta, blocks: readonly IndexedText[], indexedSeq: number): void {
    this.insertBlocks(ws, id, blocks);
    const updatedAt = Math.max(meta.updatedAt, Date.now());
    this.conn.run(SET_ROW_MAX, [indexedSeq, meta.title, meta.archived ? 1 : 0, updatedAt, ws, id]);
  }

  /** Indexes one page in transactions of at most 500 block rows; true when it finished writing. */
  private async indexPage(ws: string, id: string, force: boolean): Promise<boolean> {
    let meta = this.metas.get(ws)?.get(id);
    if (!meta) {
      // Only the tree knows whether the page is encrypted (its text then stays
      // out), so it is read even when the stored rows are current with it.
      await this.syncPass(ws);
      meta = this.metas.get(ws)?.get(id);
    }
    if (!meta || meta.trashed) return false;
    const key = pageKey(ws, id);
    const generation = this.generations.get(key) ?? 0;
    const seq = this.docSeq(pageName(ws, id));
    const row = this.readState(ws, id);
    if (!force && this.upToDate(row, meta, seq)) return false;
    const extract = this.readPage(ws, id, this.metas.get(ws));
    const chunks: IndexedText[][] = [];
    for (let i = 0; i < extract.blocks.length; i += ROWS_PER_TX) chunks.push(extract.blocks.slice(i, i + ROWS_PER_TX));
    if (chunks.length === 0) chunks.push([]);
    const m = meta;
    for (let i = 0; i < chunks.length; i++) {
      const indexedSeq = i === chunks.length - 1 ? seq : -1;
      if (i === 0) this.tx(() => this.writeFirst(ws, id, m, row, extract, chunks[0], indexedSeq));
      else this.tx(() => this.writeMore(ws, id, m, chunks[i], indexedSeq));
      if (i < chunks.length - 1) {
        await yieldNow();
        if ((this.generations.get(key) ?? 0) !== generation) return false;
      }
    }
    return true;
  }

  /** Indexes many pages, several per transaction, yielding every few milliseconds. */
  private async bulkIndex(ws: string, ids: readonly string[], force: boolean): Promise<void> {
    const later: string[] = [];
    let next = 0;
    while (next < ids.length) {
      const began = this.now();
      this.tx(() => {
        while (next < ids.length && this.now() - began < SLICE_MS) {
          const id = ids[next++];
          const meta = this.metas.get(ws)?.get(id);
          if (!meta) {
            later.push(id);
            continue;
          }
          if (meta.trashed) continue;
          const seq = this.docSeq(pageName(ws, id));
          const row = this.readState(ws, id);
          if (!force && this.upToDate(row, meta, seq)) continue;
          const extract = this.readPage(ws, id, this.metas.get(ws));
          if (extract.blocks.length > ROWS_PER_TX) {
            later.push(id);
            continue;
          }
          this.writeFirst(ws, id, meta, row, extract, extract.blocks, seq);
        }
      });
      if (this.now() - began >= SLICE_MS) await this.yieldBetween();
    }
    for (const id of later) await this.indexPage(ws, id, force);
  }
}
