// Whether this device can open the open workspace's encrypted pages now:
// by the account's encryption state and, once unlocked, whether the device
// holds any key of the workspace (shared by every view, read again on every
// key notice). A device without a key says "waiting" only once the key view
// that would grant one has been read since the unlock.
import { useCallback, useEffect, useMemo, useRef } from "react";
import { useWorkspace } from "@/app/workspace-provider";
import type { AccountState } from "@/e2ee/account-keys";
import { useWorkspaceKeyHolding, type WorkspaceKeyHolding } from "@/e2ee/device-holdings";
import { useE2eeAccount } from "@/e2ee/use-e2ee-account";
import { useKeyViewRead, workspaceKeysFor, workspaceKeysOffered } from "@/e2ee/use-workspace-keys";

export type PageLock = "open" | "loading" | "not-set-up" | "locked" | "waiting";

export interface WorkspaceLockState {
  lock: PageLock;
  /** Still reading what decides between "open" and the rest (just after start or an unlock). */
  reading: boolean;
}

export interface WorkspaceLockFacts {
  /** The server offers encryption and a user is signed in. */
  enabled: boolean;
  account: AccountState;
  /** What the device holds of the workspace's keys; undefined until first read. */
  holding: WorkspaceKeyHolding | undefined;
  /** The workspace's keys are offered, so its key view is fetched. */
  viewOffered: boolean;
  /** A key view was read, or its fetch failed, since the account was last unlocked. */
  viewRead: boolean;
}

/** The lock state from what is known of the account, the device's keys and the key view. */
export function workspaceLockOf(f: WorkspaceLockFacts): WorkspaceLockState {
  const hasKey = f.holding === undefined ? null : f.holding === "held";
  const of = (lock: PageLock, reading = lock === "loading" && hasKey === null): WorkspaceLockState => ({ lock, reading });
  if (!f.enabled) return of(hasKey ? "open" : "locked");
  if (f.account === "loading" || f.account === "error") return of(hasKey ? "open" : "loading");
  if (f.account === "not-set-up") return of("not-set-up");
  if (f.account === "locked") return of("locked");
  if (hasKey === null) return of("loading");
  if (hasKey) return of("open");
  // Unlocked without a key: the view's grants may be on their way (its refresh
  // stores them, then the device is read again). A failed fetch counts as read.
  if (f.viewOffered && (!f.viewRead || f.holding === "none-rereading")) return of("loading", true);
  return of("waiting");
}

function useWorkspaceLockState(): WorkspaceLockState {
  const { workspaceId, info, access } = useWorkspace();
  const account = useE2eeAccount();
  const accountId = account.accountId;
  const holding = useWorkspaceKeyHolding(accountId, workspaceId);
  const viewOffered = workspaceKeysOffered(account.enabled, info, access);
  // The one key runner of the workspace; the shell's views run its refresh.
  const keys = useMemo(
    () => (viewOffered && accountId ? workspaceKeysFor(accountId, workspaceId) : null),
    [viewOffered, accountId, workspaceId],
  );
  // Only a device without a key of the workspace asks (the rest never draw again for it).
  const viewRead = useKeyViewRead(keys, account.state === "unlocked" && holding !== undefined && holding !== "held");
  return workspaceLockOf({ enabled: account.enabled, account: account.state, holding, viewOffered: viewOffered && !!keys, viewRead });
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
