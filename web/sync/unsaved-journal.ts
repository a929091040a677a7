// Changes a page still had to write when it went away. The store lives in a
// worker, and the engine may end the worker before a write sent from the
// page's last moment arrives; local storage is written at once, so the
// changes wait there and the next start of the workspace stores them.
import * as Y from "yjs";
import { fromBase64, toBase64 } from "lib0/buffer";
import { pageStorage } from "@/platform/local-storage";

/** Above this the changes are left to the store's own write (local storage is small). */
export const JOURNAL_LIMIT_CHARS = 2_000_000;

export interface UnsavedJournal {
  /** Keeps these changes (by document name), merged with any kept before. */
  keep(changes: ReadonlyMap<string, Uint8Array>): void;
  /** The kept changes; they stay kept until `clear`. */
  read(): Map<string, Uint8Array>;
  /** Drops what is kept for these documents. */
  forget(names: readonly string[]): void;
  clear(): void;
}

interface StorageLike {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export function unsavedJournal(workspaceId: string, storage: StorageLike | null = pageStorage()): UnsavedJournal | null {
  if (!storage) return null;
  const key = `tarnlewicks:unsaved:${workspaceId}`;
  const read = (): Map<string, Uint8Array> => {
    const out = new Map<string, Uint8Array>();
    try {
      const raw = storage.getItem(key);
      if (!raw) return out;
      const parsed = JSON.parse(raw) as unknown;
      if (!parsed || typeof parsed !== "object") return out;
      for (const [name, text] of Object.entries(parsed as Record<string, unknown>)) {
        if (typeof text === "string") out.set(name, fromBase64(text));
      }
    } catch {
      // A damaged entry holds nothing that can be stored.
    }
    return out;
  };
  const write = (all: Map<string, Uint8Array>) => {
    if (all.size === 0) return clear();
    const record: Record<string, string> = {};
    for (const [name, update] of all) record[name] = toBase64(update);
    const text = JSON.stringify(record);
    if (text.length > JOURNAL_LIMIT_CHARS) return;
    try {
      storage.setItem(key, text);
    } catch {
      // Full: the store's own write is all there is.
    }
  };
  const clear = () => {
    try {
      storage.removeItem(key);
    } catch {
      // Nothing more to do.
    }
  };
  return {
    read,
    keep(changes) {
      if (changes.size === 0) return;
      const all = read();
      for (const [name, update] of changes) {
        const before = all.get(name);
        all.set(name, before ? Y.mergeUpdates([before, update]) : update);
      }
      write(all);
    },
    forget(names) {
      const all = read();
      let changed = false;
      for (const name of names) changed = all.delete(name) || changed;
      if (changed) write(all);
    },
    clear,
  };
}
