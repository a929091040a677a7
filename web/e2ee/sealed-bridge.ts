// The bridge between an encrypted page's plain document (kept on this device
// only) and its sealed document (what syncs): local changes become encrypted
// delta entries, other devices' entries are decrypted and applied, and a
// snapshot now and then replaces the entries already applied.
import * as Y from "yjs";
import { REMOTE_TAB, SEALED, STORAGE } from "@/content/origins";
import { plainDocName, tryParseDocName } from "@/content/names";
import { fromBase64, toBase64 } from "@/e2ee/bytes";
import { openEntry, readEntryHeader, sealEntry, type SealedDocKind } from "@/e2ee/entry";
import type { SealKeyRing } from "@/e2ee/sealed-keys";
import { whenIdle } from "@/platform/idle";

/** The bridge's own writes to the sealed document. */
export const SEALED_BRIDGE = "sealed-bridge";
export const SEALED_META_PREFIX = "e2ee_sealed:";
export const COMPACT_MAX_ENTRIES = 100;
export const COMPACT_MAX_BYTES = 262144;
export const OUTER_SYNC_MS = 30000;

export interface SealedBridgeStore {
  getMeta<T = unknown>(key: string): Promise<T | null | undefined>;
  setMeta(key: string, value: unknown): Promise<unknown>;
}

export interface SealedBridgeOptions {
  inner: Y.Doc;
  outer: Y.Doc;
  outerName: string;
  keys: SealKeyRing;
  store: SealedBridgeStore;
  writable: boolean;
  batchMs?: number;
  /** Resolves once the sealed document synced with the server (false on time-out). */
  whenOuterSynced?: (timeoutMs: number) => Promise<boolean>;
  /** Seal the whole plain document at the start even when nothing seems new. */
  forceCatchUp?: boolean;
  /** The stored bridge state, when the caller began reading it already. */
  storedState?: Promise<BridgeState | null | undefined>;
}

export interface BridgeState {
  sv: string;
  applied: string;
}

export interface SettleResult {
  waiting: number;
  unreadable: number;
}

type Clocks = Map<number, number>;

const BLOB_MENTION = /blob:[0-9a-f]{64}/;
const BLOB_REFS = /(e?)blob:([0-9a-f]{64})/g;

const decodeClocks = (b64: string | undefined): Clocks => {
  if (!b64) return new Map();
  try {
    return Y.decodeStateVector(fromBase64(b64));
  } catch {
    return new Map();
  }
};
const encodeClocks = (clocks: Clocks): string => toBase64(Y.encodeStateVector(clocks));

function raise(into: Clocks, from: Clocks): void {
  for (const [client, clock] of from) if ((into.get(client) ?? 0) < clock) into.set(client, clock);
}

function beyond(state: Clocks, known: Clocks): boolean {
  for (const [client, clock] of state) if (clock > (known.get(client) ?? 0)) return true;
  return false;
}

/** The hashes of the files the text of an update mentions, plain ("blob:") and sealed ("eblob:"). */
export function blobMentions(update: Uint8Array): { plain: Set<string>; sealed: Set<string> } {
  const text = new TextDecoder("latin1").decode(update);
  const plain = new Set<string>();
  const sealed = new Set<string>();
  for (const m of text.matchAll(BLOB_REFS)) (m[1] ? sealed : plain).add(m[2]);
  return { plain, sealed };
}

/** Every file hash an update mentions, of either kind. */
export function mentionedBlobs(update: Uint8Array): Set<string> {
  const { plain, sealed } = blobMentions(update);
  return new Set([...plain, ...sealed]);
}

interface Listed {
  id: string;
  client: number;
  clock: number;
  bytes: Uint8Array;
}

/** The state vector of a document: cheap, unlike reading one from an update. */
const stateOf = (doc: Y.Doc): Clocks => Y.decodeStateVector(Y.encodeStateVector(doc));

/** Raises `into` to every clock that grew from `before` to `after`. */
function raiseGrown(into: Clocks, before: Clocks, after: Clocks): void {
  for (const [client, clock] of after) if (clock > (before.get(client) ?? 0) && (into.get(client) ?? 0) < clock) into.set(client, clock);
}

/** The entries of a sealed document in list order, with their Yjs item ids. */
export function listEntries(entries: Y.Array<Uint8Array>): Listed[] {
  const out: Listed[] = [];
  let item = (entries as unknown as { _start: Y.Item | null })._start;
  while (item) {
    if (!item.deleted && item.countable) {
      const values = item.content.getContent() as unknown[];
      values.forEach((v, i) => {
        if (v instanceof Uint8Array) {
          const clock = item!.id.clock + i;
          out.push({ id: `${item!.id.client}:${clock}`, client: item!.id.client, clock, bytes: v });
        }
      });
    }
    item = item.right;
  }
  return out;
}

export class SealedBridge {
  readonly ready: Promise<void>;
  /** Settles after the first apply pass over the entries stored on this device. */
  readonly storedApplied: Promise<void>;
  private markApplied: () => void = () => {};

  private readonly o: SealedBridgeOptions;
  private readonly metaKey: string;
  private readonly docKind: SealedDocKind;
  private readonly docId: string;
  private readonly entries: Y.Array<Uint8Array>;
  private sv: Clocks = new Map();
  private applied: Clocks = new Map();
  private readonly handled = new Set<string>();
  private readonly waiting = new Set<string>();
  private readonly unreadable = new Set<string>();
  private collected: Uint8Array[] = [];
  private batchTimer: ReturnType<typeof setTimeout> | null = null;
  private cancelRefs: (() => void) | null = null;
  private chain: Promise<unknown> = Promise.resolve();
  private applying: Promise<void> | null = null;
  private applyAgain = false;
  private catchUpPending = false;
  private compacting = false;
  private started = false;
  private destroyed = false;
  private readonly offs: (() => void)[] = [];

  constructor(options: SealedBridgeOptions) {
    const parsed = tryParseDocName(options.outerName);
    if (!parsed || (parsed.kind !== "epage" && parsed.kind !== "edb")) {
      throw new Error(`Not a sealed doc name: ${options.outerName}`);
    }
    plainDocName(options.outerName);
    this.o = options;
    this.docKind = parsed.kind;
    this.docId = parsed.id;
    this.metaKey = SEALED_META_PREFIX + options.outerName;
    this.entries = options.outer.getArray<Uint8Array>("entries");

    const onInner = (update: Uint8Array, origin: unknown) => {
      if (this.destroyed || !this.o.writable) return;
      if (origin === SEALED || origin === REMOTE_TAB || origin === STORAGE) return;
      this.collected.push(update);
      if (!this.batchTimer) this.batchTimer = setTimeout(() => this.sealCollectedSoon(), options.batchMs ?? 300);
    };
    options.inner.on("update", onInner);
    this.offs.push(() => options.inner.off("update", onInner));

    const onOuter = (_event: unknown, tx: Y.Transaction) => {
      if (this.destroyed || tx.origin === SEALED_BRIDGE) return;
      if (this.started) this.requestApply();
    };
    this.entries.observe(onOuter);
    this.offs.push(() => this.entries.unobserve(onOuter));

    this.storedApplied = new Promise<void>((resolve) => (this.markApplied = resolve));
    this.ready = this.start().finally(() => this.markApplied());
  }

  /** Seals what was collected now and waits for every step under way. */
  async flush(): Promise<void> {
    if (this.destroyed) return;
    this.clearBatchTimer();
    if (this.cancelRefs) {
      this.cancelRefs();
      this.cancelRefs = null;
      this.refreshRefs();
    }
    await this.step(() => this.sealCollected());
    await this.compactSoon();
  }

  /** After keys changed: read what waited, seal what was collected, do a remembered catch-up. */
  retry(): Promise<void> {
    if (this.destroyed) return Promise.resolve();
    this.unreadable.clear();
    const work = this.applyPass().then(() =>
      this.step(async () => {
        await this.sealCollected();
        if (this.catchUpPending) await this.catchUp(false);
      }),
    );
    return work.then(() => this.compactSoon());
  }

  /** Applies everything readable now and says what could not be. */
  async settle(): Promise<SettleResult> {
    await this.ready;
    await this.applyPass();
    await this.chain.catch(() => {});
    return { waiting: this.waiting.size, unreadable: this.unreadable.size };
  }

  /** Rewrites "refs" to the given file hashes when it differs. */
  setBlobRefs(hashes: Iterable<string>): void {
    if (this.destroyed) return;
    const want = new Set([...hashes].map((h) => `blob:${h}`));
    const refs = this.o.outer.getMap<number>("refs");
    const have = new Set(refs.keys());
    if (want.size === have.size && [...want].every((k) => have.has(k))) return;
    this.o.outer.transact(() => {
      for (const k of have) if (!want.has(k)) refs.delete(k);
      for (const k of want) if (!have.has(k)) refs.set(k, 1);
    }, SEALED_BRIDGE);
  }

  async close(): Promise<void> {
    await this.flush().catch((err) => console.error("Sealed bridge failed", err));
    this.destroy();
  }

  destroy(): void {
    if (this.destroyed) return;
    this.destroyed = true;
    this.clearBatchTimer();
    this.cancelRefs?.();
    this.cancelRefs = null;
    for (const off of this.offs.splice(0)) off();
  }

  /** The bridge state as stored (for tests and the lock's check). */
  state(): BridgeState {
    return { sv: encodeClocks(this.sv), applied: encodeClocks(this.applied) };
  }

  // --- start ---

  private async start(): Promise<void> {
    try {
      const stored = await (this.o.storedState ?? this.o.store.getMeta<BridgeState>(this.metaKey));
      this.sv = decodeClocks(stored?.sv);
      this.applied = this.o.inner.store.clients.size === 0 ? new Map() : decodeClocks(stored?.applied);
      this.started = true;
      await this.applyPass();
      this.markApplied();
      if (this.o.whenOuterSynced) {
        await this.o.whenOuterSynced(OUTER_SYNC_MS).catch(() => false);
        await this.applyPass();
      }
      // Edits sealed now may have removed files the document used: the file list is read again then.
      if (await this.step(() => this.catchUp(this.o.forceCatchUp ?? false))) this.refreshRefsSoon();
      await this.compactSoon();
    } catch (err) {
      console.error("Sealed bridge failed", err);
    }
  }

  // --- serialising ---

  private step<T>(fn: () => Promise<T>): Promise<T | undefined> {
    const run = this.chain.then(async () => {
      if (this.destroyed) return undefined;
      try {
        return await fn();
      } catch (err) {
        console.error("Sealed bridge failed", err);
        return undefined;
      }
    });
    this.chain = run;
    return run;
  }

  private requestApply(): void {
    void this.applyPass().then(() => this.compactSoon());
  }

  /** One apply pass at a time; a request while one runs runs once more after it. */
  private applyPass(): Promise<void> {
    if (this.applying) {
      this.applyAgain = true;
      return this.applying;
    }
    const run = (async () => {
      do {
        this.applyAgain = false;
        await this.step(() => this.applyOnce());
      } while (this.applyAgain && !this.destroyed);
    })();
    this.applying = run.finally(() => {
      this.applying = null;
    });
    return this.applying;
  }

  private async applyOnce(): Promise<void> {
    const taken = Y.decodeStateVector(Y.encodeStateVector(this.o.outer));
    const todo = listEntries(this.entries).filter(
      (e) => !this.handled.has(e.id) && !this.unreadable.has(e.id) && e.clock < (taken.get(e.client) ?? 0) && e.clock >= (this.applied.get(e.client) ?? 0),
    );
    this.waiting.clear();
    for (const e of todo) {
      if (this.destroyed) return;
      let epoch: number;
      try {
        epoch = readEntryHeader(e.bytes).epoch;
      } catch {
        this.unreadable.add(e.id);
        continue;
      }
      const key = await this.o.keys.forEpoch(epoch).catch(() => null);
      if (!key) {
        this.waiting.add(e.id);
        continue;
      }
      let plaintext: Uint8Array;
      try {
        plaintext = (await openEntry({ key, record: e.bytes, docKind: this.docKind, docId: this.docId })).plaintext;
      } catch {
        this.unreadable.add(e.id);
        continue;
      }
      if (this.destroyed) return;
      // What the entry added is read from the document's state, not by parsing the update again.
      const before = stateOf(this.o.inner);
      Y.applyUpdate(this.o.inner, plaintext, SEALED);
      raiseGrown(this.sv, before, stateOf(this.o.inner));
      this.handled.add(e.id);
    }
    // What the device had is in the plain document now: an open waiting on it may go on (the state is saved below).
    if (this.started) this.markApplied();
    // Entries not read (waiting for a key, or unreadable with the keys at hand) hold `applied` back,
    // so a later start or a later key still reads them.
    const applied = new Map(taken);
    for (const e of listEntries(this.entries)) {
      if (!this.waiting.has(e.id) && !this.unreadable.has(e.id)) continue;
      if ((applied.get(e.client) ?? 0) > e.clock) applied.set(e.client, e.clock);
    }
    this.applied = applied;
    if (todo.length) this.refreshRefsSoon();
    await this.saveState();
  }

  // --- sealing ---

  private sealCollectedSoon(): void {
    this.batchTimer = null;
    void this.step(() => this.sealCollected()).then(() => this.compactSoon());
  }

  private clearBatchTimer(): void {
    if (this.batchTimer) clearTimeout(this.batchTimer);
    this.batchTimer = null;
  }

  private async sealCollected(): Promise<void> {
    if (!this.collected.length || !this.o.writable) return;
    const batch = this.collected.splice(0);
    const merged = batch.length > 1 ? Y.mergeUpdates(batch) : batch[0];
    try {
      const sealed = await this.sealDelta(merged);
      if (!sealed) this.collected.unshift(merged);
    } catch (err) {
      this.collected.unshift(merged);
      throw err;
    }
  }

  /** Seals one update as a delta under the current key; false when there is no key. */
  private async sealDelta(update: Uint8Array): Promise<boolean> {
    const current = await this.o.keys.current().catch(() => null);
    if (!current || this.destroyed) return false;
    const record = await sealEntry({ key: current.key, epoch: current.epoch, kind: "delta", plaintext: update, docKind: this.docKind, docId: this.docId });
    if (this.destroyed) return false;
    this.append(record);
    raise(this.sv, Y.decodeStateVector(Y.encodeStateVectorFromUpdate(update)));
    await this.saveState();
    if (BLOB_MENTION.test(new TextDecoder("latin1").decode(update))) this.refreshRefs();
    return true;
  }

  private append(record: Uint8Array): void {
    this.o.outer.transact(() => this.pushEntry(record), SEALED_BRIDGE);
  }

  /** Pushes one entry inside a transaction and remembers it as handled. */
  private pushEntry(record: Uint8Array): void {
    const outer = this.o.outer;
    const header = outer.getMap<number>("header");
    if (header.get("v") !== 1) header.set("v", 1);
    // The entry's id is the next clock after the header's own write, when there was one.
    this.handled.add(`${outer.clientID}:${Y.getState(outer.store, outer.clientID)}`);
    this.entries.push([record]);
  }

  /** Seals what the plain document holds beyond `sv` (or everything, when forced); true when it sealed something. */
  private async catchUp(force: boolean): Promise<boolean> {
    if (!this.o.writable) return false;
    const state = Y.decodeStateVector(Y.encodeStateVector(this.o.inner));
    if (!force && !beyond(state, this.sv)) {
      this.catchUpPending = false;
      return false;
    }
    const missing = Y.encodeStateAsUpdate(this.o.inner, force ? undefined : Y.encodeStateVector(this.sv));
    const sealed = await this.sealDelta(missing);
    this.catchUpPending = !sealed;
    return sealed;
  }

  private refreshRefs(): void {
    if (!this.o.writable || this.destroyed) return;
    this.setBlobRefs(mentionedBlobs(Y.encodeStateAsUpdate(this.o.inner)));
  }

  /** Reads the whole document for its files at a quiet moment, off the way of an opening page. */
  private refreshRefsSoon(): void {
    if (!this.o.writable || this.destroyed || this.cancelRefs) return;
    this.cancelRefs = whenIdle(
      () => {
        this.cancelRefs = null;
        this.refreshRefs();
      },
      { timeoutMs: 5000, fallbackMs: 2000 },
    );
  }

  private async saveState(): Promise<void> {
    await this.o.store.setMeta(this.metaKey, this.state());
  }

  // --- compaction ---

  private compactSoon(): Promise<void> {
    if (!this.o.writable || this.compacting || this.applying || this.destroyed) return Promise.resolve();
    return this.step(() => this.compact()).then(() => {});
  }

  private async compact(): Promise<void> {
    if (this.waiting.size || this.compacting) return;
    const list = listEntries(this.entries);
    const kindOf = (e: Listed): string | null => {
      try {
        return readEntryHeader(e.bytes).kind;
      } catch {
        return null;
      }
    };
    const doomed = (e: Listed) =>
      !this.unreadable.has(e.id) && !this.waiting.has(e.id) && (this.handled.has(e.id) || e.clock < (this.applied.get(e.client) ?? 0));
    let last = list.length;
    let afterSnapshot = 0;
    while (--last >= 0 && kindOf(list[last]) !== "snapshot") afterSnapshot += list[last].bytes.byteLength;
    // Deltas already read that sit before the last snapshot (earlier versions left a document's
    // first delta beside the snapshot that replaced it) count as well.
    let covered = 0;
    for (let i = 0; i < last; i++) if (kindOf(list[i]) === "delta" && doomed(list[i])) covered += list[i].bytes.byteLength;
    if (list.length <= COMPACT_MAX_ENTRIES && afterSnapshot <= COMPACT_MAX_BYTES && covered <= COMPACT_MAX_BYTES) return;
    const current = await this.o.keys.current().catch(() => null);
    if (!current) return;
    this.compacting = true;
    try {
      const record = await sealEntry({
        key: current.key,
        epoch: current.epoch,
        kind: "snapshot",
        plaintext: Y.encodeStateAsUpdate(this.o.inner),
        docKind: this.docKind,
        docId: this.docId,
      });
      if (this.destroyed || this.waiting.size) return;
      this.o.outer.transact(() => {
        const now = listEntries(this.entries);
        // Runs of adjacent positions, from the end, so earlier positions stay valid.
        let i = now.length - 1;
        while (i >= 0) {
          if (!doomed(now[i])) {
            i--;
            continue;
          }
          let start = i;
          while (start > 0 && doomed(now[start - 1])) start--;
          this.entries.delete(start, i - start + 1);
          i = start - 1;
        }
        this.pushEntry(record);
      }, SEALED_BRIDGE);
    } finally {
      this.compacting = false;
    }
  }
}
