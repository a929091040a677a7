// Undoing agent changes one after another, and the texts that describe an
// activity entry.
import type { ActivityEntry } from "./api";

export type UndoOutcome = "done" | "conflict";

export interface UndoRun {
  /** Ids undone, in order. */
  done: string[];
  /** On a conflict: the entry that changed since and those not yet run, to ask about and repeat forced. */
  conflict: ActivityEntry[];
  /** The first failure other than a conflict. */
  error: { id: string; message: string } | null;
}

export const UNDO_FAILED = "Could not undo. Try again.";

/** Runs the undos in order and stops at the first conflict or failure. */
export async function runUndos(
  entries: readonly ActivityEntry[],
  undoOne: (entry: ActivityEntry, force: boolean) => Promise<UndoOutcome>,
  force = false,
): Promise<UndoRun> {
  const done: string[] = [];
  for (let i = 0; i < entries.length; i++) {
    const e = entries[i]!;
    let outcome: UndoOutcome;
    try {
      outcome = await undoOne(e, force);
    } catch (err) {
      return { done, conflict: [], error: { id: e.id, message: err instanceof Error && err.message ? err.message : UNDO_FAILED } };
    }
    if (outcome === "conflict") return { done, conflict: entries.slice(i), error: null };
    done.push(e.id);
  }
  return { done, conflict: [], error: null };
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
