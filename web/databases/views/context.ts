// What a query needs to know about its viewer.
import { TZDate } from "@date-fns/tz";
import { addDays, addMonths, format, startOfDay, subDays, subMonths } from "date-fns";
import { isTimeZone } from "../dates";
import type { Period } from "./operators";

export interface QueryContext {
  /** Milliseconds since the epoch. */
  now: number;
  timeZone: string;
  locale: string;
  userId: string;
  userName?: (id: string) => string | undefined;
}

const zoneOk = new Map<string, boolean>();

/** The zone when the runtime knows it, else UTC. */
export function usableZone(timeZone: string | undefined): string {
  if (!timeZone) return "UTC";
  let ok = zoneOk.get(timeZone);
  if (ok === undefined) {
    ok = isTimeZone(timeZone);
    zoneOk.set(timeZone, ok);
  }
  return ok ? timeZone : "UTC";
}

const DAY_FORMAT = "yyyy-MM-dd";

/** The viewer's calendar day at `now` in the zone. */
export function todayIn(now: number, timeZone: string): string {
  return format(new TZDate(now, usableZone(timeZone)), DAY_FORMAT);
}

/** The first and last day of a period, counted from the viewer's today. */
export function periodRange(period: Period, now: number, timeZone: string): [string, string] {
  const today = startOfDay(new TZDate(now, usableZone(timeZone)));
  const day = (d: Date): string => format(d, DAY_FORMAT);
  switch (period) {
    case "today":
      return [day(today), day(today)];
    case "past_week":
      return [day(subDays(today, 7)), day(today)];
    case "past_month":
      return [day(subMonths(today, 1)), day(today)];
    case "next_week":
      return [day(today), day(addDays(today, 7))];
    case "next_month":
      return [day(today), day(addMonths(today, 1))];
  }
}
