// Which documents of a workspace are sealed, and the bridges of the loaded
// ones: a page or database whose index node is encrypted syncs only through
// its sealed document; its plain document stays on this device.
import type * as Y from "yjs";
import { getNode } from "@/content/index-doc";
import { plainDocName, sealedDocName, tryParseDocName } from "@/content/names";
import { SEALED_META_PREFIX, SealedBridge, type BridgeState, type SealedBridgeStore } from "@/e2ee/sealed-bridge";
import type { SealKeyRing } from "@/e2ee/sealed-keys";
import { registerLockHooks } from "@/e2ee/lock-hooks";
import { exposeSealingToAutomation } from "@/e2ee/automation-seam";
import { blobUrls } from "@/store/blob-view";
import type { DocHandle, DocManager } from "@/sync/doc-manager";

export interface SealedDocsOptions {
  docs: Pick<DocManager, "open" | "openIndex" | "onOpen" | "onUnload" | "loadedDocs"> & Partial<Pick<DocManager, "gateOpen">>;
  store: SealedBridgeStore;
  workspaceId: string;
  keys: SealKeyRing | null;
  writable: boolean;
  whenSynced(name: string, timeoutMs: number): Promise<boolean>;
  batchMs?: number;
}

export type SealedModeListener = (name: string, sealed: boolean, doc: Y.Doc) => void;

interface Live {
  inner: Y.Doc;
  outer: DocHandle | null;
  bridge: SealedBridge | null;
  ready: Promise<void>;
  /** Settles once the bridge applied the entries stored on this device (or could not start). */
  applied: Promise<void>;
  closed: boolean;
}

/** How long opening an encrypted page waits for its stored entries before showing what it has. */
export const FIRST_APPLY_WAIT_MS = 5000;

/** How many of the encrypted documents open when the account locked are read again once it unlocks. */
export const REOPEN_AFTER_UNLOCK = 3;

const live = new Set<SealedDocs>();

/** Seals what every live workspace collected (before sign-out, lock and closing). */
export async function flushAllSealedDocs(): Promise<void> {
  await Promise.all([...live].map((s) => s.flush().catch(() => {})));
}

// Locking seals what is collected first and forgets decrypted file views last.
registerLockHooks({ flushSealed: flushAllSealedDocs, dropSealedFileViews: () => blobUrls.dropSealed() });

const isContent = (name: string) => {
  const kind = tryParseDocName(name)?.kind;
  return kind === "page" || kind === "db";
};

exposeSealingToAutomation();

export class SealedDocs {
  /** Resolves once the index document is loaded and modes can be told. */
  readonly indexReady: Promise<void>;

  private readonly o: SealedDocsOptions;
  private index: DocHandle | null = null;
  private readonly forced = new Map<string, boolean>();
  private readonly modes = new Map<string, { sealed: boolean; doc: Y.Doc }>();
  private readonly bridges = new Map<string, Live>();
  private readonly listeners = new Set<SealedModeListener>();
  private readonly offs: (() => void)[] = [];
  private locked = false;
  private destroyed = false;
  /** Encrypted documents that were open when the account locked, the most recent last. */
  private reopen: string[] = [];
  private reopening = false;
  /** Bridge states read while a document to rebuild loads. */
  private readonly readAhead = new Map<string, Promise<BridgeState | null | undefined>>();

  constructor(options: SealedDocsOptions) {
    this.o = options;
    live.add(this);
    this.indexReady = options.docs.openIndex().then(
      (handle) => {
        if (this.destroyed) return handle.release();
        this.index = handle;
        const onIndex = () => this.recompute();
        handle.doc.on("update", onIndex);
        this.offs.push(() => handle.doc.off("update", onIndex));
        this.recompute();
      },
      (err) => console.error("Sealed docs could not read the index", err),
    );
    this.offs.push(options.docs.onOpen((name, doc) => this.onOpen(name, doc)));
    // An encrypted page opens with its stored entries applied, so the editor
    // draws the page once instead of an empty one that then fills.
    const gate = options.docs.gateOpen?.((name) => this.firstApply(name));
    if (gate) this.offs.push(gate);
    this.offs.push(options.docs.onUnload((name) => this.onUnload(name)));
    if (options.keys) {
      this.offs.push(
        options.keys.subscribe((event) => {
          if (event === "locked") this.onLocked();
          else this.onUpdated();
        }),
      );
    }
  }

  get indexLoaded(): boolean {
    return this.index !== null;
  }

  isSealed(name: string): boolean {
    if (!isContent(name)) return false;
    const forced = this.forced.get(name);
    if (forced !== undefined) return forced;
    if (!this.index) return false;
    const parsed = tryParseDocName(name);
    const node = parsed && "id" in parsed ? getNode(this.index.doc, parsed.id) : null;
    return node?.encrypted === true;
  }

  /** The server refused the plain document as sealed. */
  markSealed(name: string): void {
    this.forced.set(name, true);
    this.recompute();
  }

  /** Forces a document plain (while decrypting), or with false drops the forced mode. */
  setPlain(name: string, plain: boolean): void {
    if (plain) this.forced.set(name, false);
    else this.forced.delete(name);
    this.recompute();
  }

  private firstApply(name: string): Promise<void> | undefined {
    const entry = this.bridges.get(name);
    if (!entry) return undefined;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const late = new Promise<void>((resolve) => (timer = setTimeout(resolve, FIRST_APPLY_WAIT_MS)));
    return Promise.race([entry.applied, late]).finally(() => clearTimeout(timer));
  }

  bridgeFor(name: string): SealedBridge | null {
    return this.bridges.get(name)?.bridge ?? null;
  }

  /** Resolves once the document's bridge caught up (at once when it has none). */
  async whenReady(name: string): Promise<void> {
    await this.bridges.get(name)?.ready;
  }

  onModeChange(listener: SealedModeListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** After the background pass synced a sealed document: apply its new entries when a key exists. */
  async backgroundPass(outerName: string): Promise<void> {
    const plain = plainDocName(outerName);
    if (!this.isSealed(plain) || !this.o.keys || this.locked) return;
    if (!(await this.o.keys.current().catch(() => null))) return;
    const handle = await this.o.docs.open(plain);
    try {
      await this.whenReady(plain);
    } finally {
      handle.release();
    }
  }

  async flush(): Promise<void> {
    await Promise.all([...this.bridges.values()].map((l) => l.bridge?.flush()));
  }

  destroy(): void {
    if (this.destroyed) return;
    this.destroyed = true;
    live.delete(this);
    for (const off of this.offs.splice(0)) off();
    for (const name of [...this.bridges.keys()]) this.closeBridge(name, true);
    this.index?.release();
    this.index = null;
  }

  // --- internals ---

  private onOpen(name: string, doc: Y.Doc): void {
    if (!isContent(name) || this.destroyed) return;
    const sealed = this.isSealed(name);
    this.modes.set(name, { sealed, doc });
    if (sealed) this.openBridge(name, doc);
  }

  private onUnload(name: string): void {
    this.modes.delete(name);
    this.closeBridge(name, true);
  }

  private recompute(): void {
    if (this.destroyed) return;
    for (const [name, mode] of this.modes) {
      const sealed = this.isSealed(name);
      if (sealed === mode.sealed) continue;
      mode.sealed = sealed;
      if (sealed) {
        this.emit(name, true, mode.doc);
        this.openBridge(name, mode.doc);
      } else {
        this.closeBridge(name, true);
        this.emit(name, false, mode.doc);
      }
    }
  }

  private emit(name: string, sealed: boolean, doc: Y.Doc): void {
    for (const l of [...this.listeners]) {
      try {
        l(name, sealed, doc);
      } catch (err) {
        console.error("Sealed mode listener failed", err);
      }
    }
  }

  private openBridge(name: string, inner: Y.Doc, forceCatchUp = false): void {
    if (!this.o.keys || this.locked || this.bridges.has(name) || this.destroyed) return;
    let applied!: () => void;
    const entry: Live = { inner, outer: null, bridge: null, ready: Promise.resolve(), applied: new Promise((r) => (applied = r)), closed: false };
    this.bridges.set(name, entry);
    const outerName = sealedDocName(name);
    // The bridge's stored state is read while the sealed document loads (or was while the plain one did).
    const storedState = this.readAhead.get(name) ?? this.o.store.getMeta<BridgeState>(SEALED_META_PREFIX + outerName);
    this.readAhead.delete(name);
    storedState.catch(() => {});
    entry.ready = (async () => {
      let handle: DocHandle;
      try {
        handle = await this.o.docs.open(outerName);
      } catch (err) {
        console.error("Sealed doc failed to open", err);
        if (this.bridges.get(name) === entry) this.bridges.delete(name);
        return;
      }
      if (entry.closed) return handle.release();
      entry.outer = handle;
      try {
        entry.bridge = new SealedBridge({
          inner,
          outer: handle.doc,
          outerName,
          keys: this.o.keys!,
          store: this.o.store,
          writable: this.o.writable,
          whenOuterSynced: (ms) => this.o.whenSynced(outerName, ms),
          forceCatchUp,
          storedState,
          ...(this.o.batchMs !== undefined ? { batchMs: this.o.batchMs } : {}),
        });
      } catch (err) {
        console.error("Sealed bridge failed", err);
        return;
      }
      void entry.bridge.storedApplied.then(applied);
      await entry.bridge.ready;
    })().finally(applied);
  }

  private closeBridge(name: string, flush: boolean): void {
    const entry = this.bridges.get(name);
    if (!entry) return;
    this.bridges.delete(name);
    entry.closed = true;
    const release = () => entry.outer?.release();
    if (!entry.bridge) return void entry.ready.then(() => entry.bridge?.destroy()).finally(release);
    if (flush) void entry.bridge.close().finally(release);
    else {
      entry.bridge.destroy();
      release();
    }
  }

  private onLocked(): void {
    this.locked = true;
    const open = [...this.modes].filter(([name, mode]) => mode.sealed && !this.reopen.includes(name)).map(([name]) => name);
    this.reopen = [...this.reopen, ...open].slice(-REOPEN_AFTER_UNLOCK);
    for (const [name, entry] of [...this.bridges]) {
      this.bridges.delete(name);
      entry.closed = true;
      entry.bridge?.destroy();
      entry.outer?.release();
    }
  }

  private onUpdated(): void {
    this.locked = false;
    for (const [name, mode] of this.modes) {
      if (!mode.sealed) continue;
      const entry = this.bridges.get(name);
      if (entry) void entry.ready.then(() => entry.bridge?.retry());
      else this.openBridge(name, mode.doc);
    }
    void this.reopenRecent();
  }

  /**
   * The lock removed the readable copies of the encrypted documents that were
   * open; once a key can read them again they are rebuilt from their entries
   * right away (the most recent first, one at a time), so opening one of them
   * next finds it ready instead of decrypting it then. The documents stay
   * loaded as long as any document nobody holds.
   */
  private async reopenRecent(): Promise<void> {
    if (this.reopening || this.reopen.length === 0 || !this.o.keys) return;
    this.reopening = true;
    try {
      // An unlock tells of the account before the workspace's keys are back: wait for the notice that brings them.
      if (!(await this.o.keys.current().catch(() => null))) return;
      while (this.reopen.length && !this.locked && !this.destroyed) {
        const name = this.reopen.pop()!;
        if (this.modes.has(name) || !this.isSealed(name)) continue;
        const state = this.o.store.getMeta<BridgeState>(SEALED_META_PREFIX + sealedDocName(name));
        state.catch(() => {});
        this.readAhead.set(name, state);
        const handle = await this.o.docs.open(name).catch(() => null);
        this.readAhead.delete(name);
        handle?.release();
      }
    } finally {
      this.reopening = false;
    }
  }
}
