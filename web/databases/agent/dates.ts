// Dates as the assistant writes them: days, times with Z, an offset or the
// context's time zone, and ranges.
import { isDay, isTimeZone, realDay, wallTimeToUtc } from "../dates";
import type { DateValue, Property } from "../types";
import { AgentInputError, invalidCell, quote } from "./errors";

export const DATE_HINT =
  'Use YYYY-MM-DD, or YYYY-MM-DDTHH:mm with Z or an offset (2026-12-08T14:30Z, 2026-12-08T14:30+07:00), and ".." or "->" between two dates for a range.';

const TIME = /^(\d{4}-\d{2}-\d{2})[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d+))?)?\s*(Z|[+-]\d{2}(?::?\d{2})?)?$/i;
const RANGE = /\s*(?:\.\.|->|→)\s*/;

const cell = (message: string): AgentInputError => new AgentInputError("INVALID_CELL", message);

function readPart(part: string, timeZone: string | undefined): string {
  if (isDay(part)) return part;
  const m = TIME.exec(part);
  if (!m) throw cell(`${quote(part)} is not a date. ${DATE_HINT}`);
  const [, day, hh, mi, ss, frac, zone] = m;
  const [y, mo, d] = day.split("-").map(Number);
  if (!realDay(y, mo, d)) throw cell(`${quote(day)} is not a calendar day.`);
  const h = Number(hh);
  const min = Number(mi);
  const s = ss === undefined ? 0 : Number(ss);
  if (h > 23 || min > 59 || s > 59) throw cell(`${quote(part)} has an invalid time.`);
  const ms = frac === undefined ? 0 : Number(frac.slice(0, 3).padEnd(3, "0"));
  const t = new Date(0);
  t.setUTCFullYear(y, mo - 1, d);
  t.setUTCHours(h, min, s, ms);
  const wall = t.getTime();
  let at: number;
  if (zone === undefined) {
    if (!timeZone) throw cell(`${quote(part)} has a time but no time zone. Add Z or an offset such as +07:00.`);
    if (!isTimeZone(timeZone)) throw new AgentInputError("INVALID_INPUT", `Unknown time zone ${quote(timeZone)}`);
    at = wallTimeToUtc(wall, timeZone);
  } else if (zone.toUpperCase() === "Z") {
    at = wall;
  } else {
    const digits = zone.slice(1).replace(":", "");
    const oh = Number(digits.slice(0, 2));
    const om = digits.length > 2 ? Number(digits.slice(2)) : 0;
    if (oh > 23 || om > 59) throw cell(`${quote(zone)} is not a valid offset.`);
    const sign = zone[0] === "-" ? -1 : 1;
    at = wall - sign * (oh * 60 + om) * 60000;
  }
  return new Date(at).toISOString();
}

/** A date or range given as text, as a date cell value; null for empty text. */
export function readAgentDate(p: Property, text: string, timeZone?: string): DateValue | null {
  const t = text.trim();
  if (t === "") return null;
  const parts = t.split(RANGE);
  if (parts.length > 2 || parts.some((x) => x === "")) throw invalidCell(p, text, DATE_HINT);
  const [start, end] = parts.map((x) => readPart(x, timeZone));
  return end === undefined ? { start } : { start, end };
}
