// Loading a stored file for display: where its bytes come from (this device,
// or the server for a workspace that syncs), the shared URL cache, and retries
// with back-off for files that are not on the device yet, made only while the
// view is on screen.

import { parseBlobRef } from "@/store/blob-ref";
import { sha256Hex } from "@/store/blob-hash";
import { downloadBlobFromServer } from "@/store/blob-server";
import { BlobUrlCache, SEALED_KEY_PREFIX } from "@/store/blob-urls";

export const RETRY_FIRST_MS = 15000;
export const RETRY_MAX_MS = 120000;
export const HASH_MISMATCH = "The downloaded image does not match its hash";
export const SEALED_LOCKED = "Encrypted files are locked on this device. Unlock them, then try again.";

export type BlobLoadState =
  | { status: "idle" }
  | { status: "loading" }
  | { status: "ready"; url: string }
  | { status: "missing" }
  | { status: "error"; error: string };

export interface BlobSource {
  load(hash: string): Promise<Blob | null>;
  /** Whether a missing or failed load is tried again later. */
  retries: boolean;
}

export interface FileReader {
  getBlob(hash: string): Promise<Blob | null>;
}

export interface FileStore extends FileReader {
  putBlob(file: Blob): Promise<{ hash: string }>;
}

/** Opens a sealed file into its plain file (typed by sniffing); fails while its keys are locked. */
export type SealedOpener = (sealed: Blob) => Promise<Blob>;

let workspaceOpener: SealedOpener | null = null;

/** The open workspace's opener of sealed files, used by views that bring none; returns its removal. */
export function setWorkspaceOpener(opener: SealedOpener): () => void {
  workspaceOpener = opener;
  return () => {
    if (workspaceOpener === opener) workspaceOpener = null;
  };
}

/** A workspace that does not sync: the device's copy or nothing. */
export function localBlobSource(store: FileReader): BlobSource {
  return { load: (hash) => store.getBlob(hash), retries: false };
}

/** A syncing workspace: the device's copy, else the server's, checked and kept on the device. */
export function syncedBlobSource(
  store: FileStore,
  workspaceId: string,
  download: (workspaceId: string, hash: string) => Promise<Blob | null> = downloadBlobFromServer,
): BlobSource {
  return {
    retries: true,
    async load(hash) {
      const local = await store.getBlob(hash);
      if (local) return local;
      const fetched = await download(workspaceId, hash);
      if (!fetched) return null;
      const bytes = new Uint8Array(await fetched.arrayBuffer());
      if ((await sha256Hex(bytes)) !== hash) throw new Error(HASH_MISMATCH);
      const file = new Blob([bytes], { type: fetched.type });
      await store.putBlob(file);
      return file;
    },
  };
}

export const retryDelay = (failures: number) => Math.min(RETRY_MAX_MS, RETRY_FIRST_MS * 2 ** failures);

/** Whether a view is on screen, and a way to hear when it comes on screen. */
export interface Visibility {
  visible(): boolean;
  onVisible(listener: () => void): () => void;
}

export const alwaysVisible: Visibility = { visible: () => true, onVisible: () => () => {} };

/** Watches an element with an intersection observer; without one it counts as visible. */
export function elementVisibility(element: Element): Visibility & { dispose(): void } {
  if (typeof IntersectionObserver === "undefined") return { ...alwaysVisible, dispose() {} };
  let shown = false;
  const listeners = new Set<() => void>();
  const observer = new IntersectionObserver((records) => {
    shown = records[records.length - 1]?.isIntersecting ?? shown;
    if (shown) for (const l of [...listeners]) l();
  });
  observer.observe(element);
  return {
    visible: () => shown,
    onVisible(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    dispose: () => observer.disconnect(),
  };
}

interface Waiting {
  hash: string;
  retryNow(): void;
  retryWhenVisible(): void;
}

const waiting = new Set<Waiting>();
let onlineWatched = false;

/** Tries one file again at once in every view waiting for it (asked by the user, or it arrived). */
export function retryBlob(hash: string): void {
  for (const w of [...waiting]) if (w.hash === hash) w.retryNow();
}

/** Tries every waiting load again: visible views now, others when they come on screen. */
export function retryWaitingLoads(): void {
  for (const w of [...waiting]) w.retryWhenVisible();
}

function watchOnline(): void {
  if (onlineWatched || typeof window === "undefined") return;
  onlineWatched = true;
  window.addEventListener("online", retryWaitingLoads);
}

/** The page's one cache, shared by all views. */
export const blobUrls = new BlobUrlCache();

export interface ViewLoadOptions {
  source: BlobSource;
  onState(state: BlobLoadState): void;
  opener?: SealedOpener;
  visibility?: Visibility;
  cache?: BlobUrlCache;
  timers?: { setTimeout(task: () => void, ms: number): unknown; clearTimeout(handle: unknown): void };
}

/** Loads the file a reference names for one view; `stop` when the view goes. */
export function loadBlobForView(ref: string | null | undefined, options: ViewLoadOptions): { stop(): void } {
  const parsed = parseBlobRef(ref);
  if (!parsed) {
    options.onState({ status: "idle" });
    return { stop() {} };
  }
  watchOnline();
  const cache = options.cache ?? blobUrls;
  const visibility = options.visibility ?? alwaysVisible;
  const timers = options.timers ?? {
    setTimeout: (task: () => void, ms: number) => setTimeout(task, ms),
    clearTimeout: (h: unknown) => clearTimeout(h as ReturnType<typeof setTimeout>),
  };
  const { hash, sealed } = parsed;
  const key = sealed ? SEALED_KEY_PREFIX + hash : hash;
  const load = async () => {
    const blob = await options.source.load(hash);
    if (!blob || !sealed) return blob;
    const opener = options.opener ?? workspaceOpener;
    if (!opener) throw new Error(SEALED_LOCKED);
    return opener(blob);
  };

  let stopped = false;
  let failures = 0;
  let held: { release(): void } | null = null;
  let timer: unknown = null;
  let offVisible: (() => void) | null = null;

  const clearWait = () => {
    if (timer !== null) timers.clearTimeout(timer);
    timer = null;
    offVisible?.();
    offVisible = null;
    waiting.delete(entry);
  };

  const attempt = () => {
    clearWait();
    if (stopped) return;
    held?.release();
    const acquired = cache.acquire(key, load);
    held = acquired;
    acquired.url.then(
      (url) => settle(acquired, url, null),
      (error: unknown) => settle(acquired, null, error),
    );
  };

  const whenVisible = () => {
    if (stopped) return;
    if (visibility.visible()) return attempt();
    offVisible ??= visibility.onVisible(attempt);
  };

  const entry: Waiting = {
    hash,
    retryNow() {
      failures = 0;
      attempt();
    },
    retryWhenVisible() {
      failures = 0;
      clearWait();
      waiting.add(entry);
      whenVisible();
    },
  };

  const settle = (acquired: { release(): void }, url: string | null, error: unknown) => {
    if (stopped || held !== acquired) return;
    if (url) return options.onState({ status: "ready", url });
    if (!options.source.retries) return options.onState({ status: "missing" });
    options.onState(error ? { status: "error", error: error instanceof Error ? error.message : String(error) } : { status: "missing" });
    acquired.release();
    held = null;
    const delay = retryDelay(failures++);
    waiting.add(entry);
    timer = timers.setTimeout(() => {
      timer = null;
      whenVisible();
    }, delay);
  };

  options.onState({ status: "loading" });
  attempt();
  return {
    stop() {
      stopped = true;
      clearWait();
      held?.release();
      held = null;
    },
  };
}
