// Whether this device can open the open workspace's encrypted pages now:
// by the account's encryption state and, once unlocked, whether the device
// holds any key of the workspace (read again on every key notice).
import { useEffect, useMemo, useState } from "react";
import { useWorkspace } from "@/app/workspace-provider";
import { WorkspaceKeyRing } from "@/e2ee/key-ring";
import { useE2eeAccount } from "@/e2ee/use-e2ee-account";

export type PageLock = "open" | "loading" | "not-set-up" | "locked" | "waiting";

/** The lock state of encrypted pages in the open workspace. */
export function useWorkspaceLock(): PageLock {
  const { workspaceId } = useWorkspace();
  const account = useE2eeAccount();
  const accountId = account.accountId;
  const ring = useMemo(() => (accountId ? new WorkspaceKeyRing(accountId, workspaceId) : null), [accountId, workspaceId]);
  const [hasKey, setHasKey] = useState<boolean | null>(null);
  useEffect(() => {
    if (!ring) return;
    let live = true;
    const read = () => void ring.current().then((k) => live && setHasKey(k !== null));
    read();
    const off = ring.subscribe(read);
    return () => {
      live = false;
      off();
    };
  }, [ring]);
  if (!account.enabled) return hasKey ? "open" : "locked";
  if (account.state === "loading" || account.state === "error") return hasKey ? "open" : "loading";
  if (account.state === "not-set-up") return "not-set-up";
  if (account.state === "locked") return "locked";
  if (hasKey === null) return "loading";
  return hasKey ? "open" : "waiting";
}

/** The lock state of one node: open when it is not encrypted. */
export function usePageLock(encrypted: boolean): PageLock {
  const lock = useWorkspaceLock();
  return encrypted ? lock : "open";
}
