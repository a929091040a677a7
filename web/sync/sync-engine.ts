// One workspace's synchronisation with its server: one socket, a provider per
// loaded document, the ticket, both reconnect layers, the frame guard,
// presence, stateless messages and one status for the interface.
import type * as Y from "yjs";
import { Awareness } from "y-protocols/awareness";
import { HocuspocusProvider, HocuspocusProviderWebsocket, WebSocketStatus } from "@hocuspocus/provider";
import { createObservable, type Observable } from "@/app/kit/observable";
import { WorkspaceRequestError } from "@/accounts/server";
import { sealedDocName, tryParseDocName } from "@/content/names";
import { SealedDocs } from "@/e2ee/sealed-docs";
import type { SealKeyRing } from "@/e2ee/sealed-keys";
import type { DocManager } from "@/sync/doc-manager";
import { DirtySet, type MetaStore } from "@/sync/dirty-set";
import { BackgroundPass, type PassProgress, type ServerDocPage } from "@/sync/background-pass";
import { AwarenessThrottle } from "@/sync/awareness-throttle";
import { frameDocName, MAX_FRAME_BYTES } from "@/sync/frame-guard";
import { PresenceList } from "@/sync/presence-list";
import { addSyncOrigin } from "@/sync/sync-origins";
import { computeStatus, retryDelay, type SyncStatus } from "@/sync/status";
import type { TicketCache } from "@/sync/ticket-cache";

export const HIDDEN_PAUSE_MS = 60000;
export const PAUSED_RETRY_MS = 60000;

export { isSyncOrigin as isProviderOrigin } from "@/sync/sync-origins";

export interface NetworkSource {
  isOnline(): boolean;
  onNetworkChange(callback: (online: boolean) => void): () => void;
}

export interface VisibilitySource {
  hidden(): boolean;
  onChange(callback: (hidden: boolean) => void): () => void;
}

export interface SyncEngineOptions {
  docs: DocManager;
  store: MetaStore & { listDocs(prefix: string): Promise<string[]> };
  workspaceId: string;
  socketUrl: string;
  tickets: Pick<TicketCache, "get" | "drop">;
  listServerDocs(since: string | null, cursor: string | null): Promise<ServerDocPage>;
  isOwner(): boolean;
  onOwnerChange?(listener: () => void): () => void;
  viewer: boolean;
  /** The signed-in user: a viewer may still write its own user document. */
  userId: string;
  onMembershipChanged(): void;
  onAccessDenied(): void;
  network: NetworkSource;
  visibility?: VisibilitySource;
  /** The workspace's keys; encrypted pages sync through their sealed documents with it. */
  keyRing?: SealKeyRing | null;
  /** For tests: the WebSocket class, the random source, the pass's options. */
  WebSocketPolyfill?: unknown;
  random?: () => number;
  passIntervalMs?: number;
}

interface ProviderEntry {
  provider: HocuspocusProvider;
  synced: boolean;
  unsynced: number;
  presence: PresenceList | null;
  stateless: Set<(payload: string) => void>;
}

function browserVisibility(): VisibilitySource | undefined {
  if (typeof document === "undefined") return undefined;
  return {
    hidden: () => document.visibilityState === "hidden",
    onChange(cb) {
      const on = () => cb(document.visibilityState === "hidden");
      document.addEventListener("visibilitychange", on);
      return () => document.removeEventListener("visibilitychange", on);
    },
  };
}

function isOtherUsersDoc(name: string, userId: string): boolean {
  const parts = tryParseDocName(name);
  return parts?.kind === "user" && parts.userId !== userId;
}

export class SyncEngine {
  readonly status: Observable<SyncStatus> = createObservable<SyncStatus>("connecting");
  readonly pending: Observable<number> = createObservable(0);
  readonly unsaveable: Observable<number> = createObservable(0);
  readonly progress: Observable<PassProgress | null> = createObservable<PassProgress | null>(null);
  readonly errors: Observable<string[]> = createObservable<string[]>([]);
  readonly dirty: DirtySet;
  readonly sealed: SealedDocs;

  private readonly o: SyncEngineOptions;
  private readonly socket: HocuspocusProviderWebsocket;
  private readonly providers = new Map<string, ProviderEntry>();
  private readonly everSynced = new Set<string>();
  private readonly refused = new Set<string>();
  private readonly providerListeners = new Set<() => void>();
  private readonly docMessageListeners = new Map<string, Set<(payload: string) => void>>();
  private readonly waiters = new Set<() => void>();
  private readonly pass: BackgroundPass;
  private readonly cleanups: (() => void)[] = [];
  private readonly random: () => number;
  private unauthorized = false;
  private tooOld = false;
  private paused: "suspended" | null = null;
  private online: boolean;
  private socketState: "connecting" | "connected" | "disconnected" = "disconnected";
  private failures = 0;
  private retryCount = 0;
  private lastRetryAt = 0;
  private retryTimer: ReturnType<typeof setTimeout> | null = null;
  /** A fresh connection asked for while the old socket was still closing. */
  private reconnectAfterClose = false;
  private hiddenTimer: ReturnType<typeof setTimeout> | null = null;
  private hiddenPaused = false;
  private destroyed = false;
  private awareness!: AwarenessThrottle;

  constructor(options: SyncEngineOptions) {
    this.o = options;
    this.random = options.random ?? Math.random;
    this.online = options.network.isOnline();
    this.dirty = new DirtySet(options.store, options.workspaceId);
    this.socket = new HocuspocusProviderWebsocket({
      url: resolveSocketUrl(options.socketUrl),
      autoConnect: false,
      delay: 1000,
      initialDelay: 0,
      minDelay: 1000,
      maxDelay: 30000,
      factor: 2,
      jitter: true,
      maxAttempts: 0,
      messageReconnectTimeout: 30000,
      ...(options.WebSocketPolyfill ? { WebSocketPolyfill: options.WebSocketPolyfill } : {}),
    });
    this.sealed = new SealedDocs({
      docs: options.docs,
      store: options.store,
      workspaceId: options.workspaceId,
      keys: options.keyRing ?? null,
      writable: !options.viewer,
      whenSynced: (name, ms) => this.whenSynced(name, ms),
    });
    this.cleanups.push(this.sealed.onModeChange((name, sealed, doc) => this.onSealedMode(name, sealed, doc)));
    this.guardFrames();
    this.socket.on("status", ({ status }: { status: WebSocketStatus }) => this.onSocketStatus(status));
    this.socket.on("close", ({ event }: { event: { code?: number } }) => {
      if (event?.code === 4001) this.o.onMembershipChanged();
    });

    this.pass = new BackgroundPass(
      {
        manager: options.docs,
        store: options.store,
        workspaceId: options.workspaceId,
        listServerDocs: options.listServerDocs,
        dirtyNames: () => this.dirty.names(),
        waitSynced: (name, ms) => this.whenSynced(name, ms),
        // Another user's user document (left from the workspace's time on this device only) is theirs, not ours to send.
        isSkipped: (name) => this.refused.has(name) || isOtherUsersDoc(name, options.userId),
        isSealed: (name) => this.sealed.isSealed(name),
        afterSynced: async (name) => {
          const kind = tryParseDocName(name)?.kind;
          if (kind === "epage" || kind === "edb") await this.sealed.backgroundPass(name);
        },
        isActive: () =>
          !this.destroyed && !this.hiddenPaused && this.o.isOwner() && this.socketState === "connected" && !this.paused,
        onProgress: (p) => {
          this.progress.set(p);
          this.recompute();
        },
      },
      options.passIntervalMs ? { intervalMs: options.passIntervalMs } : {},
    );

    this.cleanups.push(options.docs.onOpen((name, doc) => this.addProvider(name, doc)));
    this.cleanups.push(options.docs.onUnload((name) => this.removeProvider(name)));
    this.cleanups.push(
      options.docs.onLocalUpdate((name) => {
        if (this.refused.has(name) || this.sealed.isSealed(name)) return;
        if (options.viewer && !this.isOwnUserDoc(name)) return;
        this.dirty.mark(name);
      }),
    );
    this.cleanups.push(this.dirty.count.subscribe(() => this.recomputePending()));
    this.cleanups.push(options.network.onNetworkChange((online) => this.onNetwork(online)));
    if (options.onOwnerChange) this.cleanups.push(options.onOwnerChange(() => this.pass.poke()));
    const visibility = options.visibility ?? browserVisibility();
    if (visibility) {
      this.cleanups.push(visibility.onChange((hidden) => (hidden ? this.onHidden() : this.onVisible())));
      if (visibility.hidden()) this.onHidden();
    }
    if (this.online) void this.socket.connect().catch(() => {});
    void this.dirty.ready.then(() => {
      if (this.destroyed) return;
      this.recomputePending();
      void this.pass.start();
    });
    this.recompute();
  }

  presence(name: string): PresenceList | null {
    // An encrypted page shares presence on its sealed document.
    const entry = this.providers.get(this.sealed.isSealed(name) ? sealedDocName(name) : name);
    if (!entry) return null;
    const awareness = entry.provider.awareness;
    if (!awareness) return null;
    entry.presence ??= new PresenceList(awareness);
    return entry.presence;
  }

  onProvidersChange(listener: () => void): () => void {
    this.providerListeners.add(listener);
    return () => this.providerListeners.delete(listener);
  }

  onDocMessage(name: string, listener: (payload: string) => void): () => void {
    const set = this.docMessageListeners.get(name) ?? new Set();
    set.add(listener);
    this.docMessageListeners.set(name, set);
    return () => set.delete(listener);
  }

  sendDocMessage(name: string, payload: string): boolean {
    const entry = this.providers.get(name);
    if (!entry || !entry.synced || this.socketState !== "connected") return false;
    entry.provider.sendStateless(payload);
    return true;
  }

  whenSynced(name: string, timeoutMs = 30000): Promise<boolean> {
    if (this.everSynced.has(name)) return Promise.resolve(true);
    return this.waitFor(() => (this.everSynced.has(name) ? true : this.refused.has(name) ? false : null), timeoutMs);
  }

  /** Resolves true once the server holds every change of this document made so far. */
  whenSent(name: string, timeoutMs = 60000): Promise<boolean> {
    return this.waitFor(() => {
      if (this.refused.has(name)) return false;
      const e = this.providers.get(name);
      return e && e.synced && e.unsynced === 0 && !e.provider.hasUnsyncedChanges ? true : null;
    }, timeoutMs);
  }

  settle(timeoutMs: number): Promise<boolean> {
    return this.waitFor(() => (this.pending.get() === 0 ? true : null), timeoutMs);
  }

  retry(): void {
    if (this.destroyed) return;
    this.cancelRetryTimer();
    this.o.tickets.drop();
    this.retryCount = 0;
    this.lastRetryAt = Date.now();
    this.unauthorized = false;
    this.tooOld = false;
    this.paused = null;
    if (this.online) this.reconnect();
    else this.disconnect();
    this.recompute();
  }

  syncNow(): Promise<void> {
    return this.pass.runNow();
  }

  destroy(): void {
    if (this.destroyed) return;
    this.destroyed = true;
    this.pass.stop();
    this.cancelRetryTimer();
    if (this.hiddenTimer) clearTimeout(this.hiddenTimer);
    for (const c of this.cleanups.splice(0)) c();
    this.sealed.destroy();
    for (const name of [...this.providers.keys()]) this.removeProvider(name);
    this.providerListeners.clear();
    this.docMessageListeners.clear();
    this.awareness.destroy();
    this.socket.destroy();
    for (const w of [...this.waiters]) w();
  }

  // --- providers ---

  private isOwnUserDoc(name: string): boolean {
    const parsed = tryParseDocName(name);
    return parsed?.kind === "user" && parsed.userId === this.o.userId;
  }

  private addProvider(name: string, doc: Y.Doc): void {
    if (this.destroyed || this.refused.has(name) || this.providers.has(name)) return;
    const kind = tryParseDocName(name)?.kind;
    if ((kind === "page" || kind === "db") && !this.sealed.indexLoaded) {
      // Whether it is sealed is known once the index is: until then it stays off the wire.
      void this.sealed.indexReady.then(() => {
        if (this.o.docs.loadedDocs().includes(name)) this.addProvider(name, doc);
      });
      return;
    }
    if (this.sealed.isSealed(name)) return;
    const awareness = new Awareness(doc);
    awareness.setLocalState(null);
    const entry: ProviderEntry = { provider: null as unknown as HocuspocusProvider, synced: false, unsynced: 0, presence: null, stateless: new Set() };
    entry.provider = new HocuspocusProvider({
      websocketProvider: this.socket,
      name,
      document: doc,
      awareness,
      token: () => this.ticket(),
      onSynced: ({ state }) => {
        if (!state) return;
        entry.synced = true;
        this.everSynced.add(name);
        this.retryCount = 0;
        this.wake();
        this.recompute();
      },
      onUnsyncedChanges: ({ number }) => {
        if (this.o.viewer && !this.isOwnUserDoc(name)) return;
        entry.unsynced = number;
        if (number === 0) {
          this.dirty.clear(name);
          this.wake();
        }
        this.recompute();
      },
      onAuthenticationFailed: ({ reason }) => this.onAuthFailed(name, reason),
      onClose: ({ event }) => {
        if ((event as { reason?: string } | undefined)?.reason === "SEALED") return this.onAuthFailed(name, "SEALED");
        // The server closed this document alone: it is no longer synced; a fresh provider subscribes again.
        if (this.socketState !== "connected" || this.providers.get(name) !== entry) return;
        entry.synced = false;
        setTimeout(() => {
          if (this.destroyed || this.providers.get(name) !== entry || this.socketState !== "connected") return;
          this.removeProvider(name);
          this.addProvider(name, doc);
        }, 0);
      },
      onStateless: ({ payload }) => {
        for (const l of this.docMessageListeners.get(name) ?? []) l(payload);
      },
    });
    addSyncOrigin(entry.provider);
    this.providers.set(name, entry);
    entry.provider.attach();
    this.emitProviders();
    this.recompute();
  }

  private removeProvider(name: string): void {
    const entry = this.providers.get(name);
    if (!entry) return;
    this.providers.delete(name);
    try {
      entry.presence?.destroy();
      entry.provider.awareness?.setLocalState(null);
      entry.provider.destroy();
    } catch (err) {
      console.error("Sync provider failed to close", err);
    }
    this.emitProviders();
    this.recompute();
  }

  private refuse(name: string): void {
    if (this.refused.has(name)) return;
    this.refused.add(name);
    this.errors.set([...this.errors.get(), name]);
    this.removeProvider(name);
    this.wake();
  }

  private onAuthFailed(name: string, reason: string): void {
    if (this.destroyed) return;
    if (reason === "SEALED") {
      // Encrypted elsewhere: from now on it syncs through its sealed document.
      this.dirty.clear(name);
      this.removeProvider(name);
      if (tryParseDocName(name)?.kind === "page" || tryParseDocName(name)?.kind === "db") this.sealed.markSealed(name);
      return;
    }
    if (reason === "permission-denied") {
      this.refuse(name);
      this.o.onAccessDenied();
      return;
    }
    if (reason === "suspended") {
      this.paused = "suspended";
      this.cancelRetryTimer();
      this.disconnect();
      this.recompute();
      return;
    }
    this.startRetryTimer();
  }

  private async ticket(): Promise<string> {
    try {
      const t = await this.o.tickets.get();
      this.unauthorized = false;
      return t;
    } catch (err) {
      const status = err instanceof WorkspaceRequestError ? err.status : 0;
      if (status === 401 || status === 403) {
        this.unauthorized = true;
        this.cancelRetryTimer();
      } else if (status === 426) {
        this.tooOld = true;
        this.cancelRetryTimer();
      }
      this.recompute();
      throw err;
    }
  }

  private onSealedMode(name: string, sealed: boolean, doc: Y.Doc): void {
    if (sealed) {
      this.removeProvider(name);
      this.dirty.clear(name);
    } else this.addProvider(name, doc);
  }

  // --- socket, network, visibility ---

  /** Frames over the limit are never sent: their document stops syncing and keeps its changes. */
  private guardFrames(): void {
    const send = this.socket.send.bind(this.socket);
    this.awareness = new AwarenessThrottle((frame) => send(frame));
    this.socket.send = (message: unknown) => {
      const bytes = message instanceof Uint8Array ? message : null;
      if (!bytes) return send(message);
      if (bytes.byteLength > MAX_FRAME_BYTES) {
        const name = frameDocName(bytes);
        if (name && !this.refused.has(name)) this.refuse(name);
        this.recompute();
        return;
      }
      this.awareness.push(bytes);
    };
  }

  /** Closes the socket and opens a new one. The socket still counts as connected until its close
   *  arrives, and connecting before then does nothing, so the new attempt waits for the close. */
  private reconnect(): void {
    const closing = this.socket.status === WebSocketStatus.Connected && this.socket.webSocket !== null;
    this.socket.disconnect();
    if (closing) this.reconnectAfterClose = true;
    else void this.socket.connect().catch(() => {});
  }

  private disconnect(): void {
    this.reconnectAfterClose = false;
    this.socket.disconnect();
  }

  private onSocketStatus(status: WebSocketStatus): void {
    if (status === WebSocketStatus.Connected) {
      this.socketState = "connected";
      this.failures = 0;
    } else if (status === WebSocketStatus.Disconnected) {
      if (this.socketState !== "disconnected") this.failures++;
      this.socketState = "disconnected";
      for (const e of this.providers.values()) e.synced = false;
      if (this.reconnectAfterClose) {
        this.reconnectAfterClose = false;
        if (this.online && !this.destroyed && !this.paused && !this.unauthorized && !this.tooOld) void this.socket.connect().catch(() => {});
      }
    } else this.socketState = "connecting";
    this.recompute();
    this.pass.poke();
  }

  private onNetwork(online: boolean): void {
    this.online = online;
    if (this.destroyed) return;
    if (!online) {
      this.cancelRetryTimer();
      this.disconnect();
      this.recompute();
      return;
    }
    this.comeBack();
  }

  /** Coming online or becoming visible. */
  private comeBack(): void {
    if (!this.online || this.destroyed) return;
    if (this.unauthorized || this.tooOld) this.retry();
    else if (!this.paused) {
      if (this.socketState !== "connected") {
        this.cancelRetryTimer();
        void this.socket.connect().catch(() => {});
      }
    } else if (Date.now() - this.lastRetryAt >= PAUSED_RETRY_MS) this.retry();
    this.recompute();
  }

  private onHidden(): void {
    if (this.hiddenTimer) return;
    this.hiddenTimer = setTimeout(() => {
      this.hiddenPaused = true;
    }, HIDDEN_PAUSE_MS);
  }

  private onVisible(): void {
    if (this.hiddenTimer) clearTimeout(this.hiddenTimer);
    this.hiddenTimer = null;
    this.hiddenPaused = false;
    this.comeBack();
    this.pass.poke();
  }

  private startRetryTimer(): void {
    if (this.retryTimer || this.unauthorized || this.tooOld || this.paused || this.destroyed) return;
    const wait = retryDelay(this.retryCount, this.random());
    this.retryCount++;
    this.retryTimer = setTimeout(() => {
      this.retryTimer = null;
      if (!this.online || this.destroyed || this.unauthorized || this.tooOld || this.paused) return;
      this.reconnect();
    }, wait);
  }

  private cancelRetryTimer(): void {
    if (this.retryTimer) clearTimeout(this.retryTimer);
    this.retryTimer = null;
  }

  // --- status ---

  private recomputePending(): void {
    const names = this.dirty.names().filter((n) => !this.refused.has(n));
    const mine = this.o.viewer ? names.filter((n) => this.isOwnUserDoc(n)) : names;
    this.pending.set(mine.length);
    this.unsaveable.set(this.o.viewer ? names.length - mine.length : 0);
    this.wake();
    this.recompute();
  }

  private recompute(): void {
    if (this.destroyed) return;
    let busy = this.progress.get() !== null;
    for (const [name, e] of this.providers) {
      if (!e.synced) busy = true;
      if (e.unsynced > 0 && (!this.o.viewer || this.isOwnUserDoc(name))) busy = true;
    }
    this.status.set(
      computeStatus({
        unauthorized: this.unauthorized,
        tooOld: this.tooOld,
        paused: this.paused,
        online: this.online,
        socket: this.socketState,
        failures: this.failures,
        errors: this.errors.get().length,
        busy,
      }),
    );
  }

  private emitProviders(): void {
    for (const l of [...this.providerListeners]) l();
  }

  private wake(): void {
    for (const w of [...this.waiters]) w();
  }

  private waitFor(check: () => boolean | null, timeoutMs: number): Promise<boolean> {
    return new Promise((resolve) => {
      const done = (value: boolean) => {
        clearTimeout(timer);
        this.waiters.delete(poll);
        resolve(value);
      };
      const poll = () => {
        if (this.destroyed) return done(false);
        const r = check();
        if (r !== null) done(r);
      };
      const timer = setTimeout(() => done(false), timeoutMs);
      this.waiters.add(poll);
      poll();
    });
  }
}

/** A bare path is resolved against the page's location, with wss under https. */
export function resolveSocketUrl(address: string): string {
  if (/^wss?:\/\//.test(address)) return address;
  if (typeof location === "undefined" || !location.host) throw new Error(`Cannot resolve ${address} without a page location`);
  return `${location.protocol === "https:" ? "wss" : "ws"}://${location.host}${address}`;
}
