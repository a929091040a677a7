// The chosen Norvane server: where the choice is kept, its information
// record, and the one helper through which every REST request goes.
import { idleFetch } from "@/accounts/idle-fetch";
import { getPlatform } from "@/platform/use-session";
import { pageStorage } from "@/platform/local-storage";

export const SERVER_URL_KEY = "qv:server-url";
export const CONTINUE_LOCAL_KEY = "qv:continue-local";
export const SERVER_INFO_TIMEOUT_MS = 2500;
/**
 * Requests give up after this long without a sign of life (before the reply
 * begins, or within a body that stops moving), so no screen waits forever on
 * a silent server while a large file on a slow link still completes.
 */
export const REQUEST_TIMEOUT_MS = 30000;

export interface ServerInfo {
  name: string;
  version: string;
  hasUsers: boolean;
  signup: "open" | "closed";
  email: boolean;
  url?: string;
  limits?: { maxFileBytes: number };
  features?: {
    linkPreviews: boolean;
    rowNumbers?: true;
    e2ee?: true;
    aiChatSync?: true;
    ai?: { enabled: boolean; model?: string; metered: boolean };
  };
  hosted: boolean;
  auth?: { google: boolean };
  [extra: string]: unknown;
}

export class WorkspaceRequestError extends Error {
  override readonly name = "WorkspaceRequestError";
  constructor(
    message: string,
    readonly status: number,
    readonly code?: string,
    readonly body?: unknown,
  ) {
    super(message);
  }
}


export function readLocal(key: string): string | null {
  try {
    return pageStorage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeLocal(key: string, value: string): void {
  try {
    pageStorage()?.setItem(key, value);
  } catch {
    // A full or blocked storage keeps the old value.
  }
}

/** The chosen server's origin, or "" when none is chosen. */
export function serverOrigin(): string {
  return readLocal(SERVER_URL_KEY) ?? "";
}

export function restUrl(path: string): string {
  return serverOrigin() + path;
}

export function syncSocketUrl(): string {
  const origin = serverOrigin();
  return origin ? origin.replace(/^http/, "ws") + "/api/sync" : "/api/sync";
}

export function authBase(): string {
  return serverOrigin() || (typeof location !== "undefined" ? location.origin : "");
}

export function publicServerUrl(info: ServerInfo | null): string {
  return info?.url ?? serverOrigin();
}

export function serverLabel(info: ServerInfo | null): string {
  if (info?.hosted) return "Norvane Cloud";
  const origin = serverOrigin();
  let host = "";
  try {
    host = origin ? new URL(origin).host : "";
  } catch {
    host = "";
  }
  return host ? `Self-hosted · ${host}` : "Self-hosted";
}

/** Normalises a server information reply; null when it lacks a required field. */
export function normaliseServerInfo(raw: unknown): ServerInfo | null {
  if (!raw || typeof raw !== "object" || Array.isArray(raw)) return null;
  const r = raw as Record<string, unknown>;
  if (typeof r.name !== "string" || typeof r.version !== "string" || typeof r.hasUsers !== "boolean") return null;
  if (r.signup !== "open" && r.signup !== "closed") return null;
  const out: ServerInfo = { ...r, name: r.name, version: r.version, hasUsers: r.hasUsers, signup: r.signup, email: r.email === true, hosted: r.hosted === true };
  delete out.url;
  delete out.limits;
  delete out.features;
  delete out.auth;
  if (typeof r.url === "string") out.url = r.url;
  const limits = r.limits as Record<string, unknown> | undefined;
  if (limits && typeof limits.maxFileBytes === "number" && Number.isFinite(limits.maxFileBytes) && limits.maxFileBytes > 0)
    out.limits = { maxFileBytes: limits.maxFileBytes };
  const ai = r.ai as Record<string, unknown> | undefined;
  const validAi = !!ai && typeof ai === "object" && typeof ai.enabled === "boolean";
  if (typeof r.linkPreviews === "boolean" || validAi || r.e2ee === true || r.aiChatSync === true) {
    const features: NonNullable<ServerInfo["features"]> = { linkPreviews: r.linkPreviews === true };
    if (r.rowNumbers === true) features.rowNumbers = true;
    if (r.e2ee === true) features.e2ee = true;
    if (r.aiChatSync === true) features.aiChatSync = true;
    if (validAi) {
      const metered = ai!.metered === true;
      const entry: { enabled: boolean; model?: string; metered: boolean } = { enabled: ai!.enabled as boolean, metered };
      if (entry.enabled && !metered && typeof ai!.model === "string" && ai!.model !== "") entry.model = ai!.model;
      features.ai = entry;
    }
    out.features = features;
  }
  const auth = r.auth as Record<string, unknown> | undefined;
  if (auth && typeof auth === "object" && typeof auth.google === "boolean") out.auth = { google: auth.google };
  return out;
}

/** Fetches and normalises the server information; never throws. */
export async function fetchServerInfo(signal?: AbortSignal, origin?: string): Promise<ServerInfo | null> {
  const base = origin ?? serverOrigin();
  if (!base) return null;
  const timeout = AbortSignal.timeout(SERVER_INFO_TIMEOUT_MS);
  const combined = signal ? AbortSignal.any([signal, timeout]) : timeout;
  try {
    const res = await fetch(base + "/api/v1/server", { headers: { accept: "application/json" }, signal: combined });
    if (!res.ok) return null;
    return normaliseServerInfo(await res.json());
  } catch {
    return null;
  }
}

async function currentToken(): Promise<string | null> {
  try {
    return (await getPlatform()?.tokenStore.get()) ?? null;
  } catch {
    return null;
  }
}

export async function clearSessionToken(): Promise<void> {
  try {
    await getPlatform()?.tokenStore.clear();
  } catch {
    // Nothing stored, or the keyring is away: nothing more to clear.
  }
}

export interface ServerFetchInit extends RequestInit {
  /** Overrides the time limit without progress for this request (milliseconds). */
  timeoutMs?: number;
}

/** One REST request to the chosen server, authorised with the session token. */
export async function serverFetch(path: string, options: ServerFetchInit = {}): Promise<Response> {
  const { timeoutMs = REQUEST_TIMEOUT_MS, ...init } = options;
  const headers = new Headers({ accept: "application/json" });
  const token = await currentToken();
  if (token) headers.set("authorization", `Bearer ${token}`);
  new Headers(init.headers).forEach((v, k) => headers.set(k, v));
  let res: Response;
  try {
    res = await idleFetch(restUrl(path), { ...init, headers }, timeoutMs);
  } catch (e) {
    const message =
      e instanceof DOMException && e.name === "TimeoutError"
        ? "The server took too long to answer"
        : e instanceof Error
          ? e.message
          : String(e);
    throw new WorkspaceRequestError(message, 0);
  }
  if (res.ok) return res;
  if (res.status === 401) await clearSessionToken();
  let body: unknown;
  try {
    body = await res.json();
  } catch {
    body = undefined;
  }
  const err = (body as { error?: { code?: unknown; message?: unknown } } | undefined)?.error;
  const code = typeof err?.code === "string" ? err.code : undefined;
  const message = typeof err?.message === "string" ? err.message : `Request failed (${res.status})`;
  throw new WorkspaceRequestError(message, res.status, code, body);
}

export function jsonBody(value: unknown): { headers: Record<string, string>; body: string } {
  return { headers: { "content-type": "application/json" }, body: JSON.stringify(value) };
}

/** Percent-encodes one path segment taken from data. */
export function seg(value: string): string {
  return encodeURIComponent(value);
}

export const NOT_WEB_ADDRESS = "That doesn't look like a web address.";
export const HTTPS_ONLY =
  "The app only connects over HTTPS. Put your server behind HTTPS, for example with Tailscale Serve or Caddy.";

/** The origin a typed server address stands for, or the error to show. */
export function normaliseServerAddress(input: string): { origin: string } | { error: string } {
  let text = input.trim();
  if (!text) return { error: NOT_WEB_ADDRESS };
  if (!/^[a-z][a-z0-9+.-]*:\/\//i.test(text)) text = "https://" + text;
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return { error: NOT_WEB_ADDRESS };
  }
  if (url.protocol === "http:") return { error: HTTPS_ONLY };
  if (url.protocol !== "https:") return { error: NOT_WEB_ADDRESS };
  return { origin: url.origin };
}

/** Compares versions piece by piece as the connect flow does. */
export function compareServerVersion(a: string, b: string): number {
  const parts = (v: string) => v.split("-")[0].split(".").map((p) => (/^\d+$/.test(p) ? Number(p) : 0));
  const x = parts(a);
  const y = parts(b);
  for (let i = 0; i < Math.max(x.length, y.length); i++) {
    const d = (x[i] ?? 0) - (y[i] ?? 0);
    if (d) return d < 0 ? -1 : 1;
  }
  return 0;
}
