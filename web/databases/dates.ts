// Date cell ends: days (YYYY-MM-DD) and UTC instants, the day an instant
// falls on in a time zone, calendar arithmetic and display texts.
import { tzOffset } from "@date-fns/tz";

const DAY = /^(\d{4})-(\d{2})-(\d{2})$/;
const INSTANT = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2}(\.\d+)?)?Z$/;
const DAY_MS = 86400000;

/** A YYYY-MM-DD text naming a day that exists in the calendar. */
export function isDay(v: unknown): v is string {
  if (typeof v !== "string") return false;
  const m = DAY.exec(v);
  if (!m) return false;
  return realDay(Number(m[1]), Number(m[2]), Number(m[3]));
}

export function realDay(y: number, mo: number, d: number): boolean {
  if (mo < 1 || mo > 12 || d < 1) return false;
  return d <= daysInMonth(y, mo);
}

export function daysInMonth(y: number, mo: number): number {
  const t = new Date(Date.UTC(2000, mo, 0));
  t.setUTCFullYear(y, mo, 0);
  return t.getUTCDate();
}

/** An ISO instant in UTC ("2024-05-01T10:00Z", seconds and fraction optional) that parses as a time. */
export function isInstant(v: unknown): v is string {
  return typeof v === "string" && INSTANT.test(v) && !Number.isNaN(Date.parse(v));
}

export const isDateEnd = (v: unknown): v is string => isDay(v) || isInstant(v);

/** The day as milliseconds at UTC midnight. */
export function dayToUtc(day: string): number {
  const [y, m, d] = day.split("-").map(Number);
  const t = new Date(0);
  t.setUTCFullYear(y, m - 1, d);
  return t.getTime();
}

const pad = (n: number, w = 2): string => String(n).padStart(w, "0");

/** The YYYY-MM-DD text of the UTC calendar day of a time in milliseconds. */
export function utcDay(ms: number): string {
  const t = new Date(ms);
  return `${pad(t.getUTCFullYear(), 4)}-${pad(t.getUTCMonth() + 1)}-${pad(t.getUTCDate())}`;
}

const zoneCache = new Map<string, Map<number, number>>();

/** The zone's UTC offset in minutes at a time; NaN for an unknown zone. */
export function zoneOffset(timeZone: string, ms: number): number {
  if (timeZone === "UTC") return 0;
  let days = zoneCache.get(timeZone);
  if (!days) {
    days = new Map();
    zoneCache.set(timeZone, days);
  }
  // Most days have one offset throughout; those with a change are computed exactly.
  const day = Math.floor(ms / DAY_MS);
  let off = days.get(day);
  if (off === undefined) {
    const a = tzOffset(timeZone, new Date(day * DAY_MS));
    const b = tzOffset(timeZone, new Date((day + 1) * DAY_MS));
    off = a === b ? a : Number.NaN;
    days.set(day, off);
    if (Number.isNaN(a)) return a;
  }
  return Number.isNaN(off) ? tzOffset(timeZone, new Date(ms)) : off;
}

/** Whether the runtime knows the time zone. */
export function isTimeZone(timeZone: string): boolean {
  try {
    new Intl.DateTimeFormat("en-US", { timeZone });
    return true;
  } catch {
    return false;
  }
}

/** The calendar day of a date end in a zone: a day is itself, an instant the day it falls on there. */
export function dayIn(end: string, timeZone = "UTC"): string {
  if (end.length === 10) return end;
  const ms = Date.parse(end);
  const off = zoneOffset(timeZone, ms);
  return utcDay(Number.isNaN(off) ? ms : ms + off * 60000);
}

/** The device's time zone, or UTC when the runtime does not say. */
export function deviceTimeZone(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || "UTC";
  } catch {
    return "UTC";
  }
}

/**
 * Whether a range's end lies before its start: two times compare as times,
 * two days as days, and a day with a time by the time's day in the zone.
 */
export function endsBeforeStart(start: string, end: string, timeZone: string = deviceTimeZone()): boolean {
  const startDay = start.length === 10;
  const endDay = end.length === 10;
  if (!startDay && !endDay) return Date.parse(end) < Date.parse(start);
  if (startDay && endDay) return end < start;
  return dayIn(end, timeZone) < dayIn(start, timeZone);
}

/** The instant at which a wall-clock time in a zone happens (NaN for an unknown zone). */
export function wallTimeToUtc(wallAsUtc: number, timeZone: string): number {
  const first = tzOffset(timeZone, new Date(wallAsUtc));
  if (Number.isNaN(first)) return Number.NaN;
  const guess = wallAsUtc - first * 60000;
  const second = tzOffset(timeZone, new Date(guess));
  return second === first ? guess : wallAsUtc - second * 60000;
}

/** `n` calendar days after a day (negative: earlier). */
export function addDays(day: string, n: number): string {
  return utcDay(dayToUtc(day) + n * DAY_MS);
}

/** `n` calendar months after a day, keeping the day of the month clamped to the month's last day. */
export function addMonths(day: string, n: number): string {
  const [y, m, d] = day.split("-").map(Number);
  const total = y * 12 + (m - 1) + n;
  const ty = Math.floor(total / 12);
  const tm = (total % 12) + 1;
  return `${pad(ty, 4)}-${pad(tm)}-${pad(Math.min(d, daysInMonth(ty, tm)))}`;
}

const dateFormats = new Map<string, Intl.DateTimeFormat>();

function dateFormat(locale: string, timeZone: string, withTime: boolean): Intl.DateTimeFormat {
  const key = `${locale}|${timeZone}|${withTime}`;
  let f = dateFormats.get(key);
  if (!f) {
    const opts: Intl.DateTimeFormatOptions = withTime
      ? { dateStyle: "medium", timeStyle: "short", timeZone }
      : { dateStyle: "medium", timeZone: "UTC" };
    try {
      f = new Intl.DateTimeFormat(locale, opts);
    } catch {
      f = new Intl.DateTimeFormat("en-US", { ...opts, timeZone: withTime ? "UTC" : "UTC" });
    }
    dateFormats.set(key, f);
  }
  return f;
}

/** A day in the locale's medium date style; an instant with the short time in the zone. */
export function formatDateEnd(end: string, locale = "en-US", timeZone = "UTC"): string {
  if (end.length === 10) return dateFormat(locale, "UTC", false).format(dayToUtc(end));
  return dateFormat(locale, timeZone, true).format(Date.parse(end));
}
