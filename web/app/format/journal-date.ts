import { parseJournalDate } from "@/content/journal";
import { formatLocale } from "./locale";

export type JournalLabelStyle = "long" | "weekday" | "short";

const STYLES: Record<JournalLabelStyle, Intl.DateTimeFormatOptions> = {
  long: { weekday: "long", day: "numeric", month: "short" },
  weekday: { weekday: "short" },
  short: { day: "numeric", month: "short" },
};

/** A journal day (YYYY-MM-DD, read as a local date) as a label; the text itself when it is not a day. */
export function formatJournalDate(day: string, locale?: string, style: JournalLabelStyle = "short"): string {
  const date = parseJournalDate(day);
  if (!date) return day;
  return date.toLocaleDateString(formatLocale(locale), STYLES[style] ?? STYLES.short);
}

function utcDay(day: string): number | null {
  const date = parseJournalDate(day);
  return date ? Date.UTC(date.getFullYear(), date.getMonth(), date.getDate()) : null;
}

/** Whole calendar days from `from` to `to` (negative when `to` is earlier); NaN when either is not a day. */
export function dayDifference(from: string, to: string): number {
  const a = utcDay(from);
  const b = utcDay(to);
  return a === null || b === null ? Number.NaN : Math.round((b - a) / 86_400_000);
}
