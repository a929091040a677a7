// Choosing a server: normalise the typed address, read its information,
// check its version, then remember it.
import {
  CONTINUE_LOCAL_KEY,
  SERVER_URL_KEY,
  clearSessionToken,
  compareServerVersion,
  fetchServerInfo,
  normaliseServerAddress,
  serverOrigin,
  writeLocal,
  type ServerInfo,
} from "@/accounts/server";

export const MIN_SERVER_VERSION = "0.1.0";
export const CANNOT_CONNECT =
  "Couldn't connect. Check the address, or ask the server's admin to update it and allow the app.";
export const TOO_OLD = "This server is too old for the app. Ask its admin to update.";
/** The hosted service's address (a build setting). */
export const CLOUD_URL = "https://cloud.norvane.app";

export type ConnectResult = { ok: true; origin: string; info: ServerInfo } | { ok: false; error: string };

/**
 * Connects to `address`. On success the origin is stored and, when it is a
 * different server from before, the old server's session token is cleared,
 * so one server's session is never sent to another.
 */
export async function connectToServer(address: string): Promise<ConnectResult> {
  const normalised = normaliseServerAddress(address);
  if ("error" in normalised) return { ok: false, error: normalised.error };
  const info = await fetchServerInfo(undefined, normalised.origin);
  if (!info) return { ok: false, error: CANNOT_CONNECT };
  if (compareServerVersion(info.version, MIN_SERVER_VERSION) < 0) return { ok: false, error: TOO_OLD };
  const previous = serverOrigin();
  if (previous !== normalised.origin) await clearSessionToken();
  writeLocal(SERVER_URL_KEY, normalised.origin);
  writeLocal(CONTINUE_LOCAL_KEY, "0");
  return { ok: true, origin: normalised.origin, info };
}

/** Forgets the chosen server and its session. */
export async function disconnectServer(): Promise<void> {
  writeLocal(SERVER_URL_KEY, "");
  writeLocal(CONTINUE_LOCAL_KEY, "0");
  await clearSessionToken();
}
