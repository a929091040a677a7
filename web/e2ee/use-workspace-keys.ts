// The open workspace's keys for views: the cached key view (fresh for 30
// seconds, fetched again on focus, every ten minutes, on the server's
// {type: "e2ee"} notice and on key notices), what this user may do with it,
// and `ensureEpoch` / `approve`.
import { useEffect, useMemo, useSyncExternalStore } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { serverOrigin } from "@/accounts/server";
import { membersKey } from "@/accounts/workspace-admin/queries";
import { listMembers, type Member } from "@/accounts/workspace-admin/requests";
import { useWorkspace } from "@/app/workspace-provider";
import { createObservable, useObservable } from "@/app/kit/observable";
import { indexDocName } from "@/content/names";
import { e2eeApi, type WaitingMember, type WorkspaceE2eeView } from "@/e2ee/e2ee-api";
import { e2eeChannel } from "@/e2ee/e2ee-channel";
import type { EpochKey } from "@/e2ee/key-ring";
import { registerUnlockHook } from "@/e2ee/lock-hooks";
import type { SyncStatus } from "@/sync/status";
import { useE2eeAccount } from "@/e2ee/use-e2ee-account";
import { mayApprove, WorkspaceKeys, type KeyTrust, type RefreshResult } from "@/e2ee/workspace-keys";

export const E2EE_VIEW_STALE_MS = 30000;
export const E2EE_VIEW_INTERVAL_MS = 600000;

const instances = new Map<string, { keys: WorkspaceKeys; readOnly: boolean }>();

/** The one key protocol runner per account and workspace in this tab. */
export function workspaceKeysFor(accountId: string, workspaceId: string): WorkspaceKeys {
  const id = `${accountId}\u0000${workspaceId}`;
  let entry = instances.get(id);
  if (!entry) {
    const created: { keys: WorkspaceKeys; readOnly: boolean } = {
      keys: null as unknown as WorkspaceKeys,
      readOnly: false,
    };
    created.keys = new WorkspaceKeys({ accountId, workspaceId, api: e2eeApi(), readOnly: () => created.readOnly });
    registerUnlockHook((unlocked, key) => (unlocked === accountId ? created.keys.restoreAfterUnlock(key) : undefined));
    instances.set(id, created);
    entry = created;
  }
  return entry.keys;
}

function setReadOnly(accountId: string, workspaceId: string, readOnly: boolean): void {
  workspaceKeysFor(accountId, workspaceId);
  instances.get(`${accountId}\u0000${workspaceId}`)!.readOnly = readOnly;
}

export interface WorkspaceKeysState {
  /** Encryption is offered, the workspace syncs with the server, and a user is signed in. */
  offered: boolean;
  /** `offered` and the account is unlocked on this device. */
  available: boolean;
  unlocked: boolean;
  view: WorkspaceE2eeView | null;
  isKeyholder: boolean;
  canApprove: boolean;
  waiting: WaitingMember[];
  trust: KeyTrust;
  /** The user has a key but waits for a keyholder to approve them. */
  waitingForMe: boolean;
  members: Member[] | null;
  nameOf(id: string): string | null;
  ensureEpoch(): Promise<EpochKey>;
  approve(members: readonly { id: string; publicKey: string }[]): Promise<number>;
}

const NO_TRUST: KeyTrust = { sharedBy: null, unverified: [] };
const NO_SYNC = createObservable<SyncStatus>("connecting");
const NO_LISTENING = () => () => {};

/**
 * Whether the workspace's keys are offered: encryption is offered, the
 * workspace syncs with the server, and a user is signed in. Only then does
 * anything fetch its key view.
 */
export function workspaceKeysOffered(
  accountEnabled: boolean,
  info: { server?: boolean; removed?: boolean },
  access: { syncEnabled: boolean },
): boolean {
  return accountEnabled && info.server === true && access.syncEnabled && info.removed !== true;
}

/**
 * Whether a view was read (or failed) for the unlocked account since it was
 * last unlocked, for a view that asks only while it `needs` to know (else
 * true, so the view does not draw again when it changes).
 */
export function useKeyViewRead(keys: WorkspaceKeys | null, needs = true): boolean {
  return useSyncExternalStore(keys ? (l) => keys.onViewRead(l) : NO_LISTENING, () => (needs ? (keys?.viewRead() ?? false) : true));
}

export function useWorkspaceKeys(): WorkspaceKeysState {
  const { workspaceId, info, access, sync } = useWorkspace();
  const account = useE2eeAccount();
  const client = useQueryClient();
  const accountId = account.accountId;
  const origin = serverOrigin();
  const offered = workspaceKeysOffered(account.enabled, info, access);
  const unlocked = account.state === "unlocked";
  const keys = useMemo(() => (accountId ? workspaceKeysFor(accountId, workspaceId) : null), [accountId, workspaceId]);
  // A suspended account changes no keys (the server refuses its writes): it neither rotates nor approves.
  const suspended = useObservable(sync?.status ?? NO_SYNC, (status) => status === "paused-suspended");
  const writable = !access.readOnly && !suspended;
  useEffect(() => {
    if (accountId) setReadOnly(accountId, workspaceId, !writable);
  }, [accountId, workspaceId, writable]);

  // The Members page's list and cache.
  const members = useQuery<Member[]>({
    queryKey: membersKey(workspaceId),
    queryFn: ({ signal }) => listMembers(workspaceId, signal),
    enabled: offered,
    staleTime: E2EE_VIEW_STALE_MS,
    retry: false,
  });
  // Roles decide who may approve, so the key view waits for the member list (or its failure).
  const viewKey = ["e2ee", "view", origin, workspaceId, accountId ?? "", unlocked ? "unlocked" : "locked"] as const;
  const viewEnabled = offered && !!keys && account.state !== "loading" && !members.isPending;
  const query = useQuery<RefreshResult>({
    queryKey: viewKey,
    queryFn: async () => {
      if (!keys) throw new Error("Sign in first.");
      if (unlocked) return keys.refresh();
      return { view: await e2eeApi().getView(workspaceId), trust: NO_TRUST, stored: false };
    },
    enabled: viewEnabled,
    staleTime: E2EE_VIEW_STALE_MS,
    refetchOnWindowFocus: true,
    refetchInterval: E2EE_VIEW_INTERVAL_MS,
    retry: false,
  });

  // Pages of a device without keys wait for a view read since the last unlock
  // before they say "waiting": a view cached from before it (still fresh, so
  // not fetched on its own) is read again.
  const idle = viewEnabled && unlocked && query.status !== "pending" && query.fetchStatus === "idle";
  const viewRead = useKeyViewRead(keys, idle);
  const cachedOnly = idle && !viewRead;
  const refetchView = query.refetch;
  useEffect(() => {
    if (cachedOnly) void refetchView({ cancelRefetch: false });
  }, [cachedOnly, refetchView]);

  // The server's notice on the index document, and key notices of this account.
  useEffect(() => {
    if (!offered || !accountId) return;
    const again = () => void client.invalidateQueries({ queryKey: ["e2ee", "view", origin, workspaceId] });
    const offs = [
      e2eeChannel().subscribe((m) => {
        if (m.accountId !== accountId) return;
        // The workspace's keys come back at once, not after the views drew the unlock: the view's refresh then joins this one.
        if (m.type === "unlocked") void keys?.refresh().catch(() => {});
        if (m.type === "unlocked" || (m.type === "keys-updated" && m.workspaceId !== workspaceId)) again();
      }),
    ];
    if (sync)
      offs.push(
        sync.onDocMessage(indexDocName(workspaceId), (payload) => {
          try {
            if ((JSON.parse(payload) as { type?: unknown })?.type === "e2ee") {
              again();
              void client.invalidateQueries({ queryKey: membersKey(workspaceId) });
            }
          } catch {
            // Not ours.
          }
        }),
      );
    return () => offs.forEach((off) => off());
  }, [offered, accountId, client, origin, workspaceId, sync, keys]);

  const view = query.data?.view ?? null;
  const memberList = members.data ?? null;
  const roleOf = memberList ? (id: string) => memberList.find((m) => m.userId === id)?.role ?? null : null;
  const isKeyholder = !!view && !!accountId && view.keyholders.includes(accountId);
  const canApprove =
    !!accountId && mayApprove({ unlocked, view, userId: accountId, writable, role: info.role ?? null, roleOf });
  const waiting = (view?.waiting ?? []).filter((w) => w.id !== accountId);
  const waitingForMe = !!view && !!accountId && view.currentEpoch > 0 && !isKeyholder && view.waiting.some((w) => w.id === accountId);

  return {
    offered,
    available: offered && unlocked,
    unlocked,
    view,
    isKeyholder,
    canApprove,
    waiting,
    trust: query.data?.trust ?? NO_TRUST,
    waitingForMe,
    members: memberList,
    nameOf: (id) => memberList?.find((m) => m.userId === id)?.name || view?.waiting.find((w) => w.id === id)?.name || null,
    async ensureEpoch() {
      if (!keys || !unlocked) throw new Error("Unlock encrypted pages first.");
      const key = await keys.ensureEpoch();
      void client.invalidateQueries({ queryKey: ["e2ee", "view", origin, workspaceId] });
      return key;
    },
    async approve(list) {
      if (!keys || !unlocked) throw new Error("Unlock encrypted pages first.");
      const added = await keys.approve(view, list);
      void client.invalidateQueries({ queryKey: ["e2ee", "view", origin, workspaceId] });
      return added;
    },
  };
}
