// The server's API tokens and workspace activity log, and the texts that
// describe a token.
import { jsonBody, seg, serverFetch, WorkspaceRequestError } from "@/accounts/server";
import type { UndoManyReply } from "./undo-run";

export type TokenScope = "read" | "write" | "capture";

export interface ApiToken {
  id: string;
  name: string;
  workspaceId: string;
  workspaceName: string;
  scopes: TokenScope[];
  start: string;
  createdAt: string;
  lastUsedAt: string | null;
  expiresAt: string | null;
  writesLast24h: number;
  dailyWriteLimit: number | null;
}

/** A new token as the server answers it once: with its secret. */
export interface CreatedToken extends ApiToken {
  token: string;
}

export interface NewToken {
  name: string;
  workspaceId: string;
  expiresInDays: null | 30 | 90 | 365;
  scopes: TokenScope[];
  dailyWriteLimit?: number;
}

export interface ActivityEntry {
  id: string;
  summary: string;
  createdAt: string;
  source: string;
  tokenId?: string;
  tokenName?: string;
  userId?: string;
  targetId?: string;
  targetTitle?: string;
  undoable: boolean;
  undoneAt?: string;
}

export const UNDO_CONFLICT = "UNDO_CONFLICT";

const json = async <T>(res: Response): Promise<T> => (await res.json()) as T;

export async function listTokens(): Promise<ApiToken[]> {
  const list = await json<unknown>(await serverFetch("/api/v1/tokens"));
  return Array.isArray(list) ? (list as ApiToken[]) : [];
}

/** Creates a token; the secret in the answer is shown once and never kept. */
export async function createToken(input: NewToken): Promise<CreatedToken> {
  return json<CreatedToken>(await serverFetch("/api/v1/tokens", { method: "POST", ...jsonBody(input) }));
}

export async function revokeToken(id: string): Promise<void> {
  await serverFetch(`/api/v1/tokens/${seg(id)}`, { method: "DELETE" });
}

export interface ActivityQuery {
  cursor?: string | null;
  tokenId?: string;
  source?: string;
  targetId?: string;
  limit?: number;
}

export async function listActivity(workspaceId: string, q: ActivityQuery = {}): Promise<{ items: ActivityEntry[]; nextCursor: string | null }> {
  const params = new URLSearchParams({ limit: String(q.limit ?? 25) });
  for (const k of ["cursor", "tokenId", "source", "targetId"] as const) {
    const v = q[k];
    if (v) params.set(k, v);
  }
  const page = await json<{ items?: unknown; nextCursor?: unknown }>(await serverFetch(`/api/v1/workspaces/${seg(workspaceId)}/activity?${params}`));
  return { items: Array.isArray(page.items) ? (page.items as ActivityEntry[]) : [], nextCursor: typeof page.nextCursor === "string" ? page.nextCursor : null };
}

/** Undoes one entry; "conflict" when it changed since (repeat with force to undo anyway). */
export async function undoActivity(workspaceId: string, id: string, force = false): Promise<"done" | "conflict"> {
  try {
    await serverFetch(`/api/v1/workspaces/${seg(workspaceId)}/activity/${seg(id)}/undo`, { method: "POST", ...jsonBody(force ? { force: true } : {}) });
    return "done";
  } catch (e) {
    if (e instanceof WorkspaceRequestError && e.status === 409 && e.code === UNDO_CONFLICT) return "conflict";
    throw e;
  }
}

/** Undoes several entries in order; the server stops at the first that fails and names those not run. */
export async function undoSeveral(workspaceId: string, ids: string[], force = false): Promise<UndoManyReply> {
  const r = await json<{ failed?: unknown; notRun?: unknown }>(
    await serverFetch(`/api/v1/workspaces/${seg(workspaceId)}/activity/undo`, { method: "POST", ...jsonBody(force ? { ids, force: true } : { ids }) }),
  );
  const f = r?.failed as { id?: unknown; code?: unknown; message?: unknown } | undefined;
  return {
    ...(f && typeof f.id === "string"
      ? { failed: { id: f.id, ...(typeof f.code === "string" ? { code: f.code } : {}), ...(typeof f.message === "string" ? { message: f.message } : {}) } }
      : {}),
    notRun: Array.isArray(r?.notRun) ? r.notRun.filter((x): x is string => typeof x === "string") : [],
  };
}

// Token texts

export function scopeLabel(scopes: readonly TokenScope[]): string {
  const s = new Set(scopes);
  if (s.has("read") && s.has("write")) return "Read & write";
  if (s.has("write")) return "Write";
  if (s.has("read") && s.has("capture")) return "Read & capture";
  if (s.has("read")) return "Read only";
  return "Capture only";
}

const day = (iso: string) => new Date(iso).toLocaleDateString("en", { day: "numeric", month: "short", year: "numeric" });

export function tokenDescription(t: ApiToken, now = Date.now()): string {
  const parts = [t.workspaceName || "Unknown workspace", scopeLabel(t.scopes), `${t.start}…`, `Created ${day(t.createdAt)}`];
  parts.push(t.lastUsedAt ? `Last used ${day(t.lastUsedAt)}` : "Never used");
  if (t.expiresAt) parts.push(`${Date.parse(t.expiresAt) < now ? "Expired" : "Expires"} ${day(t.expiresAt)}`);
  else parts.push("No expiry");
  const writes = t.writesLast24h ?? 0;
  const limit = t.dailyWriteLimit;
  const canWrite = t.scopes.includes("write");
  if (canWrite && (writes > 0 || limit)) {
    parts.push(limit ? `${writes} of ${limit} changes in the last 24 hours` : `${writes} ${writes === 1 ? "change" : "changes"} in the last 24 hours`);
  }
  return parts.join(" · ");
}

export const LIMIT_HINT = "Enter a whole number from 1 to 1,000,000, or leave it empty.";

/** The daily write limit typed by the user: undefined for none, null when it is not valid. */
export function readDailyLimit(text: string): number | undefined | null {
  const t = text.trim();
  if (!t) return undefined;
  if (!/^\d+$/.test(t)) return null;
  const n = Number(t);
  return n >= 1 && n <= 1000000 ? n : null;
}
