// Journal day dates: validation, calendar arithmetic and titles.

const DATE_PATTERN = /^(\d{4})-(\d{2})-(\d{2})$/;

export const DEFAULT_LOCALE = "en-US";

/** The day as a local Date at midnight, or null when it is not a real day. */
export function parseJournalDate(text: string): Date | null {
  const m = typeof text === "string" ? DATE_PATTERN.exec(text) : null;
  if (!m) return null;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const at = new Date(y, mo - 1, d);
  // Date rolls 2025-02-30 over into March; a real day reads back unchanged.
  if (at.getFullYear() !== y || at.getMonth() !== mo - 1 || at.getDate() !== d) return null;
  return at;
}

export function isJournalDate(text: unknown): text is string {
  return typeof text === "string" && parseJournalDate(text) !== null;
}

/** Fails with "Invalid journal date: " and the text unless it is a real day. */
export function assertJournalDate(text: string): void {
  if (!isJournalDate(text)) throw new Error(`Invalid journal date: ${text}`);
}

/** The date `days` calendar days after `date` (negative: earlier), independent of time zones. */
export function shiftJournalDate(date: string, days: number): string {
  assertJournalDate(date);
  const [y, m, d] = date.split("-").map(Number);
  const at = new Date(Date.UTC(y, m - 1, d + days));
  const pad = (n: number, w = 2) => String(n).padStart(w, "0");
  return `${pad(at.getUTCFullYear(), 4)}-${pad(at.getUTCMonth() + 1)}-${pad(at.getUTCDate())}`;
}

function usableLocale(locale: string | undefined): string {
  if (!locale) return DEFAULT_LOCALE;
  try {
    return Intl.DateTimeFormat.supportedLocalesOf([locale]).length ? locale : DEFAULT_LOCALE;
  } catch {
    return DEFAULT_LOCALE;
  }
}

/** The long date of a journal day in the locale: weekday, day, month and year written out. */
export function journalTitle(date: string, locale?: string): string {
  const at = parseJournalDate(date);
  if (!at) return date;
  return at.toLocaleDateString(usableLocale(locale), {
    weekday: "long",
    year: "numeric",
    month: "long",
    day: "numeric",
  });
}
