import { describe, expect, it } from "vitest";
import { formatCell, parseCellText, readCell, validateCell } from "./cells";
import { formatNumber, parseNumberText } from "./numbers";
import { foldText } from "./text";
import { endsBeforeStart } from "./dates";
import type { Property, PropertyType, SnapshotRow } from "./types";

const prop = (type: PropertyType, extra: Partial<Property> = {}): Property => ({
  id: "p".repeat(21),
  name: "P",
  type,
  order: "a0",
  options: [],
  ...extra,
});
const options = [
  { id: "o1", name: "red", color: "red" as const, order: "a0" },
  { id: "o2", name: "Blue", color: "blue" as const, order: "a1" },
];
const row = (cells: Record<string, unknown> = {}, extra: Partial<SnapshotRow> = {}): SnapshotRow => ({
  id: "r",
  order: "a0",
  createdAt: 0,
  createdBy: "",
  editedAt: 0,
  editedBy: "",
  cells,
  ...extra,
});

describe("parseNumberText", () => {
  // Separators come from the runtime's own locale data.
  const sep = (locale: string) => {
    const parts = new Intl.NumberFormat(locale).formatToParts(12345.6);
    return {
      group: parts.find((p) => p.type === "group")!.value,
      decimal: parts.find((p) => p.type === "decimal")!.value,
    };
  };
  it.each(["en-US", "de-DE", "fr-FR"])("reads grouped and decimal numbers in %s", (locale) => {
    const { group, decimal } = sep(locale);
    expect(parseNumberText(`1${group}234${decimal}5`, locale)).toBe(1234.5);
    expect(parseNumberText(new Intl.NumberFormat(locale).format(-9876543.25), locale)).toBe(-9876543.25);
    expect(parseNumberText(`(12${decimal}5)`, locale)).toBe(-12.5);
    expect(parseNumberText(`−3`, locale)).toBe(-3);
    expect(parseNumberText(new Intl.NumberFormat(locale, { style: "currency", currency: "EUR" }).format(12), locale)).toBe(12);
  });

  it.each([
    ["$12", 12],
    ["50%", 50],
    ["  7 ", 7],
    [".5", 0.5],
    ["12abc34", null],
    ["1e5", null],
    ["USD 12", 12],
    ["12 EUR", 12],
    ["12k", null],
    ["abc 12", null],
    ["1-2", null],
    ["1.2.3", null],
    ["", null],
    ["-", null],
    ["$", null],
  ])("en-US %j reads %j", (text, want) => {
    expect(parseNumberText(text, "en-US")).toBe(want);
  });

  // A copied currency cell pastes back: the texts come from the runtime's own formatting.
  it.each([
    ["en-US", "USD"],
    ["de-DE", "EUR"],
    ["fr-FR", "EUR"],
    ["sv-SE", "SEK"],
    ["de-CH", "CHF"],
    ["en-US", "CHF"],
    ["fr-FR", "JPY"],
  ])("reads back a %s cell in %s", (locale, currency) => {
    const shown = formatNumber(-1234.5, { format: "currency", currency }, locale);
    expect(parseNumberText(shown, locale)).toBe(-1234.5);
    expect(parseNumberText(formatNumber(12, { format: "currency", currency }, locale), locale)).toBe(12);
  });
});

describe("parseCellText", () => {
  it("reads checkbox words and refuses others", () => {
    const p = prop("checkbox");
    for (const t of ["yes", "X", "✓", " TRUE "]) expect(parseCellText(p, t)).toEqual({ ok: true, value: true });
    for (const t of ["no", "", "unchecked"]) expect(parseCellText(p, t)).toEqual({ ok: true, value: false });
    expect(parseCellText(p, "maybe")).toEqual({ ok: false, reason: "invalid-checkbox" });
  });

  it("names only the unknown options of a multi-select", () => {
    const p = prop("multi_select", { options });
    expect(parseCellText(p, "Red, blue, Purple")).toEqual({ ok: false, reason: "unknown-option", unknown: ["Purple"] });
    expect(parseCellText(p, "RED, red ,blue")).toEqual({ ok: true, value: ["o1", "o2"] });
    expect(parseCellText(p, " , ")).toEqual({ ok: true, value: null });
  });

  it.each(["en-US", "de-DE", "fr-FR"])("reads numbers in %s", (locale) => {
    const text = new Intl.NumberFormat(locale).format(1234.5);
    expect(parseCellText(prop("number"), text, { locale })).toEqual({ ok: true, value: 1234.5 });
    expect(parseCellText(prop("number"), "abc", { locale })).toEqual({ ok: false, reason: "invalid-number" });
  });

  it("joins lines for titles, keeps them for text and cuts long text", () => {
    expect(parseCellText(prop("title"), "a \n\n b")).toEqual({ ok: true, value: "a b" });
    expect(parseCellText(prop("text"), "a\nb")).toEqual({ ok: true, value: "a\nb" });
    expect(parseCellText(prop("url"), "  \n ")).toEqual({ ok: true, value: null });
    const long = parseCellText(prop("text"), "x".repeat(10001));
    expect(long).toMatchObject({ ok: true, truncated: true });
    expect((long as { value: string }).value).toHaveLength(10000);
  });

  it("reads dates and ranges", () => {
    const p = prop("date");
    expect(parseCellText(p, "2024-05-01 → 2024-05-09")).toEqual({ ok: true, value: { start: "2024-05-01", end: "2024-05-09" } });
    expect(parseCellText(p, "2024-05-01->2024-05-02T10:00Z")).toEqual({
      ok: true,
      value: { start: "2024-05-01", end: "2024-05-02T10:00Z" },
    });
    for (const t of ["2024-02-30", "tomorrow", "2024-05-09 -> 2024-05-01"]) {
      expect(parseCellText(p, t)).toEqual({ ok: false, reason: "invalid-date" });
    }
  });

  it("resolves people and reports unknown ones", () => {
    const users: Record<string, string> = { Ann: "u1", Bob: "u2" };
    const opts = { userByName: (n: string) => users[n] };
    expect(parseCellText(prop("person"), "Ann, Bob, Ann", opts)).toEqual({ ok: true, value: ["u1", "u2"] });
    expect(parseCellText(prop("person"), "Ann, Eve", opts)).toEqual({ ok: false, reason: "unknown-user", unknown: ["Eve"] });
    expect(parseCellText(prop("created_by"), "Ann")).toEqual({ ok: false, reason: "read-only" });
  });
});

describe("date ranges", () => {
  // Times on one UTC day with the end first; a day against a time read in the zone.
  it.each([
    ["two times on one UTC day, end first", "2024-05-02T15:00:00.000Z", "2024-05-02T09:00:00.000Z", "UTC", true],
    ["two times in order", "2024-05-02T09:00:00.000Z", "2024-05-02T15:00:00.000Z", "UTC", false],
    ["a day then a time that is the day before in Los Angeles", "2024-05-02", "2024-05-02T03:00:00.000Z", "America/Los_Angeles", true],
    ["the same pair in Tokyo", "2024-05-02", "2024-05-02T03:00:00.000Z", "Asia/Tokyo", false],
    ["a time then the day it falls on in Tokyo", "2024-05-01T20:00:00.000Z", "2024-05-02", "Asia/Tokyo", false],
    ["the same pair in Los Angeles", "2024-05-03T20:00:00.000Z", "2024-05-02", "America/Los_Angeles", true],
    ["two days", "2024-05-03", "2024-05-02", "UTC", true],
  ])("%s", (_name, start, end, zone, before) => {
    expect(endsBeforeStart(start, end, zone)).toBe(before);
  });

  it("refuses a written or typed range whose end time is before its start on one day", () => {
    const p = prop("date");
    const bad = { start: "2024-05-02T15:00:00.000Z", end: "2024-05-02T09:00:00.000Z" };
    expect(() => validateCell(p, bad)).toThrow();
    expect(parseCellText(p, `${bad.start} → ${bad.end}`)).toEqual({ ok: false, reason: "invalid-date" });
    expect(validateCell(p, { start: bad.end, end: bad.start })).toEqual({ start: bad.end, end: bad.start });
  });
});

describe("validateCell", () => {
  it("turns empty values into no value", () => {
    expect(validateCell(prop("checkbox"), false)).toBeNull();
    expect(validateCell(prop("multi_select", { options }), [])).toBeNull();
    expect(validateCell(prop("text"), "")).toBeNull();
    expect(validateCell(prop("url"), "  ")).toBeNull();
    expect(validateCell(prop("person"), ["u1", "", "u1", 3])).toEqual(["u1"]);
  });

  it("refuses values that do not fit, with the exact messages", () => {
    expect(() => validateCell(prop("select", { options }), "gone")).toThrow("Invalid select value");
    expect(() => validateCell(prop("multi_select", { options }), ["o1", "gone"])).toThrow("Invalid multi_select value");
    expect(() => validateCell(prop("number"), Number.NaN)).toThrow("Invalid number value");
    expect(() => validateCell(prop("created_time"), null)).toThrow("created_time cells are read-only");
    expect(() => validateCell(prop("text"), "x".repeat(10001))).toThrow(new RangeError("Text is over 10000 characters"));
  });

  it("compares range ends that are times as times", () => {
    const p = prop("date");
    expect(() => validateCell(p, { start: "2024-05-02T10:00Z", end: "2024-05-02T09:00Z" })).toThrow("Invalid date value");
    expect(() => validateCell(p, { start: "2024-05-02T00:30Z", end: "2024-05-01T23:30Z" })).toThrow("Invalid date value");
  });
});

describe("readCell and formatCell", () => {
  it("reads stale values as nothing", () => {
    expect(readCell(prop("select", { options }), row({ ["p".repeat(21)]: "gone" }))).toBeNull();
    expect(readCell(prop("number"), row({ ["p".repeat(21)]: "12" }))).toBeNull();
    expect(readCell(prop("date"), row({ ["p".repeat(21)]: { start: "2024-13-01" } }))).toBeNull();
    expect(readCell(prop("checkbox"), row())).toBe(false);
    expect(readCell(prop("created_time"), row({}, { createdAt: Date.UTC(2024, 0, 2) }))).toEqual({
      start: "2024-01-02T00:00:00.000Z",
    });
  });

  it("shows values in the locale", () => {
    const n = (format: "plain" | "commas" | "percent" | "currency", currency?: string) =>
      prop("number", { number: { format, currency } });
    expect(formatCell(n("plain"), 1234.5)).toBe("1234.5");
    expect(formatCell(n("commas"), 1234.5, { locale: "de-DE" })).toBe(new Intl.NumberFormat("de-DE").format(1234.5));
    expect(formatCell(n("percent"), 50)).toBe("50%");
    expect(formatCell(n("currency", "EUR"), 3.456, { locale: "fr-FR" })).toBe(
      new Intl.NumberFormat("fr-FR", { style: "currency", currency: "EUR" }).format(3.46),
    );
    expect(formatCell(n("currency", "NOPE!"), 1234)).toBe("1,234");
    expect(formatCell(prop("unique_id", { prefix: "NV" }), 7)).toBe("NV-7");
    expect(formatCell(prop("multi_select", { options }), ["o2", "gone", "o1"])).toBe("Blue, red");
    expect(formatCell(prop("checkbox"), null)).toBe("No");
    const day = new Intl.DateTimeFormat("en-US", { dateStyle: "medium", timeZone: "UTC" }).format(Date.UTC(2024, 4, 1));
    expect(formatCell(prop("date"), { start: "2024-05-01", end: "2024-05-01" })).toBe(`${day} → ${day}`);
    const instant = new Intl.DateTimeFormat("en-US", {
      dateStyle: "medium",
      timeStyle: "short",
      timeZone: "Asia/Tokyo",
    }).format(Date.UTC(2024, 4, 1, 20));
    expect(formatCell(prop("date"), { start: "2024-05-01T20:00Z" }, { timeZone: "Asia/Tokyo" })).toBe(instant);
  });

  it("folds case and accents", () => {
    expect(foldText("Ärger Café")).toBe("arger cafe");
    expect(foldText("ABC")).toBe("abc");
  });
});
