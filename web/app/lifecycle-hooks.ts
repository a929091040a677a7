// The page's pause and close hooks: when the window is minimized or the page
// hidden, the store is flushed; when the program closes, open documents get
// up to 1.5 s and the store the rest of 4.5 s, then the window may close.
import { getPlatform } from "@/platform/use-session";

// The document modules (and the document engine with them) load with the
// first screen that opens a document, not with the page: these hooks only
// reach them when they run, and a module not loaded yet holds nothing to flush.
export const flushDocManagers = () => import("@/sync/doc-manager").then((m) => m.flushAllDocManagers());
const flushSealedDocs = () => import("@/e2ee/sealed-docs").then((m) => m.flushAllSealedDocs());

export const DOCS_BUDGET_MS = 1500;
export const TOTAL_BUDGET_MS = 4500;

const within = (work: Promise<unknown>, ms: number) =>
  Promise.race([work.catch(() => {}), new Promise<void>((r) => setTimeout(r, Math.max(0, ms)))]);

/** Sealed-document bridges register their flush here. */
const sealedFlushers = new Set<() => Promise<unknown>>();
export function registerSealedFlusher(flush: () => Promise<unknown>): () => void {
  sealedFlushers.add(flush);
  return () => sealedFlushers.delete(flush);
}
// A failed flush is passed over: the others (and the documents and the store after them) still go ahead.
const flushSealed = () => Promise.all([flushSealedDocs().catch(() => {}), ...[...sealedFlushers].map((f) => f().catch(() => {}))]);

/**
 * Document writes that wait for a frame (a visit's record of the page just
 * opened) register here: a close makes them at once, before the documents
 * are flushed, so that they are not lost to a window closed in between.
 */
const pendingDocWrites = new Set<() => void>();
export function registerPendingDocWrite(write: () => void): () => void {
  pendingDocWrites.add(write);
  return () => pendingDocWrites.delete(write);
}
function runPendingDocWrites(): void {
  const writes = [...pendingDocWrites];
  pendingDocWrites.clear();
  for (const write of writes) {
    try {
      write();
    } catch {
      // One refused write keeps none of the others, nor the close, from going on.
    }
  }
}

/** Views that hold writes back (such as the graph's layout saver) register their flush here. */
const closeFlushers = new Set<() => Promise<unknown>>();
export function registerCloseFlusher(flush: () => Promise<unknown>): () => void {
  closeFlushers.add(flush);
  return () => closeFlushers.delete(flush);
}
const flushViews = () => Promise.all([...closeFlushers].map((f) => f().catch(() => {})));

export async function onPauseFlush(flushStore: () => Promise<unknown>): Promise<void> {
  await flushSealed();
  await flushStore().catch(() => {});
}

export async function onCloseFlush(flushStore: () => Promise<unknown>, now: () => number = Date.now): Promise<void> {
  const start = now();
  runPendingDocWrites();
  await within(
    (async () => {
      await flushSealed();
      await Promise.all([flushDocManagers(), flushViews()]);
    })(),
    DOCS_BUDGET_MS,
  );
  await within(flushStore(), TOTAL_BUDGET_MS - (now() - start));
}

let installed = false;
let storeFlush: () => Promise<unknown> = () => Promise.resolve();

/**
 * Reloads the page once open documents are written, as a close does: the last
 * edits may still sit in a save batch, and the page going away would drop them.
 * Not for after a restore, whose documents are replaced.
 */
export async function reloadAfterSaving(): Promise<void> {
  await onCloseFlush(storeFlush);
  location.reload();
}

/** Installs the hooks once per page load, after the store opened. */
export function installLifecycleHooks(flushStore: () => Promise<unknown>): void {
  if (installed) return;
  installed = true;
  storeFlush = flushStore;
  const platform = getPlatform();
  platform?.onPause?.(() => onPauseFlush(flushStore));
  platform?.onCloseRequested?.(() => onCloseFlush(flushStore));
  if (typeof document !== "undefined")
    document.addEventListener("visibilitychange", () => {
      if (document.visibilityState === "hidden") void onPauseFlush(flushStore);
    });
}
