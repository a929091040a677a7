// The page side of the blob collector: one run scans, asks the server which
// unused files it holds and sweeps; the schedule runs it in the tab that owns
// the store, at most once a day unless the user frees space.

import { blobExistsOnServer } from "@/store/blob-server";
import { LAST_RUN_KEY } from "@/store/blob-gc-keys";
import type { ScanResult, SweepResult } from "@/store/blob-gc";

export const FIRST_RUN_DELAY_MS = 60000;
export const RUN_EVERY_MS = 3600000;
export const MIN_RUN_GAP_MS = 86400000;
export const SERVER_CHECKS = 4;

export interface GcStore {
  blobGcScan(): Promise<unknown>;
  blobGcSweep(request: unknown): Promise<unknown>;
  getMeta<T = unknown>(key: string): Promise<T | null | undefined>;
}

export interface GcRegistry {
  listWorkspaces(): Promise<readonly { id: string; server?: true }[]>;
}

export type GcRunResult = SweepResult | Exclude<ScanResult, { status: "ok" }> | { status: string };

export interface BlobGcDriverOptions {
  store: GcStore;
  registry: GcRegistry;
  /** Whether the server holds the file for the workspace. */
  exists?: (workspaceId: string, hash: string) => Promise<boolean>;
  now?: () => number;
}

async function eachInParallel<T>(items: readonly T[], workers: number, work: (item: T) => Promise<void>): Promise<void> {
  let next = 0;
  const worker = async () => {
    while (next < items.length) await work(items[next++]);
  };
  await Promise.all(Array.from({ length: Math.min(workers, items.length) }, worker));
}

export function createBlobGcDriver(options: BlobGcDriverOptions) {
  const exists = options.exists ?? blobExistsOnServer;
  const now = options.now ?? Date.now;
  let running: Promise<GcRunResult> | null = null;

  async function runOnce(freeNow: boolean): Promise<GcRunResult> {
    const scan = (await options.store.blobGcScan()) as ScanResult;
    if (scan?.status !== "ok") return scan;
    const servers = (await options.registry.listWorkspaces()).filter((w) => w.server === true).map((w) => w.id);
    const confirmed: string[] = [];
    if (servers.length > 0) {
      await eachInParallel(scan.toCheck, SERVER_CHECKS, async (candidate) => {
        const known = candidate.ws.filter((id) => servers.includes(id));
        const ask = candidate.ws.length === 0 ? servers : known;
        for (const id of ask) {
          const held = await exists(id, candidate.hash).catch(() => false);
          if (held) {
            confirmed.push(candidate.hash);
            return;
          }
        }
      });
    }
    return (await options.store.blobGcSweep({ confirmed, freeNow })) as GcRunResult;
  }

  const track = (run: Promise<GcRunResult>) => {
    running = run;
    void run.then(
      () => void (running === run && (running = null)),
      () => void (running === run && (running = null)),
    );
    return run;
  };

  const driver = {
    /** One run; a run asked for while one runs joins it, unless it frees space now. */
    run(freeNow = false): Promise<GcRunResult> {
      const current = running;
      if (current && !freeNow) return current;
      if (current) return track(current.catch(() => undefined).then(() => runOnce(true)));
      return track(runOnce(freeNow));
    },

    /** Runs a minute from now and then hourly when the last run is a day old; returns the stop. */
    start(): () => void {
      const tick = async () => {
        try {
          const last = await options.store.getMeta<number>(LAST_RUN_KEY);
          if (typeof last === "number" && now() - last < MIN_RUN_GAP_MS) return;
          await driver.run(false);
        } catch {
          // The next hour tries again.
        }
      };
      let interval: ReturnType<typeof setInterval> | undefined;
      const first = setTimeout(() => {
        void tick();
        interval = setInterval(() => void tick(), RUN_EVERY_MS);
      }, FIRST_RUN_DELAY_MS);
      return () => {
        clearTimeout(first);
        if (interval !== undefined) clearInterval(interval);
      };
    },
  };
  return driver;
}

export type BlobGcDriver = ReturnType<typeof createBlobGcDriver>;

interface Watchable<T> {
  get(): T;
  subscribe(listener: (value: T) => void): () => void;
}

/**
 * Keeps the schedule running exactly while this tab owns the store and the
 * store is ready; returns the stop for the whole watch.
 */
export function watchBlobGc(driver: BlobGcDriver, role: Watchable<string>, phase: Watchable<string>): () => void {
  let stop: (() => void) | null = null;
  const update = () => {
    const wanted = role.get() === "owner" && phase.get() === "ready";
    if (wanted && !stop) stop = driver.start();
    else if (!wanted && stop) {
      stop();
      stop = null;
    }
  };
  const offRole = role.subscribe(update);
  const offPhase = phase.subscribe(update);
  update();
  return () => {
    offRole();
    offPhase();
    stop?.();
    stop = null;
  };
}

/** Starts the collector for an opened store: scheduled while this tab owns it and it is ready. */
export function startBlobCollector(value: {
  store: unknown;
  registry: GcRegistry;
  role: Watchable<string>;
  phase: Watchable<string>;
}): { driver: BlobGcDriver; stop: () => void } {
  const driver = createBlobGcDriver({ store: value.store as GcStore, registry: value.registry });
  return { driver, stop: watchBlobGc(driver, value.role, value.phase) };
}
