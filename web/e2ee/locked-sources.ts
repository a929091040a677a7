// Encrypted databases that lists over other nodes (the daily tasks block)
// cannot open while this device has no key of the workspace.
import type { PageLock } from "@/e2ee/use-page-lock";

export interface SplitSources<T> {
  /** Sources to open now. */
  openable: T[];
  /** Encrypted sources this device cannot open. */
  locked: T[];
  /** Encrypted sources wait while the lock state is still read. */
  keysLoading: boolean;
}

/** Splits sources by whether they can be opened under the workspace's lock state. */
export function splitLockedSources<T>(sources: readonly T[], encrypted: (source: T) => boolean, lock: PageLock): SplitSources<T> {
  if (lock === "open") return { openable: [...sources], locked: [], keysLoading: false };
  const sealed = sources.filter(encrypted);
  return {
    openable: sources.filter((s) => !encrypted(s)),
    locked: lock === "loading" ? [] : sealed,
    keysLoading: lock === "loading" && sealed.length > 0,
  };
}

/** The note for encrypted sources left out, by their titles. */
export function lockedSourcesText(titles: readonly string[]): string {
  const names = titles.map((t) => `"${t}"`).join(", ");
  return `Tasks from ${names} are end-to-end encrypted. Unlock encrypted pages on this device to see them.`;
}
