// Work that waits for a quiet moment. This engine has no idle callbacks, so
// the timer is the path the program really takes; engines that have them
// run the work when idle, at most `timeoutMs` later.

type IdleGlobal = {
  requestIdleCallback?: (cb: () => void, options?: { timeout: number }) => number;
  cancelIdleCallback?: (handle: number) => void;
};

/** Runs `run` once the engine is idle (at most `timeoutMs`), or after `fallbackMs` without idle callbacks; answers the cancel. */
export function whenIdle(run: () => void, { timeoutMs, fallbackMs }: { timeoutMs: number; fallbackMs: number }): () => void {
  const g = globalThis as typeof globalThis & IdleGlobal;
  if (typeof g.requestIdleCallback === "function" && typeof g.cancelIdleCallback === "function") {
    const handle = g.requestIdleCallback(run, { timeout: timeoutMs });
    return () => g.cancelIdleCallback!(handle);
  }
  const timer = setTimeout(run, fallbackMs);
  return () => clearTimeout(timer);
}
