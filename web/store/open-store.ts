// Opening the store from the page: probe a database worker, then join the
// leader election and hand out the store object. `openStore` does both and
// waits until the store is usable.

import type { InitRecord, StorageConnection } from "@/store/protocol";
import { createStoreApi, type Store } from "@/store/store-api";
import { errorText } from "@/store/sql-error";
import {
  TabStore,
  type ChannelLike,
  type LockManagerLike,
  type Role,
  type StartupPhase,
  type StoreEnvironment,
} from "@/store/tab-store";
import type { WorkerLike } from "@/store/worker-client";

export const PROBE_TIMEOUT_MS = 10000;
export const OPEN_FAILED = "The app's storage can't be opened: ";

export interface OpenedStore {
  store: Store;
  mode: "persistent";
  storeId: string;
  role(): Role;
  onRoleChange(listener: (role: Role) => void): () => void;
  paused(): boolean;
  onPausedChange(listener: (paused: boolean) => void): () => void;
  startup(): StartupPhase;
  onStartupChange(listener: (phase: StartupPhase) => void): () => void;
  onLinksChanged(listener: (change: { workspaceId: string; seq: number }) => void): () => void;
  /** Every write has reached the database when its call completed; resolves true. */
  flushMirror(timeoutMs?: number): Promise<boolean>;
  close(): void;
}

export interface ProbedStore {
  storeId: string;
  open(options?: { storeId?: string }): OpenedStore;
  /** Ends the probed worker when the store is not opened after all. */
  discard(): void;
}

/** Starts the database worker from the application's own worker script. */
export function createDatabaseWorker(): WorkerLike {
  return new Worker(new URL("./db-worker.ts", import.meta.url), { type: "module", name: "norvane-db" });
}

/** The browser's services, or undefined when locks or channels are missing. */
export function browserEnvironment(): StoreEnvironment | undefined {
  const locks = (globalThis.navigator as { locks?: LockManagerLike } | undefined)?.locks;
  if (!locks || typeof globalThis.BroadcastChannel !== "function") return undefined;
  return {
    locks,
    openChannel: (name) => new BroadcastChannel(name) as ChannelLike,
    createWorker: createDatabaseWorker,
  };
}

/** Starts a database worker and asks it to reach the native store. */
export async function probeStore(connection: StorageConnection, env: StoreEnvironment | undefined = browserEnvironment()): Promise<ProbedStore> {
  if (!env) throw new Error(`${OPEN_FAILED}Web Locks or BroadcastChannel is not available`);
  const init: InitRecord = { mirror: connection };
  let worker: WorkerLike;
  try {
    worker = env.createWorker();
  } catch (error) {
    throw new Error(OPEN_FAILED + errorText(error));
  }
  const answer = await firstReply(worker, init);
  if (!answer.ok) {
    worker.terminate();
    throw new Error(OPEN_FAILED + answer.reason);
  }
  const storeId = answer.storeId;
  let probed: WorkerLike | null = worker;
  let opened = false;
  return {
    storeId,
    open(options = {}) {
      if (opened) throw new Error("this probed store was already opened");
      opened = true;
      const first = probed;
      probed = null;
      return openProbed(env, init, options.storeId ?? storeId, first);
    },
    discard() {
      probed?.terminate();
      probed = null;
    },
  };
}

type ProbeAnswer = { ok: true; storeId: string } | { ok: false; reason: string };

function firstReply(worker: WorkerLike, init: InitRecord): Promise<ProbeAnswer> {
  return new Promise((resolve) => {
    let settled = false;
    const finish = (answer: ProbeAnswer) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      worker.removeEventListener("message", onMessage);
      worker.removeEventListener("error", onError);
      resolve(answer);
    };
    const onMessage = (event: MessageEvent) => {
      const data = event.data as { id?: number; result?: ProbeAnswer; error?: string };
      if (!data || data.id !== 1) return;
      if (data.result && typeof data.result === "object") finish(data.result);
      else finish({ ok: false, reason: data.error ?? "probe failed" });
    };
    const onError = (event: Event) => {
      event.preventDefault?.();
      finish({ ok: false, reason: "probe worker failed to start" });
    };
    const timer = setTimeout(() => finish({ ok: false, reason: "probe timed out" }), PROBE_TIMEOUT_MS);
    worker.addEventListener("message", onMessage);
    worker.addEventListener("error", onError);
    try {
      worker.postMessage({ id: 1, op: "probe", args: [init] });
    } catch (error) {
      finish({ ok: false, reason: errorText(error) });
    }
  });
}

function openProbed(env: StoreEnvironment, init: InitRecord, storeId: string, first: WorkerLike | null): OpenedStore {
  const tab = new TabStore(env, init, storeId, first);
  const ctx: OpenedStore = {
    store: createStoreApi((op, args) => tab.call(op, args)),
    mode: "persistent",
    storeId,
    role: () => tab.role(),
    onRoleChange: (l) => tab.onRoleChange(l),
    paused: () => tab.paused(),
    onPausedChange: (l) => tab.onPausedChange(l),
    startup: () => tab.startup(),
    onStartupChange: (l) => tab.onStartupChange(l),
    onLinksChanged: (l) => tab.onLinksChanged(l),
    flushMirror: async () => true,
    close: () => tab.close(),
  };
  tab.start();
  exposeForAutomation(ctx);
  return ctx;
}

/**
 * Under WebDriver automation (end-to-end tests and benchmarks of the real
 * program) the opened store is reachable as `window.__norvaneTest.store`.
 * Automation controls the page anyway; ordinary runs expose nothing.
 */
function exposeForAutomation(ctx: OpenedStore): void {
  const scope = globalThis as { navigator?: { webdriver?: boolean }; __norvaneTest?: Record<string, unknown> };
  if (scope.navigator?.webdriver !== true) return;
  scope.__norvaneTest = { ...scope.__norvaneTest, store: ctx.store, storeContext: ctx };
}

/** Resolves once the store is ready; rejects with the failure's error. */
export function whenReady(ctx: OpenedStore): Promise<OpenedStore> {
  return new Promise((resolve, reject) => {
    const check = (phase: StartupPhase) => {
      if (phase.phase === "ready") {
        stop();
        resolve(ctx);
      } else if (phase.phase === "failed") {
        stop();
        reject(new Error(phase.error));
      }
    };
    const stop = ctx.onStartupChange(check);
    check(ctx.startup());
  });
}

/**
 * Probes, opens and waits for the store: the one call boot code makes with
 * the storage connection from the platform layer.
 */
export async function openStore(
  connection: StorageConnection,
  env: StoreEnvironment | undefined = browserEnvironment(),
): Promise<OpenedStore> {
  const probed = await probeStore(connection, env);
  return whenReady(probed.open());
}
