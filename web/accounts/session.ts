// The cached session of the chosen server: fetched only while the server has
// accounts, fresh for 10 seconds, not retried.
import { useQuery, useQueryClient, type QueryClient } from "@tanstack/react-query";
import type { Session } from "@/accounts/auth-client";
import { fetchServerInfo } from "@/accounts/server";
import { SERVER_INFO_KEY, useServerInfo } from "@/app/server-info-query";

export const SESSION_KEY = ["session"] as const;

// The auth client loads with the first session request, not with every screen that reads the session.
const getSession = async () => (await import("@/accounts/auth-client")).getSession();

export type SessionState = "loading" | "failed" | "signed-in" | "signed-out";

export function useSession() {
  const info = useServerInfo();
  const enabled = info.data?.hasUsers === true;
  const query = useQuery<Session | null>({ queryKey: SESSION_KEY, queryFn: getSession, enabled, staleTime: 10000, retry: false });
  const state: SessionState = !enabled
    ? "signed-out"
    : query.isPending
      ? "loading"
      : query.isError
        ? "failed"
        : query.data
          ? "signed-in"
          : "signed-out";
  return { info, session: enabled ? (query.data ?? null) : null, state };
}

/** Fetches the server information and (unless signing out) the session again. */
export async function refreshAuth(client: QueryClient, signingOut = false): Promise<Session | null> {
  client.setQueryData(SERVER_INFO_KEY, await fetchServerInfo());
  if (signingOut) {
    client.setQueryData(SESSION_KEY, null);
    return null;
  }
  const session = await getSession().catch(() => null);
  client.setQueryData(SESSION_KEY, session);
  return session;
}

export function useRefreshAuth() {
  const client = useQueryClient();
  return (signingOut?: boolean) => refreshAuth(client, signingOut);
}
