// Long work run in slices, with a pause (by default a frame) between them.
import { afterNextFrame } from "@/platform/idle";

export interface SliceOptions {
  /** How long one slice may run before the work pauses. */
  sliceMs?: number;
  /** What a pause waits for (by default until after the next frame). */
  pause?: () => Promise<void>;
  /** Asked after each pause: true stops the work. */
  cancelled?: () => boolean;
  /** Asked after each step: true pauses at once, however short the slice was. */
  pauseNow?: () => boolean;
}

export const pauseForFrame = (): Promise<void> => new Promise((resolve) => afterNextFrame(resolve));

/**
 * Runs the steps of a generator in slices of about `sliceMs`, pausing between them, and answers its
 * result, or null when `cancelled` says so at a pause (the generator is then closed).
 */
export async function runInSlices<T>(steps: Generator<void, T, void>, { sliceMs = 8, pause = pauseForFrame, cancelled = () => false, pauseNow = () => false }: SliceOptions = {}): Promise<T | null> {
  let until = performance.now() + sliceMs;
  try {
    for (;;) {
      const next = steps.next();
      if (next.done) return next.value;
      if (performance.now() < until && !pauseNow()) continue;
      await pause();
      if (cancelled()) {
        steps.return(undefined as never);
        return null;
      }
      until = performance.now() + sliceMs;
    }
  } catch (e) {
    steps.return(undefined as never);
    throw e;
  }
}
