// A workspace's chat sync with the server while chat sync is enabled (one
// engine shared by the open chat panels, see shared-chat-sync.ts): the
// server list is fetched (on open, focus, network back, after deletions in
// the settings), pending deletions are sent again, the local list is
// reconciled, changed threads are uploaded 2 seconds after their last change
// with conflicts merged, and stubs are loaded when opened. Server calls run
// one after another.
import { createObservable, type Observable } from "@/app/kit/observable";
import { WorkspaceRequestError } from "@/accounts/server";
import { CHAT_CONFLICT, type ChatApi } from "@/ai/chat/chat-api";
import { mergeThreads, needsUpload, reconcile, uploadBody } from "@/ai/chat/chat-sync";
import { hasUnsentChanges, loadDeletes, writeDeletes, type ThreadMeta } from "@/ai/chat/thread-storage";
import type { ChatThread, ThreadStore } from "@/ai/chat/threads";

export const UPLOAD_DELAY_MS = 2000;

export interface EngineDeps {
  workspaceId: string;
  store: ThreadStore;
  meta: Pick<ThreadMeta, "getMeta" | "setMeta">;
  api: ChatApi;
  /** Whether the thread is being answered right now (in any chat panel the engine serves). */
  answering(id: string): boolean;
  now?(): number;
  delayMs?: number;
}

export interface EngineState {
  /** A 402 or 403: no more syncing until the panel opens again. */
  blocked: boolean;
  /** Thread id -> the `updatedAt` its last upload failed at. */
  failed: ReadonlyMap<string, number>;
  /** Stubs being loaded. */
  loading: ReadonlySet<string>;
  /** Stubs that could not be loaded. */
  offline: ReadonlySet<string>;
}

const statusOf = (e: unknown) => (e instanceof WorkspaceRequestError ? e.status : 0);
const codeOf = (e: unknown) => (e instanceof WorkspaceRequestError ? e.code : undefined);

export class ChatSyncEngine {
  readonly state: Observable<EngineState> = createObservable<EngineState>({ blocked: false, failed: new Map(), loading: new Set(), offline: new Set() });
  private queue: Promise<unknown> = Promise.resolve();
  private timers = new Map<string, { at: number; handle: ReturnType<typeof setTimeout> }>();
  private uploading = new Set<string>();
  private uploadedAt = new Map<string, number>();
  private stale = new Set<string>();
  private pending: string[] = [];
  private pendingLoaded: Promise<void>;
  private destroyed = false;
  private unsubscribe: () => void;

  constructor(private readonly deps: EngineDeps) {
    this.pendingLoaded = loadDeletes(deps.meta, deps.workspaceId).then((ids) => {
      this.pending = [...new Set([...ids, ...this.pending])];
    });
    this.unsubscribe = deps.store.threads.subscribe(() => this.schedule());
  }

  private now(): number {
    return this.deps.now?.() ?? Date.now();
  }

  private patch(next: Partial<EngineState>): void {
    this.state.set({ ...this.state.get(), ...next });
  }

  private run<T>(fn: () => Promise<T>): Promise<T> {
    const next = this.queue.then(fn);
    this.queue = next.catch(() => undefined);
    return next;
  }

  private setFailed(id: string, at: number | null): void {
    const failed = new Map(this.state.get().failed);
    if (at === null) failed.delete(id);
    else failed.set(id, at);
    this.patch({ failed });
  }

  private setIn(key: "loading" | "offline", id: string, on: boolean): void {
    const set = new Set(this.state.get()[key]);
    if (on) set.add(id);
    else set.delete(id);
    this.patch({ [key]: set });
  }

  /** Starts (or restarts, when the thread changed) the upload timer of every thread that needs one. */
  private schedule(): void {
    if (this.destroyed || this.state.get().blocked) return;
    const { failed } = this.state.get();
    for (const t of this.deps.store.threads.get()) {
      if (!needsUpload(t) || this.uploading.has(t.id) || failed.get(t.id) === t.updatedAt) continue;
      const timer = this.timers.get(t.id);
      if (timer?.at === t.updatedAt) continue;
      if (timer) clearTimeout(timer.handle);
      const handle = setTimeout(() => {
        this.timers.delete(t.id);
        void this.upload(t.id);
      }, this.deps.delayMs ?? UPLOAD_DELAY_MS);
      this.timers.set(t.id, { at: t.updatedAt, handle });
    }
  }

  /** Fetches the server list, sends pending deletions again and reconciles. */
  refresh(): Promise<void> {
    return this.run(async () => {
      if (this.destroyed || this.state.get().blocked) return;
      const started = this.now();
      let headers;
      try {
        headers = await this.deps.api.list();
      } catch (e) {
        this.blockOn(e);
        return;
      }
      await this.pendingLoaded;
      for (const id of [...this.pending]) {
        try {
          await this.deps.api.remove(id);
          this.confirmDeleted(id);
        } catch (e) {
          if (statusOf(e) === 404) this.confirmDeleted(id);
        }
      }
      await this.savePending();
      if (this.destroyed) return;
      const pendingDeletes = new Set(this.pending);
      this.deps.store.applySync((list) => {
        const out = reconcile(list, headers, {
          uploading: (id) => this.uploading.has(id),
          uploadedSince: (id) => (this.uploadedAt.get(id) ?? -Infinity) >= started,
          answering: (id) => this.deps.answering(id),
          pendingDeletes,
          stale: this.stale,
        });
        for (const id of out.stale) this.stale.add(id);
        return out.list;
      });
      this.schedule();
    });
  }

  private blockOn(e: unknown): void {
    const s = statusOf(e);
    if (s === 402 || s === 403) {
      this.patch({ blocked: true });
      for (const t of this.timers.values()) clearTimeout(t.handle);
      this.timers.clear();
    }
  }

  private confirmDeleted(id: string): void {
    this.pending = this.pending.filter((x) => x !== id);
  }

  private savePending(): Promise<void> {
    return writeDeletes(this.deps.meta, this.deps.workspaceId, this.pending).catch(() => undefined);
  }

  /** Uploads one thread now (unless it is being answered: then it waits for the answer to end). */
  upload(id: string): Promise<void> {
    return this.run(async () => {
      if (this.state.get().blocked) return;
      const t = this.deps.store.get(id);
      if (!t || !needsUpload(t)) return;
      if (this.deps.answering(id)) {
        // Its upload follows the answer: look again later.
        if (!this.destroyed) {
          const handle = setTimeout(() => {
            this.timers.delete(id);
            void this.upload(id);
          }, this.deps.delayMs ?? UPLOAD_DELAY_MS);
          this.timers.set(id, { at: -1, handle });
        }
        return;
      }
      this.uploading.add(id);
      try {
        await this.put(t, true);
      } finally {
        this.uploading.delete(id);
        this.schedule();
      }
    });
  }

  private markTooLarge(id: string): void {
    this.deps.store.applySync((list) => list.map((x) => (x.id === id ? { ...x, tooLargeToSync: true as const } : x)));
  }

  private async put(t: ChatThread, mayMerge: boolean): Promise<void> {
    const body = uploadBody(t);
    if (!body) return this.markTooLarge(t.id);
    try {
      await this.deps.api.save(t.id, body);
    } catch (e) {
      const s = statusOf(e);
      if (s === 409 && codeOf(e) === CHAT_CONFLICT && mayMerge) {
        let merged: ChatThread;
        try {
          merged = mergeThreads(t, await this.deps.api.get(t.id), this.now());
        } catch {
          this.setFailed(t.id, t.updatedAt);
          return;
        }
        const kept = this.replace(t.id, merged);
        if (kept) return this.put(kept, false);
        return;
      }
      if (s === 400 || s === 413) return this.markTooLarge(t.id);
      if (s === 402 || s === 403) return this.blockOn(e);
      this.setFailed(t.id, t.updatedAt);
      return;
    }
    this.uploadedAt.set(t.id, this.now());
    this.stale.delete(t.id);
    if (this.state.get().failed.has(t.id)) this.setFailed(t.id, null);
    const sent = body.updatedAt;
    this.deps.store.applySync((list) => list.map((x) => (x.id === t.id && !((x.syncedAt ?? -1) >= sent) ? { ...x, syncedAt: sent } : x)));
  }

  /** Puts a thread from the server (or a merge) in place of the local one; null when it is gone or being answered. */
  private replace(id: string, next: ChatThread): ChatThread | null {
    if (this.deps.answering(id) || !this.deps.store.get(id)) return null;
    this.deps.store.applySync((list) => list.map((x) => (x.id === id ? next : x)));
    return this.deps.store.get(id) ?? null;
  }

  /** Whether opening this thread loads it from the server. */
  wantsLoad(t: ChatThread): boolean {
    return !!t.stub || this.stale.has(t.id);
  }

  /** Loads a stub or a stale thread that was opened. */
  open(id: string): Promise<void> {
    const t = this.deps.store.get(id);
    if (!t || !this.wantsLoad(t) || this.deps.answering(id)) return Promise.resolve();
    if (t.stub) this.setIn("loading", id, true);
    this.setIn("offline", id, false);
    return this.run(async () => {
      try {
        const server = await this.deps.api.get(id);
        const local = this.deps.store.get(id);
        if (!local || this.deps.answering(id)) return;
        this.stale.delete(id);
        const next = !local.stub && hasUnsentChanges(local) ? mergeThreads(local, server, this.now()) : { ...server, syncedAt: server.updatedAt };
        this.replace(id, next);
      } catch (e) {
        if (statusOf(e) === 404 && this.deps.store.get(id)?.stub) this.deps.store.remove(id);
        else if (this.deps.store.get(id)?.stub) this.setIn("offline", id, true);
      } finally {
        this.setIn("loading", id, false);
      }
    });
  }

  /** A thread deleted on this device: its upload is cancelled and the server told (again later when that fails). */
  deleted(id: string): Promise<void> {
    const timer = this.timers.get(id);
    if (timer) clearTimeout(timer.handle);
    this.timers.delete(id);
    return this.run(async () => {
      await this.pendingLoaded;
      this.pending = [...this.pending.filter((x) => x !== id), id];
      await this.savePending();
      try {
        await this.deps.api.remove(id);
        this.confirmDeleted(id);
      } catch (e) {
        if (statusOf(e) === 404) this.confirmDeleted(id);
        else return;
      }
      await this.savePending();
    });
  }

  /** The panel closes: pending uploads are sent at once, then nothing more is scheduled. */
  close(): Promise<void> {
    const ids = [...this.timers.keys()];
    for (const t of this.timers.values()) clearTimeout(t.handle);
    this.timers.clear();
    this.destroyed = true;
    this.unsubscribe();
    for (const id of ids) void this.upload(id);
    return this.queue.then(() => undefined);
  }
}
