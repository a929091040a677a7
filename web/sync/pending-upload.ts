// The upload a user asked for before signing in: remembered in local storage
// for seven days, then offered once a session exists.
import { readLocal, writeLocal } from "@/accounts/server";

export const PENDING_UPLOAD_KEY = "norvane:pending-upload";
export const PENDING_UPLOAD_MAX_AGE_MS = 604800000;

export interface PendingUpload {
  workspaceId: string;
  at: number;
}

/** The remembered upload, or null when there is none, it is malformed or older than seven days. */
export function readPendingUpload(now = Date.now()): PendingUpload | null {
  const raw = readLocal(PENDING_UPLOAD_KEY);
  if (!raw) return null;
  let value: unknown;
  try {
    value = JSON.parse(raw);
  } catch {
    return null;
  }
  if (!value || typeof value !== "object") return null;
  const { workspaceId, at } = value as Record<string, unknown>;
  if (typeof workspaceId !== "string" || !workspaceId || typeof at !== "number" || !Number.isFinite(at)) return null;
  if (now - at > PENDING_UPLOAD_MAX_AGE_MS) return null;
  return { workspaceId, at };
}

export function rememberPendingUpload(workspaceId: string, now = Date.now()): void {
  writeLocal(PENDING_UPLOAD_KEY, JSON.stringify({ workspaceId, at: now } satisfies PendingUpload));
}

export function forgetPendingUpload(): void {
  try {
    globalThis.localStorage?.removeItem(PENDING_UPLOAD_KEY);
  } catch {
    // Blocked storage: nothing was kept either.
  }
}
