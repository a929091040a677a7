// The leader tab's periodic pass that brings every document that changed on
// the server (or holds local changes) up to date through the sync engine.
import type * as Y from "yjs";
import { listNodes } from "@/content/index-doc";
import { compareByOrder } from "@/content/order";
import { indexDocName, tryParseDocName, workspacePrefix } from "@/content/names";
import type { DocManager } from "@/sync/doc-manager";
import type { MetaStore } from "@/sync/dirty-set";

export interface PassProgress {
  done: number;
  total: number;
}

export interface ServerDocPage {
  docs: { name: string; updatedAt: string }[];
  nextCursor?: string | null;
}

export interface BackgroundPassDeps {
  manager: Pick<DocManager, "open" | "openIndex"> & Partial<Pick<DocManager, "readAhead">>;
  store: MetaStore & { listDocs(prefix: string): Promise<string[]> };
  workspaceId: string;
  listServerDocs(since: string | null, cursor: string | null): Promise<ServerDocPage>;
  dirtyNames(): string[];
  waitSynced(name: string, timeoutMs: number): Promise<boolean>;
  isSkipped(name: string): boolean;
  isSealed(name: string): boolean;
  afterSynced(name: string): Promise<void>;
  isActive(): boolean;
  onProgress(progress: PassProgress | null): void;
  onWake?: (wake: () => void) => void;
}

export interface BackgroundPassOptions {
  intervalMs?: number;
  concurrency?: number;
  timeoutMs?: number;
}

const EPOCH = "1970-01-01T00:00:00.000Z";
/** The pass tells its progress at most this often. */
export const PROGRESS_MS = 100;
/** Documents the pass announces to the store at a time, before it opens them. */
export const READ_AHEAD = 32;

/** Document names ordered by where their nodes stand in the tree. */
export function treePositions(index: Y.Doc): Map<string, number> {
  const nodes = listNodes(index);
  const byParent = new Map<string | null, typeof nodes>();
  for (const n of nodes) {
    if (n.trashedAt !== undefined) continue;
    if (n.journalDate && n.parentId === null) continue;
    const list = byParent.get(n.parentId) ?? [];
    list.push(n);
    byParent.set(n.parentId, list);
  }
  for (const list of byParent.values()) list.sort(compareByOrder);
  const position = new Map<string, number>();
  const walk = (parent: string | null) => {
    for (const n of byParent.get(parent) ?? []) {
      if (position.has(n.id)) continue;
      position.set(n.id, position.size);
      walk(n.id);
    }
  };
  walk(null);
  for (const n of nodes) if (!position.has(n.id)) position.set(n.id, position.size);
  return position;
}

export class BackgroundPass {
  private readonly intervalMs: number;
  private readonly concurrency: number;
  private readonly timeoutMs: number;
  private stopped = true;
  private running: Promise<void> | null = null;
  private again = false;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private waiters = new Set<() => void>();

  constructor(
    private readonly deps: BackgroundPassDeps,
    options: BackgroundPassOptions = {},
  ) {
    this.intervalMs = options.intervalMs ?? 300000;
    this.concurrency = options.concurrency ?? 3;
    this.timeoutMs = options.timeoutMs ?? 30000;
  }

  /** Unstops and runs at once; resolves when that run ends. */
  start(): Promise<void> {
    this.stopped = false;
    return this.runNow();
  }

  stop(): void {
    this.stopped = true;
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    this.wakeAll();
    this.deps.onProgress(null);
  }

  poke(): void {
    this.wakeAll();
  }

  runNow(): Promise<void> {
    if (this.running) {
      this.again = true;
      return this.running;
    }
    this.running = (async () => {
      do {
        this.again = false;
        try {
          await this.runOnce();
        } catch (err) {
          console.error("Background sync failed", err);
          this.deps.onProgress(null);
        }
      } while (this.again && !this.stopped);
    })().finally(() => {
      this.running = null;
      if (!this.stopped) {
        if (this.timer) clearTimeout(this.timer);
        this.timer = setTimeout(() => void this.runNow(), this.intervalMs);
      }
    });
    return this.running;
  }

  private wakeAll(): void {
    for (const w of [...this.waiters]) w();
  }

  private async untilActive(): Promise<boolean> {
    while (!this.stopped && !this.deps.isActive()) {
      await new Promise<void>((resolve) => {
        const done = () => {
          this.waiters.delete(done);
          resolve();
        };
        this.waiters.add(done);
      });
    }
    return !this.stopped;
  }

  private async runOnce(): Promise<void> {
    const { deps } = this;
    if (!(await this.untilActive())) return;
    const cursorKey = `sync.cursor:${deps.workspaceId}`;
    const stored = await deps.store.getMeta<string>(cursorKey);
    const cursor = typeof stored === "string" ? stored : null;

    let newest: string | null = null;
    const listed: string[] = [];
    let page: string | null = null;
    do {
      const reply: ServerDocPage = await deps.listServerDocs(cursor, page);
      for (const d of reply.docs ?? []) {
        listed.push(d.name);
        if (typeof d.updatedAt === "string" && (newest === null || d.updatedAt > newest)) newest = d.updatedAt;
      }
      page = reply.nextCursor ?? null;
    } while (page && !this.stopped);

    const names = new Set(listed);
    for (const n of deps.dirtyNames()) if (!deps.isSealed(n)) names.add(n);
    if (cursor === null) for (const n of await deps.store.listDocs(workspacePrefix(deps.workspaceId))) names.add(n);

    const indexName = indexDocName(deps.workspaceId);
    const first: string[] = [];
    let second: string[] = [];
    for (const n of names) {
      const kind = tryParseDocName(n)?.kind;
      if (n === indexName) first.unshift(n);
      else if (kind === "user") first.push(n);
      else second.push(n);
    }
    let total = first.length + second.length;
    const progress = { done: 0, total };
    if (total > 0) deps.onProgress({ ...progress });
    let failed = false;
    // Progress is told at most every PROGRESS_MS (and at the last document), so the view does not redraw per document.
    let toldAt = 0;
    let trailing: ReturnType<typeof setTimeout> | null = null;
    let ended = false;
    const tell = () => {
      if (ended) return;
      if (trailing) clearTimeout(trailing);
      trailing = null;
      toldAt = Date.now();
      deps.onProgress({ ...progress });
    };
    const report = () => {
      if (progress.done >= progress.total || Date.now() - toldAt >= PROGRESS_MS) tell();
      else trailing ??= setTimeout(tell, PROGRESS_MS - (Date.now() - toldAt));
    };

    const visit = async (name: string) => {
      try {
        if (deps.isSkipped(name)) return;
        let handle;
        try {
          handle = await deps.manager.open(name);
        } catch {
          failed = true;
          return;
        }
        try {
          const synced = await deps.waitSynced(name, this.timeoutMs);
          if (!synced) {
            failed = true;
            return;
          }
          try {
            await deps.afterSynced(name);
          } catch (err) {
            console.error("Background pass failed", err);
          }
        } finally {
          handle.release();
        }
      } finally {
        progress.done++;
        report();
      }
    };
    const pool = async (list: string[]) => {
      let next = 0;
      let announced = 0;
      // The next documents are read in one store request while the ones before them sync.
      const readAhead = () => {
        if (!deps.manager.readAhead || next + READ_AHEAD / 2 < announced) return;
        const from = Math.max(announced, next);
        announced = from + READ_AHEAD;
        const names = list.slice(from, announced).filter((n) => !deps.isSkipped(n));
        if (names.length > 1) deps.manager.readAhead(names);
      };
      const worker = async () => {
        while (next < list.length && !this.stopped) {
          readAhead();
          await visit(list[next++]);
        }
      };
      await Promise.all(Array.from({ length: Math.min(this.concurrency, list.length) }, worker));
    };

    try {
      await pool(first);
      if (!this.stopped) {
        const index = await deps.manager.openIndex();
        let positions: Map<string, number>;
        try {
          positions = treePositions(index.doc);
        } finally {
          index.release();
        }
        const sealed = second.filter((n) => deps.isSealed(n));
        if (sealed.length) {
          second = second.filter((n) => !deps.isSealed(n));
          total -= sealed.length;
          progress.total = total;
        }
        const pos = (n: string) => {
          const p = tryParseDocName(n);
          const id = p && "id" in p ? p.id : null;
          return id !== null && positions.has(id) ? positions.get(id)! : Number.POSITIVE_INFINITY;
        };
        second.sort((a, b) => pos(a) - pos(b) || (a < b ? -1 : a > b ? 1 : 0));
        await pool(second);
      }
    } finally {
      ended = true;
      if (trailing) clearTimeout(trailing);
    }
    deps.onProgress(null);
    if (this.stopped || failed) return;
    const next = newest ?? cursor ?? EPOCH;
    if (next !== stored) await deps.store.setMeta(cursorKey, next);
  }
}
