// Whether this device can open the open workspace's encrypted pages now:
// by the account's encryption state and, once unlocked, whether the device
// holds any key of the workspace (shared by every view, read again on every
// key notice).
import { useCallback, useEffect, useRef } from "react";
import { useWorkspace } from "@/app/workspace-provider";
import { useHoldsWorkspaceKey } from "@/e2ee/device-holdings";
import { useE2eeAccount } from "@/e2ee/use-e2ee-account";

export type PageLock = "open" | "loading" | "not-set-up" | "locked" | "waiting";

interface WorkspaceLockState {
  lock: PageLock;
  /** Still reading whether the device holds a key of the workspace. */
  reading: boolean;
}

function useWorkspaceLockState(): WorkspaceLockState {
  const { workspaceId } = useWorkspace();
  const account = useE2eeAccount();
  const held = useHoldsWorkspaceKey(account.accountId, workspaceId);
  const hasKey = held === undefined ? null : held;
  const of = (lock: PageLock): WorkspaceLockState => ({ lock, reading: lock === "loading" && hasKey === null });
  if (!account.enabled) return of(hasKey ? "open" : "locked");
  if (account.state === "loading" || account.state === "error") return of(hasKey ? "open" : "loading");
  if (account.state === "not-set-up") return of("not-set-up");
  if (account.state === "locked") return of("locked");
  if (hasKey === null) return of("loading");
  return of(hasKey ? "open" : "waiting");
}

/** The lock state of encrypted pages in the open workspace. */
export function useWorkspaceLock(): PageLock {
  return useWorkspaceLockState().lock;
}

/**
 * The lock state with, while it is still being read (just after start), a
 * promise of whether it ends "open": what creating a page waits on instead of
 * taking "not known yet" for "locked".
 */
export function useWorkspaceLockSettling(): { lock: PageLock; settling: () => Promise<boolean> | undefined } {
  const state = useWorkspaceLockState();
  const latest = useRef({ state, waiters: [] as ((open: boolean) => void)[] });
  latest.current.state = state;
  useEffect(() => {
    if (state.reading) return;
    for (const resolve of latest.current.waiters.splice(0)) resolve(state.lock === "open");
  }, [state.reading, state.lock]);
  const settling = useCallback(
    () => (latest.current.state.reading ? new Promise<boolean>((resolve) => latest.current.waiters.push(resolve)) : undefined),
    [],
  );
  return { lock: state.lock, settling };
}

/** The lock state of one node: open when it is not encrypted. */
export function usePageLock(encrypted: boolean): PageLock {
  const lock = useWorkspaceLock();
  return encrypted ? lock : "open";
}
