// Undoing agent changes together, and the texts that describe an
// activity entry.
import { UNDO_CONFLICT, type ActivityEntry } from "./api";

export interface UndoManyReply {
  /** The first entry that could not be undone; the server stopped there. */
  failed?: { id: string; code?: string; message?: string };
  /** Entries after the failed one, not run. */
  notRun: string[];
}

export interface UndoRun {
  /** Ids undone, in order. */
  done: string[];
  /** On a conflict: the entry that changed since and those not run, to ask about and repeat forced. */
  conflict: ActivityEntry[];
  /** The first failure other than a conflict. */
  error: { id: string; message: string } | null;
}

export const UNDO_FAILED = "Could not undo. Try again.";

/** Undoes the entries together, in order; the server stops at the first failure. */
export async function runUndos(
  entries: readonly ActivityEntry[],
  undoMany: (ids: string[], force: boolean) => Promise<UndoManyReply>,
  force = false,
): Promise<UndoRun> {
  const ids = entries.map((e) => e.id);
  let reply: UndoManyReply;
  try {
    reply = await undoMany(ids, force);
  } catch (err) {
    return { done: [], conflict: [], error: { id: ids[0] ?? "", message: err instanceof Error && err.message ? err.message : UNDO_FAILED } };
  }
  const failed = reply.failed && ids.includes(reply.failed.id) ? reply.failed : null;
  if (!failed) return { done: ids, conflict: [], error: null };
  const notRun = new Set(reply.notRun);
  const done = ids.filter((id) => id !== failed.id && !notRun.has(id));
  if (failed.code === UNDO_CONFLICT) return { done, conflict: entries.filter((e) => e.id === failed.id || notRun.has(e.id)), error: null };
  return { done, conflict: [], error: { id: failed.id, message: failed.message || UNDO_FAILED } };
}

/** The entries of one page that can still be undone, newest first. */
export function pageUndoable(entries: readonly ActivityEntry[], pageId: string): ActivityEntry[] {
  return entries
    .filter((e) => e.targetId === pageId && e.undoable && !e.undoneAt)
    .sort((a, b) => Date.parse(b.createdAt) - Date.parse(a.createdAt));
}

export function ago(iso: string, now = Date.now()): string {
  const s = Math.max(0, (now - Date.parse(iso)) / 1000);
  if (s < 60) return "just now";
  if (s < 3600) return `${Math.floor(s / 60)} min ago`;
  if (s < 86400) return `${Math.floor(s / 3600)} h ago`;
  return `${Math.floor(s / 86400)} d ago`;
}

/** Who made a change: Norvane AI for the chat, else the token's name. */
export function entryAuthor(e: ActivityEntry, tokenName?: string): string {
  return e.source === "chat" ? "Norvane AI" : tokenName || e.tokenName || "Deleted token";
}
