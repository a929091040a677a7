// The cached server information: fresh for 30 seconds, never retried, and
// fetched again every 15 seconds while a chosen server gave none.
import { useEffect } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { getPlatform } from "@/platform/use-session";
import { fetchServerInfo, serverOrigin, type ServerInfo } from "@/accounts/server";

export const SERVER_INFO_KEY = ["server-info"] as const;

export function useServerInfo() {
  return useQuery<ServerInfo | null>({
    queryKey: SERVER_INFO_KEY,
    queryFn: ({ signal }) => fetchServerInfo(signal),
    staleTime: 30000,
    retry: false,
    refetchInterval: (q) => (q.state.data === null && serverOrigin() ? 15000 : false),
  });
}

/** Fetches the server information again when the network comes back while none is cached. */
export function useServerInfoRefresh(): void {
  const queryClient = useQueryClient();
  useEffect(() => {
    const platform = getPlatform();
    return platform?.onNetworkChange?.((online) => {
      if (online && queryClient.getQueryData(SERVER_INFO_KEY) === null && serverOrigin())
        void queryClient.invalidateQueries({ queryKey: SERVER_INFO_KEY });
    });
  }, [queryClient]);
}

/** Fetches the server information again when sync reaches the server while none is cached. */
export function useServerInfoOnSync(status: { subscribe(listener: (s: string) => void): () => void } | null): void {
  const queryClient = useQueryClient();
  useEffect(() => {
    if (!status) return;
    return status.subscribe((s) => {
      if ((s === "syncing" || s === "synced" || s === "error") && queryClient.getQueryData(SERVER_INFO_KEY) === null)
        void queryClient.invalidateQueries({ queryKey: SERVER_INFO_KEY });
    });
  }, [queryClient, status]);
}
