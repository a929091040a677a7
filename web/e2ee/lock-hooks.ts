// What other encryption code does when the account locks (sealing code flushes
// its bridges first and drops its views of sealed files last) and, right after
// an unlock stored the account key, what comes back before the views hear of it.
import type { StoredAccountKey } from "@/e2ee/key-store";

export interface LockHooks {
  /** Seals and sends what the open encrypted documents still hold. */
  flushSealed?: () => Promise<void>;
  /** Forgets every decrypted file view. */
  dropSealedFileViews?: () => void;
}

const hooks = new Set<LockHooks>();

export function registerLockHooks(h: LockHooks): () => void {
  hooks.add(h);
  return () => hooks.delete(h);
}

export async function runFlushHooks(): Promise<void> {
  await Promise.allSettled([...hooks].map((h) => h.flushSealed?.()));
}

export function runDropHooks(): void {
  for (const h of [...hooks]) {
    try {
      h.dropSealedFileViews?.();
    } catch (err) {
      console.error("Dropping sealed file views failed", err);
    }
  }
}

/** Gives back what the account key opens at once (workspace keys from a view read before the lock). */
export type UnlockHook = (accountId: string, key: StoredAccountKey) => Promise<unknown> | undefined;

/** How long an unlock waits for its hooks before it tells the views; a slower hook goes on meanwhile. */
export const UNLOCK_HOOK_WAIT_MS = 1000;

const unlockHooks = new Set<UnlockHook>();

export function registerUnlockHook(h: UnlockHook): () => void {
  unlockHooks.add(h);
  return () => unlockHooks.delete(h);
}

/** Runs every unlock hook; resolves once all settled or after `waitMs`, never rejects. */
export async function runUnlockHooks(accountId: string, key: StoredAccountKey, waitMs = UNLOCK_HOOK_WAIT_MS): Promise<void> {
  const all = Promise.allSettled(
    [...unlockHooks].map(async (h) => {
      try {
        await h(accountId, key);
      } catch (err) {
        console.error("Restoring keys after the unlock failed", err);
      }
    }),
  );
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<void>((resolve) => (timer = setTimeout(resolve, waitMs)));
  await Promise.race([all, late]).finally(() => clearTimeout(timer));
}
