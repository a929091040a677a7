// When the database worker last served the page. Background work (the search
// indexer's bulk passes) waits for a quiet moment between its slices, so the
// page's own requests never queue behind it while it is busy; under steady
// traffic a slice still runs now and then.

/** The worker counts as quiet this long after its last request. */
export const QUIET_MS = 30;
/** Background work waits at most this long between two slices. */
export const MAX_DEFER_MS = 500;

export interface WorkerActivity {
  /** A request came in or was answered. */
  touch(): void;
  /** Resolves once no request came for `quiet` ms (QUIET_MS), or after `maxDefer` ms (MAX_DEFER_MS). */
  whenQuiet(quiet?: number, maxDefer?: number): Promise<void>;
}

export function createWorkerActivity(now: () => number = () => performance.now(), quietMs = QUIET_MS, maxDeferMs = MAX_DEFER_MS): WorkerActivity {
  let last = Number.NEGATIVE_INFINITY;
  return {
    touch() {
      last = now();
    },
    whenQuiet(quiet = quietMs, maxDefer = maxDeferMs) {
      const began = now();
      return new Promise<void>((resolve) => {
        const check = () => {
          const at = now();
          const idle = at - last;
          if (idle >= quiet || at - began >= maxDefer) resolve();
          else setTimeout(check, Math.min(quiet - idle, maxDefer - (at - began)));
        };
        // Always one turn, as the plain yield it replaces.
        setTimeout(check, 0);
      });
    },
  };
}
