// The page's cache of object URLs for stored files: one load and one URL per
// key (a hash, or "e:" plus the hash for an opened sealed file) however many
// views show it; the URL is revoked 250 ms after the last view lets go.

export const RELEASE_DELAY_MS = 250;
export const SEALED_KEY_PREFIX = "e:";

export interface UrlEnvironment {
  createUrl(blob: Blob): string;
  revokeUrl(url: string): void;
  setTimeout(task: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

interface Entry {
  count: number;
  url: string | null;
  failed: boolean;
  pending: Promise<string | null>;
  releaseTimer: unknown;
}

export interface Acquired {
  /** The URL, or null when the load found nothing; rejects when it failed. */
  url: Promise<string | null>;
  /** Lets go of the entry; calling it again does nothing. */
  release(): void;
}

const browserEnvironment = (): UrlEnvironment => ({
  createUrl: (blob) => URL.createObjectURL(blob),
  revokeUrl: (url) => URL.revokeObjectURL(url),
  setTimeout: (task, ms) => setTimeout(task, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
});

export class BlobUrlCache {
  private readonly entries = new Map<string, Entry>();
  private readonly env: UrlEnvironment;

  constructor(env?: UrlEnvironment) {
    this.env = env ?? browserEnvironment();
  }

  acquire(key: string, load: () => Promise<Blob | null>): Acquired {
    let entry = this.entries.get(key);
    if (entry && entry.failed && entry.count === 0) {
      this.drop(key, entry);
      entry = undefined;
    }
    if (!entry) entry = this.start(key, load);
    const held = entry;
    held.count++;
    if (held.releaseTimer !== null) {
      this.env.clearTimeout(held.releaseTimer);
      held.releaseTimer = null;
    }
    let released = false;
    return {
      url: held.pending,
      release: () => {
        if (released) return;
        released = true;
        this.release(key, held);
      },
    };
  }

  /** Drops every opened sealed file (their keys were locked) and revokes its URL. */
  dropSealed(): void {
    for (const [key, entry] of [...this.entries]) if (key.startsWith(SEALED_KEY_PREFIX)) this.drop(key, entry);
  }

  /** Keys with an entry (for tests and diagnostics). */
  keys(): string[] {
    return [...this.entries.keys()];
  }

  private start(key: string, load: () => Promise<Blob | null>): Entry {
    const entry: Entry = { count: 0, url: null, failed: false, pending: Promise.resolve(null), releaseTimer: null };
    entry.pending = Promise.resolve()
      .then(load)
      .then(
        (blob) => {
          if (!blob) {
            entry.failed = true;
            return null;
          }
          const url = this.env.createUrl(blob);
          if (this.entries.get(key) !== entry) {
            this.env.revokeUrl(url);
            return null;
          }
          entry.url = url;
          return url;
        },
        (error: unknown) => {
          entry.failed = true;
          throw error;
        },
      );
    // Views that let go before the load ends must not see an unhandled rejection.
    entry.pending.catch(() => {});
    this.entries.set(key, entry);
    return entry;
  }

  private release(key: string, entry: Entry): void {
    entry.count = Math.max(0, entry.count - 1);
    if (entry.count > 0 || this.entries.get(key) !== entry) return;
    if (entry.releaseTimer !== null) this.env.clearTimeout(entry.releaseTimer);
    entry.releaseTimer = this.env.setTimeout(() => {
      entry.releaseTimer = null;
      if (entry.count === 0 && this.entries.get(key) === entry) this.drop(key, entry);
    }, RELEASE_DELAY_MS);
  }

  private drop(key: string, entry: Entry): void {
    if (entry.releaseTimer !== null) this.env.clearTimeout(entry.releaseTimer);
    entry.releaseTimer = null;
    if (this.entries.get(key) === entry) this.entries.delete(key);
    if (entry.url) this.env.revokeUrl(entry.url);
    entry.url = null;
  }
}
