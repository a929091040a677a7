// The cached server information: fresh for 30 seconds, never retried, and
// fetched again every 15 seconds while a chosen server gave none.
import { useQuery } from "@tanstack/react-query";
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
