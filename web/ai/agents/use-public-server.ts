// The server address agents and shortcuts are told to use: the one the
// server states publicly, else the one this program connects to.
import { useServerInfo } from "@/app/server-info-query";
import { publicServerUrl } from "@/accounts/server";

export function usePublicServerUrl(): string {
  return publicServerUrl(useServerInfo().data ?? null).replace(/\/+$/, "");
}
