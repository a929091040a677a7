// The one gate through which the page opens a workspace's collaborative
// documents: loads them from the store, hands out counted handles, writes
// changes back in merged batches with retries, relays changes to the other
// tabs of the same store, reports a save status and unloads documents that
// nobody uses.
import * as Y from "yjs";
import { indexDocName, tryParseDocName, pageDocName, dbDocName, userDocName } from "@/content/names";
import { REMOTE_SYNC, REMOTE_TAB, SEALED, STORAGE } from "@/content/origins";
import { createObservable, type Observable } from "@/app/kit/observable";
import { isSyncOrigin } from "@/sync/sync-origins";
import { unsavedJournal, type UnsavedJournal } from "@/sync/unsaved-journal";
import { turnAlone } from "@/content/transfer/pace";
import { pauseForFrame, runInSlices } from "@/platform/slices";
import { HOLD_MS, PieceHazards, setDocLoading, type DocLoading } from "@/content/doc-loading";
import { installSmallTypeMaps } from "@/content/small-type-maps";

// The documents this page opens keep their types' entries in small maps.
installSmallTypeMaps();

export type SaveStatus = "saved" | "saving" | "error";

/** A document's stored parts are applied in tasks of about this long; the event loop gets a turn between them. */
export const LOAD_SLICE_MS = 12;

/** What the manager needs of the store. */
export interface DocStoreClient {
  readonly storeId?: string | null;
  loadDoc(name: string): Promise<Uint8Array | null>;
  /** The stored snapshot and updates as updates to apply in order (a long one in pieces). */
  loadDocParts?(name: string): Promise<Uint8Array[] | null>;
  /** The stored parts as `loadDocParts` gives them, with what each piece changes of the block group of root `root`. */
  loadDocPlan?(
    name: string,
    root: string,
  ): Promise<{ parts: Uint8Array[]; hazards: Float64Array | null; groupChildren: number; rest?: { id: number; pieces: number } } | null>;
  /** The pieces of a plan after its first ones (its `rest`); null when they are gone. */
  loadDocRest?(name: string, id: number): Promise<Uint8Array[] | null>;
  /** Reads documents about to be loaded in one go (a hint: their loads still ask). */
  readAheadDocs?(names: readonly string[]): Promise<unknown>;
  appendUpdates(name: string, updates: readonly Uint8Array[]): Promise<unknown>;
}

export interface DocHandle {
  readonly name: string;
  readonly doc: Y.Doc;
  release(): void;
}

/** A broadcast channel as the manager uses it (injectable for tests). */
export interface RelayChannel {
  postMessage(message: unknown): void;
  close(): void;
  onmessage: ((event: { data: unknown }) => void) | null;
}

export interface DocManagerOptions {
  store: DocStoreClient;
  workspaceId: string;
  /** Whether a transaction origin is a server provider's. */
  isRemoteOrigin?: (origin: unknown) => boolean;
  flushIntervalMs?: number;
  unloadDelayMs?: number;
  maxFailures?: number;
  retryBaseMs?: number;
  maxRetryDelayMs?: number;
  followLifecycle?: boolean;
  /** A load's stored parts are applied in tasks of about this long (`LOAD_SLICE_MS`). */
  loadSliceMs?: number;
  /** Where changes not yet stored wait when the page goes away (local storage when the lifecycle is followed). */
  journal?: UnsavedJournal | null;
  openChannel?: (name: string) => RelayChannel | null;
}

interface Entry {
  name: string;
  doc: Y.Doc;
  refs: number;
  ready: Promise<void>;
  loaded: boolean;
  buffer: Uint8Array[];
  queue: Uint8Array[];
  writing: Promise<void> | null;
  /** The batch being written now. */
  inflight: Uint8Array | null;
  failures: number;
  flushTimer: ReturnType<typeof setTimeout> | null;
  unloadTimer: ReturnType<typeof setTimeout> | null;
  keep: boolean;
  detach: (() => void) | null;
  /** The update listener stays on (once the load has ended). */
  whole: boolean;
  /** Opens waiting to take the document before its load ends (see `openEarly`). */
  waiters: { usable: EarlyUse; take: () => void }[];
  /** A view holds the document since before its load ended. */
  early: boolean;
  /** Local changes made before the load ended: relayed to the other tabs once it has. */
  relayLater: Uint8Array[];
}

/** Whether a document still loading can be used now by the view that asks. */
export type EarlyUse = (doc: Y.Doc, loading: DocLoading) => boolean;

type RelayMessage =
  | { t: "update"; name: string; update: Uint8Array; s?: string }
  | { t: "sync"; name: string; sv: Uint8Array; s?: string };

const live = new Set<DocManager>();

/** Flushes every live manager of the page and waits for all of them. */
export async function flushAllDocManagers(): Promise<void> {
  await Promise.all([...live].map((m) => m.flush().catch(() => {})));
}

function defaultChannel(name: string): RelayChannel | null {
  if (typeof BroadcastChannel === "undefined") return null;
  return new BroadcastChannel(name) as unknown as RelayChannel;
}

export class DocManager {
  readonly workspaceId: string;
  readonly saveStatus: Observable<SaveStatus> = createObservable<SaveStatus>("saved");

  private readonly store: DocStoreClient;
  private readonly isRemote: (origin: unknown) => boolean;
  private readonly flushIntervalMs: number;
  private readonly unloadDelayMs: number;
  private readonly maxFailures: number;
  private readonly retryBaseMs: number;
  private readonly maxRetryDelayMs: number;
  private readonly loadSliceMs: number;
  private readonly entries = new Map<string, Entry>();
  private readonly localListeners = new Set<(name: string, update: Uint8Array) => void>();
  private readonly openListeners = new Set<(name: string, doc: Y.Doc) => void>();
  private readonly openGates = new Set<(name: string, doc: Y.Doc) => Promise<void> | undefined>();
  private readonly unloadListeners = new Set<(name: string, doc: Y.Doc) => void>();
  private readonly channel: RelayChannel | null;
  private hidden = false;
  private destroyed = false;
  private lifecycleOff: (() => void) | null = null;
  private readonly journal: UnsavedJournal | null;
  /** Changes kept from the last time the page went away, stored before any document loads. */
  private readonly replayed: Promise<void>;

  constructor(options: DocManagerOptions) {
    this.store = options.store;
    this.workspaceId = options.workspaceId;
    this.isRemote = options.isRemoteOrigin ?? isSyncOrigin;
    this.flushIntervalMs = options.flushIntervalMs ?? 150;
    this.unloadDelayMs = options.unloadDelayMs ?? 30000;
    this.maxFailures = options.maxFailures ?? 3;
    this.retryBaseMs = options.retryBaseMs ?? 250;
    this.maxRetryDelayMs = options.maxRetryDelayMs ?? 5000;
    this.loadSliceMs = options.loadSliceMs ?? LOAD_SLICE_MS;
    this.channel = (options.openChannel ?? defaultChannel)(`tarnlewicks:ws:${this.workspaceId}`);
    if (this.channel) this.channel.onmessage = (e) => this.onRelay(e.data as RelayMessage);
    const follow = (options.followLifecycle ?? true) && typeof window !== "undefined";
    this.journal = options.journal !== undefined ? options.journal : follow ? unsavedJournal(this.workspaceId) : null;
    this.replayed = this.replayJournal();
    if (follow) {
      const hide = () => {
        this.hidden = true;
        this.writeAllNow();
      };
      const show = () => {
        this.hidden = false;
      };
      // The page goes away: what is not stored yet waits in the journal too, in case the write is cut off.
      const leave = () => {
        this.keepUnsaved();
        hide();
      };
      const back = () => {
        this.journal?.clear();
        show();
      };
      const vis = () => (document.visibilityState === "hidden" ? hide() : show());
      window.addEventListener("pagehide", leave);
      window.addEventListener("pageshow", back);
      document.addEventListener("visibilitychange", vis);
      this.lifecycleOff = () => {
        window.removeEventListener("pagehide", leave);
        window.removeEventListener("pageshow", back);
        document.removeEventListener("visibilitychange", vis);
      };
    }
    live.add(this);
  }

  open(name: string): Promise<DocHandle> {
    return this.openWith(name, null);
  }

  /**
   * Opens a document that one view may take before its load ends: as soon as
   * `usable` says so after a piece of a long stored part is in (the view sees
   * the rest arrive as changes of origin STORAGE, and `docLoading` tells it
   * what the pieces to come change of the block group of root `root`). Every
   * other open, the open listeners, the gates and the relay to other tabs
   * still wait for the whole load. Resolves at the end of the load when the
   * document was already loading or loaded, or when it is not loaded in pieces.
   */
  openEarly(name: string, root: string, usable: EarlyUse): Promise<DocHandle> {
    return this.openWith(name, { root, usable });
  }

  private openWith(name: string, early: { root: string; usable: EarlyUse } | null): Promise<DocHandle> {
    if (this.destroyed) return Promise.reject(new Error("DocManager is destroyed"));
    const parsed = tryParseDocName(name);
    if (!parsed || parsed.workspaceId !== this.workspaceId)
      return Promise.reject(new Error(`Doc ${name} does not belong to workspace ${this.workspaceId}`));
    let entry = this.entries.get(name);
    const fresh = !entry;
    if (!entry) {
      entry = this.createEntry(name, parsed.kind === "index", early && this.openGates.size === 0 ? early.root : null);
      this.entries.set(name, entry);
    }
    const e = entry;
    e.refs++;
    if (e.unloadTimer) {
      clearTimeout(e.unloadTimer);
      e.unloadTimer = null;
    }
    let released = false;
    const handle: DocHandle = {
      name,
      doc: e.doc,
      release: () => {
        if (released) return;
        released = true;
        this.release(e);
      },
    };
    const whole = e.ready.then(
      () => handle,
      (err) => {
        // A view that took the document early keeps it, and its changes are still stored.
        if (this.entries.get(name) === e && !e.early) this.entries.delete(name);
        throw err;
      },
    );
    if (!early || !fresh) return whole;
    return new Promise<DocHandle>((resolve, reject) => {
      let settled = false;
      e.waiters.push({
        usable: early.usable,
        take: () => {
          if (settled) return;
          settled = true;
          resolve(handle);
        },
      });
      whole.then(
        (h) => {
          if (settled) return;
          settled = true;
          resolve(h);
        },
        (err) => {
          if (settled) return;
          settled = true;
          reject(err);
        },
      );
    });
  }

  /**
   * Tells the store which documents are about to be opened, so it reads the
   * ones not loaded here together instead of one request each.
   */
  readAhead(names: readonly string[]): void {
    if (this.destroyed || !this.store.readAheadDocs) return;
    const wanted = names.filter((n) => !this.entries.has(n) && tryParseDocName(n)?.workspaceId === this.workspaceId);
    if (wanted.length > 0) this.store.readAheadDocs(wanted).catch(() => {});
  }

  openIndex(): Promise<DocHandle> {
    return this.open(indexDocName(this.workspaceId));
  }
  openPage(id: string): Promise<DocHandle> {
    return this.open(pageDocName(this.workspaceId, id));
  }
  openDatabase(id: string): Promise<DocHandle> {
    return this.open(dbDocName(this.workspaceId, id));
  }
  openUser(userId: string): Promise<DocHandle> {
    return this.open(userDocName(this.workspaceId, userId));
  }

  onLocalUpdate(listener: (name: string, update: Uint8Array) => void): () => void {
    this.localListeners.add(listener);
    return () => this.localListeners.delete(listener);
  }

  onOpen(listener: (name: string, doc: Y.Doc) => void): () => void {
    this.openListeners.add(listener);
    for (const e of this.entries.values()) if (e.loaded) this.callSafely(listener, e.name, e.doc);
    return () => this.openListeners.delete(listener);
  }

  /**
   * A gate on handing out newly loaded documents: what it returns for a
   * document (a promise that settles, never rejects) is awaited before its
   * opens resolve, after the open listeners ran.
   */
  gateOpen(gate: (name: string, doc: Y.Doc) => Promise<void> | undefined): () => void {
    this.openGates.add(gate);
    return () => this.openGates.delete(gate);
  }

  onUnload(listener: (name: string, doc: Y.Doc) => void): () => void {
    this.unloadListeners.add(listener);
    return () => this.unloadListeners.delete(listener);
  }

  applyRemote(name: string, update: Uint8Array): boolean {
    const e = this.entries.get(name);
    if (!e || !e.loaded) return false;
    Y.applyUpdate(e.doc, update, REMOTE_SYNC);
    return true;
  }

  /**
   * Forgets documents that are being deleted: the loaded copy and its queued
   * writes go, and a later open reads the store afresh. Resolves once a write
   * already under way has ended, so nothing lands after the deletion.
   */
  async drop(names: Iterable<string>): Promise<void> {
    const writes: Promise<void>[] = [];
    for (const name of names) {
      const e = this.entries.get(name);
      if (!e) continue;
      this.entries.delete(name);
      if (e.flushTimer) clearTimeout(e.flushTimer);
      if (e.unloadTimer) clearTimeout(e.unloadTimer);
      e.flushTimer = e.unloadTimer = null;
      e.queue.length = 0;
      e.buffer.length = 0;
      e.detach?.();
      e.detach = null;
      if (e.loaded) for (const l of this.unloadListeners) this.callSafely(l, e.name, e.doc);
      if (e.writing) writes.push(e.writing.catch(() => {}));
      // A view may still hold the document; it is no longer saved.
      if (e.refs === 0) e.doc.destroy();
    }
    this.recomputeStatus();
    await Promise.all(writes);
  }

  /** Whether a view holds the document now (a handle not yet released). */
  isHeld(name: string): boolean {
    return (this.entries.get(name)?.refs ?? 0) > 0;
  }

  loadedDocs(): string[] {
    return [...this.entries.values()].filter((e) => e.loaded).map((e) => e.name);
  }

  async flush(): Promise<void> {
    for (let round = 0; round < 50; round++) {
      const pending = [...this.entries.values()].filter((e) => e.queue.length > 0 || e.writing);
      if (pending.length === 0) return;
      await Promise.all(pending.map((e) => this.write(e).catch(() => {})));
    }
  }

  destroy(): void {
    if (this.destroyed) return;
    this.writeAllNow();
    this.destroyed = true;
    live.delete(this);
    for (const e of this.entries.values()) {
      if (e.loaded) for (const l of this.unloadListeners) this.callSafely(l, e.name, e.doc);
      if (e.flushTimer) clearTimeout(e.flushTimer);
      if (e.unloadTimer) clearTimeout(e.unloadTimer);
      e.flushTimer = e.unloadTimer = null;
    }
    this.lifecycleOff?.();
    if (this.channel) {
      this.channel.onmessage = null;
      this.channel.close();
    }
  }

  // --- internals ---

  private createEntry(name: string, keep: boolean, planRoot: string | null): Entry {
    const doc = new Y.Doc({ gc: true });
    const e: Entry = {
      name,
      doc,
      refs: 0,
      ready: Promise.resolve(),
      loaded: false,
      buffer: [],
      queue: [],
      writing: null,
      inflight: null,
      failures: 0,
      flushTimer: null,
      unloadTimer: null,
      keep,
      detach: null,
      whole: false,
      waiters: [],
      early: false,
      relayLater: [],
    };
    e.ready = this.load(e, planRoot);
    return e;
  }

  private async load(e: Entry, planRoot: string | null): Promise<void> {
    await this.replayed;
    const planned = planRoot !== null && this.store.loadDocPlan ? await this.store.loadDocPlan(e.name, planRoot) : undefined;
    // The pieces after the first ones are asked for at once, and come while the first ones are applied.
    const rest = planned?.rest;
    const more = rest && this.store.loadDocRest ? { pieces: rest.pieces, parts: this.store.loadDocRest(e.name, rest.id).catch(() => null) } : null;
    const parts = planned !== undefined ? (planned?.parts ?? null) : this.store.loadDocParts ? await this.store.loadDocParts(e.name) : undefined;
    if (parts === undefined) {
      const merged = await this.store.loadDoc(e.name);
      if (merged) Y.applyUpdate(e.doc, merged, STORAGE);
    } else if (parts && parts.length) {
      let applied = false;
      try {
        await this.applyParts(e, parts, planned?.hazards ? { hazards: planned.hazards, groupChildren: planned.groupChildren } : null, more);
        applied = true;
      } catch {
        applied = false;
      }
      if (!applied) {
        const merged = await this.store.loadDoc(e.name);
        if (merged) Y.applyUpdate(e.doc, merged, STORAGE);
      }
    }
    for (const u of e.buffer.splice(0)) Y.applyUpdate(e.doc, u, REMOTE_TAB);
    e.loaded = true;
    if (this.entries.get(e.name) !== e) return; // dropped while loading
    this.listen(e, true);
    for (const update of e.relayLater.splice(0)) this.post({ t: "update", name: e.name, update });
    this.post({ t: "sync", name: e.name, sv: Y.encodeStateVector(e.doc) });
    for (const l of this.openListeners) this.callSafely(l, e.name, e.doc);
    const gates: Promise<void>[] = [];
    for (const gate of this.openGates) {
      try {
        const g = gate(e.name, e.doc);
        if (g) gates.push(g.catch(() => {}));
      } catch (err) {
        console.error("DocManager open gate failed", err);
      }
    }
    if (gates.length) await Promise.all(gates);
  }

  /**
   * Stores (and relays) the document's changes from now on. While its stored
   * pieces still come in (`whole` false), the update listener is on only
   * around the transactions that are not the load's own: the document then
   * never encodes a piece's update again just to have it ignored.
   */
  private listen(e: Entry, whole: boolean): void {
    if (e.detach && (!whole || e.whole)) return;
    e.detach?.();
    const doc = e.doc;
    const onUpdate = (update: Uint8Array, origin: unknown) => this.onDocUpdate(e, update, origin);
    e.whole = whole;
    if (whole) {
      doc.on("update", onUpdate);
      e.detach = () => doc.off("update", onUpdate);
      return;
    }
    let on = false;
    const before = (tr: Y.Transaction) => {
      if (on || tr.origin === STORAGE) return;
      on = true;
      doc.on("update", onUpdate);
    };
    // After every transaction begun meanwhile has emitted its update.
    const after = () => {
      if (!on) return;
      on = false;
      doc.off("update", onUpdate);
    };
    doc.on("beforeTransaction", before);
    doc.on("afterAllTransactions", after);
    e.detach = () => {
      doc.off("beforeTransaction", before);
      doc.off("afterAllTransactions", after);
      after();
    };
  }

  /**
   * Applies stored parts in order, one transaction each, giving the event
   * loop a turn whenever a slice of them took `LOAD_SLICE_MS`: a long page's
   * pieces load without one long task. Only an early open (`openEarly`) sees
   * the document before its load ends, once its view can use what is in.
   */
  private async applyParts(
    e: Entry,
    first: readonly Uint8Array[],
    plan: { hazards: Float64Array; groupChildren: number } | null,
    more: { pieces: number; parts: Promise<Uint8Array[] | null> } | null = null,
  ): Promise<void> {
    const doc = e.doc;
    if (first.length === 1 && !more) {
      Y.applyUpdate(doc, first[0], STORAGE);
      return;
    }
    const parts = [...first];
    // Pieces still to come from the store (`more`): the applying waits for them when it gets there.
    let coming = more;
    let awaitMore = false;
    const takeMore = async () => {
      const got = await coming!.parts;
      const expected = coming!.pieces;
      coming = null;
      awaitMore = false;
      if (got && got.length === expected) parts.push(...got);
      else {
        // The snapshot is no longer stored as it was: the document's whole state completes what is in.
        const merged = await this.store.loadDoc(e.name);
        if (merged) parts.push(merged);
      }
      if (finishing) {
        while (next < parts.length) one();
        progress();
      }
    };
    // Asked to apply everything while pieces were still to come: they are applied at once when they come.
    let finishing = false;
    const hazards = plan && e.waiters.length > 0 ? new PieceHazards(plan.hazards) : null;
    let next = 0;
    let ended = false;
    let handedOut = false;
    const listeners = new Set<() => void>();
    // Holds on the pieces to come (see `DocLoading.hold`), and the load waiting for their end.
    let holds = 0;
    let resume: (() => void) | null = null;
    /** A hold made as the document is handed out, until the view that took it holds the pieces itself. */
    let handover: (() => void) | null = null;
    const addHold = () => {
      holds++;
      let held = true;
      const release = () => {
        if (!held) return;
        held = false;
        clearTimeout(timer);
        if (--holds === 0 && resume) {
          const go = resume;
          resume = null;
          go();
        }
      };
      const timer = setTimeout(release, HOLD_MS);
      return release;
    };
    const progress = () => {
      for (const l of [...listeners]) {
        try {
          l();
        } catch (err) {
          console.error("Document load listener failed", err);
        }
      }
    };
    let busyMs = 0;
    const one = () => {
      const started = performance.now();
      Y.applyUpdate(doc, parts[next++], STORAGE);
      if (hazards) hazards.applied = next;
      busyMs += performance.now() - started;
    };
    const loading: DocLoading | null = hazards && {
      get whole() {
        return ended || (next >= parts.length && !coming);
      },
      groupChildren: plan!.groupChildren,
      get busyMs() {
        return busyMs;
      },
      get unsettled() {
        return hazards.unsettled;
      },
      blocked: (item) => hazards.blocked(item),
      insertsAfter: (item) => hazards.insertsAfter(item),
      onProgress(listener) {
        listeners.add(listener);
        return () => listeners.delete(listener);
      },
      finish() {
        while (next < parts.length) one();
        if (coming) finishing = true;
        progress();
      },
      hold() {
        const release = addHold();
        const taken = handover;
        handover = null;
        taken?.();
        return release;
      },
    };
    const handOut = () => {
      if (!loading || hazards!.unsettled || e.waiters.length === 0 || this.entries.get(e.name) !== e) return;
      for (const w of e.waiters.slice()) {
        if (!w.usable(doc, loading)) continue;
        e.waiters.splice(e.waiters.indexOf(w), 1);
        // Changes made from now on are stored; the relay waits for the whole load.
        e.early = true;
        this.listen(e, false);
        handedOut = true;
        // No piece comes between the hand-out and the view's own hold (its set-up starts a render later).
        handover ??= addHold();
        w.take();
      }
    };
    function* steps() {
      for (;;) {
        if (next >= parts.length) {
          if (!coming) return;
          awaitMore = true;
          yield;
          continue;
        }
        one();
        handOut();
        progress();
        yield;
      }
    }
    if (loading) setDocLoading(doc, loading);
    try {
      // Right after a view took the document, its first frame comes before
      // more pieces, and none come while the view holds them. Each slice is a
      // task of its own, never one with the view's steps that wait for a turn.
      const pause = async () => {
        if (awaitMore) await takeMore();
        await (handedOut ? ((handedOut = false), pauseForFrame()) : turnAlone());
        while (holds > 0) await new Promise<void>((go) => (resume = go));
      };
      await runInSlices(steps(), { sliceMs: this.loadSliceMs, pause, pauseNow: () => handedOut || awaitMore });
    } finally {
      ended = true;
      if (hazards) hazards.applied = Infinity;
      if (loading) {
        setDocLoading(doc, null);
        progress();
      }
    }
  }

  private onDocUpdate(e: Entry, update: Uint8Array, origin: unknown): void {
    if (origin === STORAGE || origin === REMOTE_TAB) return;
    // A dropped document (deleted for good) is no longer saved.
    if (this.entries.get(e.name) !== e) return;
    if (e.loaded) this.post({ t: "update", name: e.name, update });
    else e.relayLater.push(update);
    e.queue.push(update);
    this.schedule(e);
    this.recomputeStatus();
    const fromElsewhere = origin === REMOTE_SYNC || origin === SEALED || this.isRemote(origin);
    if (!fromElsewhere) for (const l of this.localListeners) this.callSafely(l, e.name, update);
  }

  private schedule(e: Entry, delayMs?: number): void {
    if (e.flushTimer || e.writing) return;
    if (this.hidden && delayMs === undefined) {
      void this.write(e).catch(() => {});
      return;
    }
    e.flushTimer = setTimeout(() => {
      e.flushTimer = null;
      void this.write(e).catch(() => {});
    }, delayMs ?? this.flushIntervalMs);
  }

  private write(e: Entry): Promise<void> {
    if (e.flushTimer) {
      clearTimeout(e.flushTimer);
      e.flushTimer = null;
    }
    if (e.writing) return e.writing.then(() => (e.queue.length ? this.write(e) : undefined));
    if (e.queue.length === 0) return Promise.resolve();
    const batch = e.queue.splice(0);
    const merged = batch.length > 1 ? Y.mergeUpdates(batch) : batch[0];
    e.inflight = merged;
    const run = (async () => {
      try {
        await this.store.appendUpdates(e.name, [merged]);
        e.inflight = null;
        e.failures = 0;
        e.writing = null;
        this.recomputeStatus();
        if (e.queue.length && !this.destroyed) this.schedule(e);
      } catch (err) {
        const dropped = this.entries.get(e.name) !== e;
        e.inflight = null;
        if (!dropped) e.queue.unshift(merged);
        e.failures++;
        e.writing = null;
        this.recomputeStatus();
        if (!this.destroyed && !dropped) {
          const delay = Math.min(this.retryBaseMs * 2 ** (e.failures - 1), this.maxRetryDelayMs);
          this.schedule(e, delay);
        }
        throw err;
      }
    })();
    e.writing = run;
    this.recomputeStatus();
    return run;
  }

  /** Keeps every change not yet stored (queued or being written) in the journal. */
  private keepUnsaved(): void {
    if (!this.journal || this.destroyed) return;
    const changes = new Map<string, Uint8Array>();
    for (const e of this.entries.values()) {
      const parts = e.inflight ? [e.inflight, ...e.queue] : e.queue;
      if (parts.length) changes.set(e.name, parts.length > 1 ? Y.mergeUpdates(parts) : parts[0]);
    }
    this.journal.keep(changes);
  }

  /** Stores what the journal kept; it is cleared once all of it is stored, else kept for the next start. */
  private async replayJournal(): Promise<void> {
    const kept = this.journal?.read();
    if (!kept || kept.size === 0) return;
    try {
      for (const [name, update] of kept) {
        if (tryParseDocName(name)?.workspaceId !== this.workspaceId) continue;
        await this.store.appendUpdates(name, [update]);
      }
      this.journal!.clear();
    } catch (error) {
      console.error("Changes kept from the last session could not be stored yet", error);
    }
  }

  private writeAllNow(): void {
    for (const e of this.entries.values()) if (e.queue.length && !e.writing) void this.write(e).catch(() => {});
  }

  private recomputeStatus(): void {
    let status: SaveStatus = "saved";
    for (const e of this.entries.values()) {
      if (e.failures >= this.maxFailures) {
        status = "error";
        break;
      }
      if (e.queue.length || e.writing) status = "saving";
    }
    this.saveStatus.set(status);
  }

  private release(e: Entry): void {
    e.refs = Math.max(0, e.refs - 1);
    if (e.refs > 0 || e.keep || this.destroyed) return;
    this.armUnload(e);
  }

  private armUnload(e: Entry): void {
    if (e.unloadTimer) clearTimeout(e.unloadTimer);
    e.unloadTimer = setTimeout(() => {
      e.unloadTimer = null;
      if (e.refs > 0 || this.entries.get(e.name) !== e || this.destroyed) return;
      if (e.queue.length || e.writing) {
        this.armUnload(e);
        return;
      }
      this.entries.delete(e.name);
      if (e.loaded) for (const l of this.unloadListeners) this.callSafely(l, e.name, e.doc);
      e.detach?.();
      e.doc.destroy();
      this.recomputeStatus();
    }, this.unloadDelayMs);
  }

  private post(message: RelayMessage): void {
    if (!this.channel || this.destroyed) return;
    const sid = this.store.storeId;
    try {
      this.channel.postMessage(sid ? { ...message, s: sid } : message);
    } catch {
      // A closed channel drops relay messages; the store still has them.
    }
  }

  private onRelay(msg: RelayMessage): void {
    if (!msg || typeof msg !== "object" || typeof msg.name !== "string") return;
    const sid = this.store.storeId;
    if (sid && msg.s && msg.s !== sid) return;
    const e = this.entries.get(msg.name);
    if (!e) return;
    if (msg.t === "update" && msg.update instanceof Uint8Array) {
      if (e.loaded) Y.applyUpdate(e.doc, msg.update, REMOTE_TAB);
      else e.buffer.push(msg.update);
    } else if (msg.t === "sync" && msg.sv instanceof Uint8Array && e.loaded) {
      const missing = Y.encodeStateAsUpdate(e.doc, msg.sv);
      if (missing.length > 2) this.post({ t: "update", name: e.name, update: missing });
    }
  }

  private callSafely(listener: (name: string, doc: Y.Doc) => void, name: string, doc: Y.Doc): void;
  private callSafely(listener: (name: string, update: Uint8Array) => void, name: string, update: Uint8Array): void;
  private callSafely(listener: (name: string, x: never) => void, name: string, x: unknown): void {
    try {
      listener(name, x as never);
    } catch (err) {
      console.error("DocManager listener failed", err);
    }
  }
}

