import { describe, expect, it } from "vitest";
import { formatFileSize } from "./file-size";
import { formatRelativeTime } from "./relative-time";
import { dayDifference, formatJournalDate } from "./journal-date";

describe("file size", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [10239, "10 KB"],
    [10240, "10 KB"],
    [1024 ** 2 * 2.25, "2.3 MB"],
    [1024 ** 3 * 700, "700 GB"],
    [5 * 1024 ** 5, "5120 TB"],
    [-5, "0 B"],
    [Number.NaN, "0 B"],
  ])("%d bytes read %s", (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text);
  });
});

describe("relative time", () => {
  const now = new Date(2025, 2, 15, 12, 0, 0).getTime();
  const words = (locale: string) => new Intl.RelativeTimeFormat(locale, { numeric: "auto" });
  const min = 60_000;
  const hour = 60 * min;
  const day = 24 * hour;

  it.each([
    [now - 59_000, "just now"],
    [now + 30_000, "just now"],
    [now - 90_000, words("en-US").format(-1, "minute")],
    [now - 59 * min, words("en-US").format(-59, "minute")],
    [now - 3 * hour, words("en-US").format(-3, "hour")],
    [now - 26 * hour, words("en-US").format(-1, "day")],
    [now - 6 * day, words("en-US").format(-6, "day")],
    [now + 2 * hour, words("en-US").format(2, "hour")],
  ])("reads %d as %s", (time, text) => {
    expect(formatRelativeTime(time, now)).toBe(text);
  });

  it("says yesterday for one day back", () => {
    expect(formatRelativeTime(now - day, now)).toBe("yesterday");
  });

  it("shows the date from a week on, in the caller's locale", () => {
    const then = now - 30 * day;
    const opts: Intl.DateTimeFormatOptions = { day: "numeric", month: "short", year: "numeric" };
    expect(formatRelativeTime(then, now)).toBe(new Date(then).toLocaleDateString("en-US", opts));
    expect(formatRelativeTime(then, now, "de-DE")).toBe(new Date(then).toLocaleDateString("de-DE", opts));
    expect(formatRelativeTime(then, now, "not a locale!")).toBe(new Date(then).toLocaleDateString("en-US", opts));
  });
});

describe("journal dates", () => {
  const local = new Date(2025, 0, 5);
  it.each([
    ["long", { weekday: "long", day: "numeric", month: "short" }],
    ["weekday", { weekday: "short" }],
    ["short", { day: "numeric", month: "short" }],
  ] as const)("labels a day in the %s style", (style, opts) => {
    expect(formatJournalDate("2025-01-05", "en-US", style)).toBe(local.toLocaleDateString("en-US", opts));
    expect(formatJournalDate("2025-01-05", "fr-FR", style)).toBe(local.toLocaleDateString("fr-FR", opts));
  });

  it("leaves a text that is not a day as it is", () => {
    expect(formatJournalDate("2025-02-30")).toBe("2025-02-30");
  });

  it.each([
    ["2025-03-01", "2025-03-31", 30],
    ["2025-03-31", "2025-03-01", -30],
    ["2024-02-28", "2024-03-01", 2],
    ["2025-10-25", "2025-10-27", 2],
    ["2025-01-01", "bad", Number.NaN],
  ])("counts days from %s to %s", (a, b, n) => {
    expect(dayDifference(a, b)).toBe(n);
  });
});
