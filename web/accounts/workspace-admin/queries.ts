// The cached server data of the Members page, the General page and the
// invitation page.
import { useMemo } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { listInvites, listMembers, lookupInvite } from "@/accounts/workspace-admin/requests";
import { fetchServerWorkspaces } from "@/accounts/reconcile-start";

export const membersKey = (workspaceId: string) => ["members", workspaceId] as const;
export const invitesKey = (workspaceId: string) => ["invites", workspaceId] as const;
export const inviteKey = (token: string) => ["invite", token] as const;
export const serverWorkspacesKey = (userId: string | null) => ["server-workspaces", userId] as const;

const POLL_MS = 15000;

/** Fresh 10 s, polled every 15 s while shown, fetched again whenever the list is shown, not retried. */
export function useMembers(workspaceId: string) {
  return useQuery({
    queryKey: membersKey(workspaceId),
    queryFn: ({ signal }) => listMembers(workspaceId, signal),
    staleTime: 10000,
    refetchInterval: POLL_MS,
    refetchOnMount: "always",
    retry: false,
  });
}

/** Members' names by user id (the name, else the e-mail), for presence; only while the workspace syncs. */
export function useMemberNames(workspaceId: string, enabled: boolean): ReadonlyMap<string, string> | null {
  const query = useQuery({ queryKey: membersKey(workspaceId), queryFn: ({ signal }) => listMembers(workspaceId, signal), enabled, staleTime: 10000, retry: false });
  return useMemo(() => (query.data ? new Map(query.data.map((m) => [m.userId, m.name || m.email])) : null), [query.data]);
}

/** Pending invitations, for managers only. */
export function useInvites(workspaceId: string, enabled: boolean) {
  return useQuery({
    queryKey: invitesKey(workspaceId),
    queryFn: ({ signal }) => listInvites(workspaceId, signal),
    enabled,
    staleTime: 10000,
    refetchInterval: POLL_MS,
    retry: false,
  });
}

export function useInviteLookup(token: string) {
  return useQuery({
    queryKey: inviteKey(token),
    queryFn: ({ signal }) => lookupInvite(token, signal),
    staleTime: 30000,
    retry: false,
  });
}

/** The signed-in account's server workspaces: fresh 30 s, only while signed in, not retried. */
export function useServerWorkspaces(userId: string | null) {
  return useQuery({
    queryKey: serverWorkspacesKey(userId),
    queryFn: fetchServerWorkspaces,
    enabled: userId !== null,
    staleTime: 30000,
    retry: false,
  });
}

/** Refreshes the lists a change request touched. */
export function useRefreshLists(workspaceId: string) {
  const client = useQueryClient();
  return {
    members: () => client.invalidateQueries({ queryKey: membersKey(workspaceId) }),
    invites: () => client.invalidateQueries({ queryKey: invitesKey(workspaceId) }),
  };
}
