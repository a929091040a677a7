// Single-flight loading for views of the link index: a request during a load
// marks one rerun, done once the load ends; "links" changes reload after a
// delay; a window focus reloads when the links sequence moved meanwhile.

export interface Reloader {
  /** Loads now, or once more after the running load. */
  request(): Promise<void>;
  /** Loads after the delay (a later call moves the load back). */
  later(): void;
  /** Reloads when the store's sequence differs from the last load's. */
  checkSeq(): Promise<void>;
  dispose(): void;
}

export interface ReloaderOptions {
  delayMs: number;
  /** Loads and returns the links sequence the result belongs to. Errors keep the previous result. */
  load(): Promise<number | null>;
  readSeq(): Promise<number>;
}

export function createReloader({ delayMs, load, readSeq }: ReloaderOptions): Reloader {
  let running: Promise<void> | null = null;
  let rerun = false;
  let disposed = false;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let lastSeq: number | null = null;

  const request = (): Promise<void> => {
    if (disposed) return Promise.resolve();
    if (running) {
      rerun = true;
      return running;
    }
    running = (async () => {
      do {
        rerun = false;
        try {
          const seq = await load();
          if (seq !== null) lastSeq = seq;
        } catch {
          // The previous result stays.
        }
      } while (rerun && !disposed);
      running = null;
    })();
    return running;
  };

  return {
    request,
    later() {
      if (disposed) return;
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        void request();
      }, delayMs);
    },
    async checkSeq() {
      try {
        const seq = await readSeq();
        if (seq !== lastSeq) await request();
      } catch {
        // Nothing to compare with; the next change reloads.
      }
    },
    dispose() {
      disposed = true;
      if (timer !== null) clearTimeout(timer);
      timer = null;
    },
  };
}
