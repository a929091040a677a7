// What other encryption code does when the account locks: sealing code flushes
// its bridges first and drops its views of sealed files last.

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
