// Date suggestions of the "@" menu, relative to today in local time.
import { addDays, addMonths, format, isValid, parse } from "date-fns";

export interface DateSuggestion {
  label: string;
  /** "YYYY-MM-DD" of the local calendar. */
  date: string;
}

const WEEKDAYS = ["sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"];
const MAX = 5;

const ymd = (d: Date) => format(d, "yyyy-MM-dd");
const capital = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);

/** The next `weekday` after `today` (a full week on when today is that day). */
function nextWeekday(today: Date, weekday: number): Date {
  const ahead = (weekday - today.getDay() + 7) % 7 || 7;
  return addDays(today, ahead);
}

function lastWeekday(today: Date, weekday: number): Date {
  const back = (today.getDay() - weekday + 7) % 7 || 7;
  return addDays(today, -back);
}

export function datePresets(today: Date): DateSuggestion[] {
  const day = new Date(today.getFullYear(), today.getMonth(), today.getDate());
  return [
    { label: "Today", date: ymd(day) },
    { label: "Tomorrow", date: ymd(addDays(day, 1)) },
    { label: "Yesterday", date: ymd(addDays(day, -1)) },
    { label: "Next week", date: ymd(addDays(day, 7)) },
    // date-fns clamps to the last day of the shorter month.
    { label: "Next month", date: ymd(addMonths(day, 1)) },
    ...WEEKDAYS.map((w, i) => ({ label: `Next ${capital(w)}`, date: ymd(nextWeekday(day, i)) })),
    ...WEEKDAYS.map((w, i) => ({ label: `Last ${capital(w)}`, date: ymd(lastWeekday(day, i)) })),
  ];
}

/** A real calendar day written "YYYY-MM-DD", or null. */
export function parseIsoDay(text: string): Date | null {
  if (!/^\d{4}-\d{2}-\d{2}$/.test(text)) return null;
  const d = parse(text, "yyyy-MM-dd", new Date(2000, 0, 1));
  return isValid(d) && ymd(d) === text ? d : null;
}

export function dateSuggestions(query: string, today: Date = new Date()): DateSuggestion[] {
  const q = query.trim().toLowerCase().replace(/\s+/g, " ");
  const presets = datePresets(today);
  if (q === "") return presets.slice(0, 3);
  const day = new Date(today.getFullYear(), today.getMonth(), today.getDate());
  const out: DateSuggestion[] = [];
  const iso = parseIsoDay(q);
  if (iso) out.push({ label: q, date: q });
  const relative = /^in (\d{1,3}) (day|days|week|weeks|month|months)$/.exec(q);
  if (relative) {
    const n = Number(relative[1]);
    const unit = relative[2];
    const date = unit.startsWith("day") ? addDays(day, n) : unit.startsWith("week") ? addDays(day, 7 * n) : addMonths(day, n);
    out.push({ label: `In ${n} ${unit}`, date: ymd(date) });
  }
  if (q.length >= 2) {
    WEEKDAYS.forEach((w, i) => {
      if (w.startsWith(q)) out.push({ label: capital(w), date: ymd(nextWeekday(day, i)) });
    });
  }
  for (const p of presets) {
    if (p.label.toLowerCase().startsWith(q) && !out.some((o) => o.label === p.label)) out.push(p);
  }
  return out.slice(0, MAX);
}
