import { formatLocale } from "./locale";

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

/**
 * How long ago (or how far ahead) `time` is from `now`, both in milliseconds:
 * "just now" within a minute, then minutes, hours and days in the locale's
 * words ("yesterday" for one day back), and the date from a week on.
 */
export function formatRelativeTime(time: number | Date, now: number | Date = Date.now(), locale?: string): string {
  const at = +time;
  const delta = at - +now;
  const abs = Math.abs(delta);
  const loc = formatLocale(locale);
  if (!Number.isFinite(delta)) return "";
  if (abs < MINUTE) return "just now";
  const words = new Intl.RelativeTimeFormat(loc, { numeric: "auto" });
  if (abs < HOUR) return words.format(Math.trunc(delta / MINUTE), "minute");
  if (abs < DAY) return words.format(Math.trunc(delta / HOUR), "hour");
  if (abs < 7 * DAY) return words.format(Math.trunc(delta / DAY), "day");
  return new Date(at).toLocaleDateString(loc, { day: "numeric", month: "short", year: "numeric" });
}
