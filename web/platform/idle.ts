// Work that waits for a quiet moment. This engine has no idle callbacks, so
// the timer is the path the program really takes; engines that have them
// run the work when idle, at most `timeoutMs` later.

type IdleGlobal = {
  requestIdleCallback?: (cb: () => void, options?: { timeout: number }) => number;
  cancelIdleCallback?: (handle: number) => void;
};

/** Runs `run` in the first turn after the next frame is drawn (a timer where there are no frames); answers the cancel. */
export function afterNextFrame(run: () => void): () => void {
  if (typeof requestAnimationFrame !== "function") {
    const timer = setTimeout(run, 16);
    return () => clearTimeout(timer);
  }
  let timer: ReturnType<typeof setTimeout> | undefined;
  const frame = requestAnimationFrame(() => (timer = setTimeout(run, 0)));
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}

/**
 * Runs `run` once the engine is idle (at most `timeoutMs`), or, without idle callbacks, after
 * `fallbackMs` — or, with "frame", in the turn after the next frame, so that at most one such piece of
 * work lands between two frames. Answers the cancel.
 */
export function whenIdle(run: () => void, { timeoutMs, fallbackMs }: { timeoutMs: number; fallbackMs: number | "frame" }): () => void {
  const g = globalThis as typeof globalThis & IdleGlobal;
  if (typeof g.requestIdleCallback === "function" && typeof g.cancelIdleCallback === "function") {
    const handle = g.requestIdleCallback(run, { timeout: timeoutMs });
    return () => g.cancelIdleCallback!(handle);
  }
  if (fallbackMs === "frame") return afterNextFrame(run);
  const timer = setTimeout(run, fallbackMs);
  return () => clearTimeout(timer);
}
