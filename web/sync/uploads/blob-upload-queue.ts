// The upload queue of one server workspace: the hashes of stored files still
// to send, kept in the store's meta table so they survive reloads, changed
// only under a web lock so tabs never overwrite each other, and worked only
// by the tab that leads the store, two files at a time, with growing waits
// after failures, refusals set aside and a pause when the server stops
// taking files. Every tab hears of changes on a broadcast channel.
import { createObservable, type Observable } from "@/app/kit/observable";
import { BlobUploadError } from "@/store/blob-server";
import { defaultLocks, type LockRunner } from "@/sync/dirty-set";

export const UPLOAD_CONCURRENCY = 2;
export const RESCAN_MS = 15000;
/** Files that reached the server are told to the blob collector in groups this far apart. */
const ON_SERVER_NOTE_MS = 2000;
/** Files a pass reads from the store in one request, before their turn comes. */
export const BLOB_READ_AHEAD = 8;
/** Files ahead of its current one each worker has the server asked about. */
export const HEADS_AHEAD = 2;
/** While a pass uploads, a step waits this long for more changes to go with it. */
export const PASS_STEP_GATHER_MS = 250;
/** The base waits after the 1st to 5th failed attempt; later ones wait as long as the 5th. */
export const RETRY_WAITS_MS = [10000, 30000, 60000, 120000, 300000];

export interface Attempt {
  attempts: number;
  nextAt: number;
  /** 0 when the device was offline. */
  status: number;
  code?: string;
}

export interface Refusal {
  status: number;
  code?: string;
  at: number;
  mime?: string;
  size?: number;
}

export interface Pause {
  status: number;
  code?: string;
}

export type UploadState =
  | { kind: "failed"; status: number; code?: string }
  | { kind: "none" }
  | { kind: "paused"; status: number; code?: string }
  | { kind: "uploading" }
  | { kind: "offline" }
  | { kind: "retrying"; attempts: number; nextAt: number; status: number; code?: string }
  | { kind: "queued" };

export interface UploadCounts {
  queued: number;
  uploading: number;
  retrying: number;
  failed: number;
}

export type RefusedEntry = { hash: string } & Refusal;
export type RetryingEntry = { hash: string } & Attempt;

interface QueueState {
  pending: string[];
  attempts: Record<string, Attempt>;
  failed: Record<string, Refusal>;
  inflight: string[];
}

export interface QueueStore {
  getMeta<T = unknown>(key: string): Promise<T | null | undefined>;
  setMeta(key: string, value: unknown): Promise<unknown>;
  getBlob(hash: string): Promise<Blob | null>;
  /** Other store operations: the queue reads and writes its entries in one each when the store has them. */
  call?<T = unknown>(op: string, ...args: unknown[]): Promise<T>;
}

interface ChannelLike {
  postMessage(message: unknown): void;
  addEventListener(type: "message", listener: (event: { data: unknown }) => void): void;
  removeEventListener(type: "message", listener: (event: { data: unknown }) => void): void;
  close(): void;
}

export interface BlobUploadQueueOptions {
  store: QueueStore;
  workspaceId: string;
  storeId: string | null | undefined;
  upload(hash: string, file: Blob): Promise<void>;
  exists(hash: string): Promise<boolean>;
  isOwner(): boolean;
  onOwnerChange?(listener: () => void): () => void;
  concurrency?: number;
  rescanMs?: number;
  /** How long a step made during a pass gathers changes (PASS_STEP_GATHER_MS). */
  gatherMs?: number;
  locks?: LockRunner;
  openChannel?(name: string): ChannelLike | null;
  now?(): number;
  random?(): number;
}

export const pendingKey = (ws: string) => `blob.pending:${ws}`;
export const attemptsKey = (ws: string) => `blob.attempts:${ws}`;
export const failedKey = (ws: string) => `blob.failed:${ws}`;
export const inflightKey = (ws: string) => `blob.inflight:${ws}`;
export const queueLockName = (ws: string) => `tarnlewicks:blob-pending:${ws}`;
export const stateChannelName = (storeId: string | null | undefined, ws: string) => `norvane:blob-state:${storeId || "default"}:${ws}`;

/** The wait after the n-th failed attempt: the base wait within ±20%. */
export function retryWait(n: number, r: number): number {
  return Math.round(RETRY_WAITS_MS[Math.min(Math.max(n, 1), 5) - 1] * (0.8 + 0.4 * r));
}

const hashes = (value: unknown): string[] => (Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : []);
const records = <T>(value: unknown): Record<string, T> =>
  value && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, T>) : {};

function isPause(value: unknown): value is Pause | null {
  if (value === null) return true;
  if (!value || typeof value !== "object") return false;
  const p = value as Record<string, unknown>;
  return typeof p.status === "number" && (p.code === undefined || typeof p.code === "string");
}

function browserChannel(name: string): ChannelLike | null {
  return typeof BroadcastChannel === "undefined" ? null : (new BroadcastChannel(name) as unknown as ChannelLike);
}

function errorParts(error: unknown): { status: number; code?: string } {
  if (error instanceof BlobUploadError) return { status: error.status, code: error.code };
  const e = error as { status?: unknown; code?: unknown } | null;
  return { status: typeof e?.status === "number" ? e.status : 0, code: typeof e?.code === "string" ? e.code : undefined };
}

const sameJson = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

export class BlobUploadQueue {
  readonly pending: Observable<number> = createObservable(0);
  readonly failed: Observable<RefusedEntry[]> = createObservable<RefusedEntry[]>([]);
  readonly paused: Observable<Pause | null> = createObservable<Pause | null>(null);
  readonly counts: Observable<UploadCounts> = createObservable<UploadCounts>({ queued: 0, uploading: 0, retrying: 0, failed: 0 });
  readonly retrying: Observable<RetryingEntry[]> = createObservable<RetryingEntry[]>([]);
  /** Resolves once the stored state was read the first time. */
  readonly ready: Promise<void>;

  private state: QueueState = { pending: [], attempts: {}, failed: {}, inflight: [] };
  private chain: Promise<unknown> = Promise.resolve();
  /** The step that has not started yet; later changes join it. */
  private waiting: { applies: ((s: QueueState) => void)[]; done: Promise<void> } | null = null;
  private readonly listeners = new Set<() => void>();
  private readonly channel: ChannelLike | null;
  private readonly withLock: LockRunner;
  private readonly now: () => number;
  private readonly random: () => number;
  private readonly offOwner: () => void;
  private readonly rescan: ReturnType<typeof setInterval>;
  private running: Promise<void> | null = null;
  private readonly unsettled = new Set<Promise<void>>();
  private readonly onServer: string[] = [];
  private onServerTimer: ReturnType<typeof setTimeout> | null = null;
  private again = false;
  private firstPass = true;
  private destroyed = false;

  constructor(private readonly o: BlobUploadQueueOptions) {
    this.withLock = o.locks ?? defaultLocks();
    this.now = o.now ?? Date.now;
    this.random = o.random ?? Math.random;
    this.channel = (o.openChannel ?? browserChannel)(stateChannelName(o.storeId, o.workspaceId));
    this.channel?.addEventListener("message", this.onMessage);
    this.offOwner = o.onOwnerChange?.(() => {
      if (o.isOwner()) this.poke();
    }) ?? (() => {});
    this.ready = this.refresh().then(() => {
      if (o.isOwner()) void this.pass();
    });
    this.rescan = setInterval(() => {
      if (o.isOwner()) void this.pass();
    }, o.rescanMs ?? RESCAN_MS);
  }

  // ---- reading ----

  get workspaceId(): string {
    return this.o.workspaceId;
  }

  uploadState(hash: string): UploadState {
    const s = this.state;
    const refusal = s.failed[hash];
    if (refusal) return { kind: "failed", status: refusal.status, ...(refusal.code ? { code: refusal.code } : {}) };
    if (!s.pending.includes(hash)) return { kind: "none" };
    const paused = this.paused.get();
    if (paused) return { kind: "paused", ...paused };
    if (s.inflight.includes(hash)) return { kind: "uploading" };
    const attempt = s.attempts[hash];
    if (attempt && attempt.status === 0) return { kind: "offline" };
    if (attempt) return { kind: "retrying", attempts: attempt.attempts, nextAt: attempt.nextAt, status: attempt.status, ...(attempt.code ? { code: attempt.code } : {}) };
    return { kind: "queued" };
  }

  /** Calls the listener with the file's state now and with every distinct state after it. */
  watchUpload(hash: string, listener: (state: UploadState) => void): () => void {
    let last = "";
    const tell = () => {
      const next = this.uploadState(hash);
      const text = JSON.stringify(next);
      if (text === last) return;
      last = text;
      listener(next);
    };
    this.listeners.add(tell);
    tell();
    return () => this.listeners.delete(tell);
  }

  /** Waits until no pass runs. */
  async idle(): Promise<void> {
    while (this.running) await this.running;
  }

  /** Waits until nothing is queued (refused files are not queued). */
  drained(options: { signal?: AbortSignal } = {}): Promise<void> {
    return new Promise((resolve, reject) => {
      const check = () => {
        if (options.signal?.aborted) return finish(() => reject(options.signal!.reason));
        if (this.state.pending.length === 0) finish(resolve);
      };
      const finish = (done: () => void) => {
        this.listeners.delete(check);
        options.signal?.removeEventListener("abort", check);
        done();
      };
      this.listeners.add(check);
      options.signal?.addEventListener("abort", check);
      void this.ready.then(check);
    });
  }

  // ---- changing ----

  enqueue(hash: string): Promise<void> {
    return this.change((s) => {
      if (!s.pending.includes(hash)) s.pending.push(hash);
    }).then(() => this.poke());
  }

  /** Adds many hashes in one step. */
  enqueueAll(list: readonly string[]): Promise<void> {
    return this.change((s) => {
      const have = new Set(s.pending);
      for (const h of list) if (!have.has(h)) (have.add(h), s.pending.push(h));
    }).then(() => this.poke());
  }

  poke(): void {
    if (this.destroyed) return;
    if (this.o.isOwner()) void this.pass();
    else this.post({ type: "poke" });
  }

  retry(hash: string): Promise<void> {
    return this.forget([hash]);
  }
  retryNow(hash: string): Promise<void> {
    return this.forget([hash]);
  }
  retryAll(): Promise<void> {
    return this.forget(null);
  }
  retryAllNow(): Promise<void> {
    return this.forget(null);
  }

  resume(): void {
    if (this.destroyed) return;
    if (!this.o.isOwner()) return this.post({ type: "resume" });
    this.setPaused(null);
    void this.pass();
  }

  destroy(): void {
    if (this.destroyed) return;
    this.destroyed = true;
    this.flushOnServer();
    clearInterval(this.rescan);
    this.offOwner();
    this.channel?.removeEventListener("message", this.onMessage);
    this.channel?.close();
    this.listeners.clear();
  }

  /** Forgets the attempt records and refusals of the given hashes (or all), queues refused ones again and pokes. */
  private async forget(only: string[] | null): Promise<void> {
    await this.change((s) => {
      const chosen = only ?? [...new Set([...Object.keys(s.attempts), ...Object.keys(s.failed)])];
      for (const h of chosen) {
        delete s.attempts[h];
        if (s.failed[h]) {
          delete s.failed[h];
          if (!s.pending.includes(h)) s.pending.push(h);
        }
      }
    });
    this.poke();
  }

  /**
   * One step under the lock: read the stored state, change it, write what
   * changed, tell every tab. Changes asked for while an earlier step still
   * runs wait for it and then go together, as one step and one write.
   */
  private change(apply: (s: QueueState) => void): Promise<void> {
    if (this.waiting) {
      this.waiting.applies.push(apply);
      return this.waiting.done;
    }
    const ws = this.o.workspaceId;
    const applies = [apply];
    const gather = this.running ? (this.o.gatherMs ?? PASS_STEP_GATHER_MS) : 0;
    const step = this.chain.then(async () => {
      // During a pass files finish one after another: their marks and removals share a write.
      if (gather > 0) await new Promise((resolve) => setTimeout(resolve, gather));
      if (this.waiting?.applies === applies) this.waiting = null;
      return this.withLock(queueLockName(ws), async () => {
        const before = await this.read();
        const next: QueueState = JSON.parse(JSON.stringify(before)) as QueueState;
        for (const a of applies) a(next);
        // Only what changed is written, in one transaction where the store can.
        const entries: [string, unknown][] = [];
        if (!sameJson(before.pending, next.pending)) entries.push([pendingKey(ws), next.pending]);
        if (!sameJson(before.attempts, next.attempts)) entries.push([attemptsKey(ws), next.attempts]);
        if (!sameJson(before.failed, next.failed)) entries.push([failedKey(ws), next.failed]);
        if (!sameJson(before.inflight, next.inflight)) entries.push([inflightKey(ws), next.inflight]);
        if (entries.length > 1 && this.o.store.call) await this.o.store.call("setMetaMany", entries);
        else for (const [key, value] of entries) await this.o.store.setMeta(key, value);
        return next;
      });
    });
    this.chain = step.catch(() => {});
    const done = step.then((next) => {
      this.apply(next);
      this.postChanged();
    });
    this.waiting = { applies, done };
    return done;
  }

  private async read(): Promise<QueueState> {
    const ws = this.o.workspaceId;
    const keys = [pendingKey(ws), attemptsKey(ws), failedKey(ws), inflightKey(ws)];
    const store = this.o.store;
    const [pending, attempts, failed, inflight] = store.call
      ? await store.call<unknown[]>("getMetaMany", keys)
      : await Promise.all(keys.map((k) => store.getMeta(k)));
    return { pending: [...new Set(hashes(pending))], attempts: records<Attempt>(attempts), failed: records<Refusal>(failed), inflight: hashes(inflight) };
  }

  private async refresh(): Promise<void> {
    try {
      this.apply(await this.read());
    } catch {
      // The store is away for now; the next change or message reads again.
    }
  }

  private apply(s: QueueState): void {
    this.state = s;
    const inflight = new Set(s.inflight.filter((h) => s.pending.includes(h)));
    const retrying = Object.entries(s.attempts)
      .filter(([h, a]) => a.status !== 0 && !inflight.has(h) && s.pending.includes(h))
      .map(([hash, a]) => ({ hash, ...a }))
      .sort((a, b) => a.nextAt - b.nextAt);
    const failed = Object.entries(s.failed)
      .map(([hash, f]) => ({ hash, ...f }))
      .sort((a, b) => a.at - b.at);
    this.pending.set(s.pending.length);
    if (!sameJson(this.retrying.get(), retrying)) this.retrying.set(retrying);
    if (!sameJson(this.failed.get(), failed)) this.failed.set(failed);
    const counts = { queued: s.pending.length - inflight.size - retrying.length, uploading: inflight.size, retrying: retrying.length, failed: failed.length };
    if (!sameJson(this.counts.get(), counts)) this.counts.set(counts);
    for (const l of [...this.listeners]) l();
  }

  private setPaused(paused: Pause | null): void {
    if (sameJson(this.paused.get(), paused)) return;
    this.paused.set(paused);
    for (const l of [...this.listeners]) l();
    this.postChanged();
  }

  // ---- tabs ----

  private post(message: unknown): void {
    if (this.destroyed) return;
    try {
      this.channel?.postMessage(message);
    } catch {
      // A closed channel: the other tabs read the stored state on their next change.
    }
  }

  private postChanged(): void {
    this.post(this.o.isOwner() ? { type: "changed", paused: this.paused.get() } : { type: "changed" });
  }

  private readonly onMessage = (event: { data: unknown }) => {
    if (this.destroyed) return;
    const m = event.data as { type?: unknown; paused?: unknown } | null;
    if (!m || typeof m !== "object") return;
    if (m.type === "changed") {
      if ("paused" in m && !isPause(m.paused)) return;
      if ("paused" in m && !this.o.isOwner()) {
        this.paused.set(m.paused as Pause | null);
      }
      void this.refresh();
    } else if (m.type === "poke" && this.o.isOwner()) {
      void this.pass();
    } else if (m.type === "resume" && this.o.isOwner()) {
      this.resume();
    }
  };

  // ---- passes ----

  private pass(): Promise<void> {
    if (this.running) {
      this.again = true;
      return this.running;
    }
    this.running = (async () => {
      do {
        this.again = false;
        try {
          // Offline: nothing more until the next poke or rescan after this pass.
          if ((await this.passOnce()) === "offline") break;
        } catch {
          // A store failure ends this pass; the rescan comes back to it.
        }
      } while (this.again && this.canWork());
    })().finally(() => {
      this.running = null;
    });
    return this.running;
  }

  private canWork(): boolean {
    return !this.destroyed && this.paused.get() === null && this.o.isOwner();
  }

  private async passOnce(): Promise<"offline" | void> {
    if (!this.canWork()) return;
    if (this.firstPass) {
      // Uploads a reload interrupted start again.
      this.firstPass = false;
      await this.change((s) => {
        s.inflight = [];
      });
    }
    const s = await this.read();
    const now = this.now();
    const due = s.pending.filter((h) => !(s.attempts[h] && s.attempts[h].nextAt > now));
    let next = 0;
    let offline = false;
    let announced = 0;
    // The next small files are read in one store request while the ones
    // before them upload; a file it did not bring is read on its own.
    const ahead = new Map<string, Promise<Blob | undefined>>();
    const readAhead = () => {
      const store = this.o.store;
      if (!store.call || next + BLOB_READ_AHEAD / 2 < announced) return;
      const from = Math.max(announced, next);
      announced = from + BLOB_READ_AHEAD;
      const list = due.slice(from, announced);
      if (list.length < 2) return;
      const read = store
        .call<{ hash: string; mime: string; data: Uint8Array }[]>("getBlobMany", list)
        .then((found) => new Map(found.map((f) => [f.hash, new File([f.data as Uint8Array<ArrayBuffer>], f.hash, { type: f.mime })])))
        .catch(() => new Map<string, File>());
      for (const hash of list) ahead.set(hash, read.then((files) => files.get(hash)));
    };
    const workers = Math.min(this.o.concurrency ?? UPLOAD_CONCURRENCY, due.length);
    // The server is asked about each worker's next two files while its current one goes up
    // (a check on a new address costs the engine a second round trip first).
    const asked = new Map<string, Promise<boolean>>();
    const ask = (hash: string | undefined) => {
      if (hash !== undefined && !asked.has(hash)) asked.set(hash, this.o.exists(hash).catch(() => false));
    };
    const worker = async () => {
      while (!offline && this.canWork() && next < due.length) {
        readAhead();
        const hash = due[next++];
        ask(hash);
        for (let i = 0; i < HEADS_AHEAD * workers; i++) ask(due[next + i]);
        const asking = asked.get(hash)!;
        asked.delete(hash);
        const early = ahead.get(hash);
        ahead.delete(hash);
        if ((await this.uploadOne(hash, asking, early)) === "offline") offline = true;
      }
    };
    try {
      await Promise.all(Array.from({ length: workers }, worker));
    } finally {
      await Promise.all([...this.unsettled]);
    }
    if (offline) return "offline";
  }

  /**
   * `asking`: whether the server has the file, asked while it is read; the
   * answer is only used for a file that is still here. `early`: the file as
   * read ahead with others, when it was.
   */
  private async uploadOne(hash: string, asking: Promise<boolean>, early?: Promise<Blob | undefined>): Promise<"done" | "offline" | "failed"> {
    let file: Blob | null;
    try {
      file = (await early) ?? (await this.o.store.getBlob(hash));
    } catch {
      return "failed";
    }
    const dropFrom = (s: QueueState) => {
      s.pending = s.pending.filter((h) => h !== hash);
      s.inflight = s.inflight.filter((h) => h !== hash);
      delete s.attempts[hash];
    };
    if (!file) {
      await this.change(dropFrom);
      return "done";
    }
    // Marking the file in flight is written while it goes; its removal joins the next file's step.
    const marked = this.change((s) => {
      if (!s.inflight.includes(hash)) s.inflight.push(hash);
    });
    try {
      if (!(await asking)) await this.o.upload(hash, file);
      // The removal goes after the mark in the chain, or in the same step; the next file need not wait for either.
      this.later(marked);
      this.later(this.change(dropFrom));
      this.noteOnServer(hash);
      return "done";
    } catch (error) {
      await marked.catch(() => {});
      return this.onFailure(hash, file, errorParts(error));
    }
  }

  /** Tells the blob collector the server holds the file, a few files at a time (a lost note only means it asks the server). */
  private noteOnServer(hash: string): void {
    const call = this.o.store.call?.bind(this.o.store);
    if (!call) return;
    this.onServer.push(hash);
    this.onServerTimer ??= setTimeout(() => this.flushOnServer(), ON_SERVER_NOTE_MS);
  }

  private flushOnServer(): void {
    if (this.onServerTimer) clearTimeout(this.onServerTimer);
    this.onServerTimer = null;
    const list = this.onServer.splice(0);
    if (list.length) void this.o.store.call?.("blobGcOnServer", list).catch(() => {});
  }

  /** A step the pass does not wait for file by file; the pass waits for all of them before it ends. */
  private later(step: Promise<void>): void {
    this.unsettled.add(step);
    void step.catch(() => {}).finally(() => this.unsettled.delete(step));
  }

  private async onFailure(hash: string, file: Blob, { status, code }: { status: number; code?: string }): Promise<"offline" | "failed"> {
    const outOfFlight = (s: QueueState) => {
      s.inflight = s.inflight.filter((h) => h !== hash);
    };
    const withCode = code ? { code } : {};
    if (status === 403 || code === "QUOTA_EXCEEDED" || code === "ACCOUNT_SUSPENDED") {
      this.setPaused({ status, ...withCode });
      await this.change(outOfFlight);
      return "failed";
    }
    if (status === 400 || status === 413 || status === 415) {
      await this.change((s) => {
        s.pending = s.pending.filter((h) => h !== hash);
        outOfFlight(s);
        delete s.attempts[hash];
        s.failed[hash] = { status, ...withCode, at: this.now(), mime: file.type || "application/octet-stream", size: file.size };
      });
      return "failed";
    }
    if (!status) {
      await this.change((s) => {
        s.attempts[hash] = { attempts: s.attempts[hash]?.attempts ?? 0, nextAt: 0, status: 0 };
        outOfFlight(s);
      });
      return "offline";
    }
    await this.change((s) => {
      const n = (s.attempts[hash]?.attempts ?? 0) + 1;
      s.attempts[hash] = { attempts: n, nextAt: this.now() + retryWait(n, this.random()), status, ...withCode };
      outOfFlight(s);
    });
    return "failed";
  }
}
