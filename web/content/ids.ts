// Random identifiers and the fixed ids of journal days.
import { nanoid } from "nanoid";

/** Length of every random identifier. */
export const ID_LENGTH = 21;
export const ID_PATTERN = /^[A-Za-z0-9_-]{21}$/;

/**
 * A fresh 21-character identifier over the URL-safe alphabet; each character
 * comes from one byte of the cryptographic random source masked to 6 bits.
 */
export function newId(): string {
  return nanoid(ID_LENGTH);
}

export function isId(value: unknown): value is string {
  return typeof value === "string" && ID_PATTERN.test(value);
}

const pad = (n: number, width = 2): string => String(n).padStart(width, "0");

/** The local calendar date of an instant as YYYY-MM-DD. */
export function localDate(at: Date = new Date()): string {
  return `${pad(at.getFullYear(), 4)}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}`;
}

/** Today's date in local time as YYYY-MM-DD. */
export function todayDate(): string {
  return localDate(new Date());
}

/**
 * The fixed page id of one journal day ("jrnl-2025-03-09-00000"), the same on
 * every device so two devices opening the same day make one node.
 * Accepts a YYYY-MM-DD text or a Date (read as a local date).
 */
export function journalId(date: string | Date): string {
  const day = typeof date === "string" ? date : localDate(date);
  return `jrnl-${day}-00000`;
}

const JOURNAL_ID = /^jrnl-(\d{4}-\d{2}-\d{2})-00000$/;

/** The YYYY-MM-DD day a journal id names, or null for any other id. */
export function journalDateOfId(id: string): string | null {
  return JOURNAL_ID.exec(id)?.[1] ?? null;
}
