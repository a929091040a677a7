import { describe, expect, it } from "vitest";
import { isId, journalId, journalDateOfId, localDate, newId } from "@/content/ids";
import { isJournalDate, journalTitle, shiftJournalDate } from "@/content/journal";

describe("identifiers", () => {
  it("makes distinct ids that pass the check", () => {
    const ids = new Set(Array.from({ length: 200 }, newId));
    expect(ids.size).toBe(200);
    for (const id of ids) expect(isId(id)).toBe(true);
  });

  it.each([
    ["abcdefghijklmnopqrstu", true],
    ["ABC_def-0123456789xyz", true],
    ["abcdefghij.lmnopqrstu", false],
    ["abcdefghijklmnopqrst", false],
    ["abcdefghijklmnopqrstuv", false],
  ])("isId(%j) is %s", (value, ok) => expect(isId(value)).toBe(ok));
});

describe("journal days", () => {
  it("derives a fixed id that is itself an identifier", () => {
    expect(journalId("2025-03-09")).toBe("jrnl-2025-03-09-00000");
    expect(journalId(new Date(2025, 2, 9, 23, 59))).toBe("jrnl-2025-03-09-00000");
    expect(isId(journalId("1999-12-31"))).toBe(true);
    expect(journalDateOfId("jrnl-2025-03-09-00000")).toBe("2025-03-09");
    expect(journalDateOfId(newId())).toBeNull();
  });

  it("uses the local date", () => {
    expect(localDate(new Date(2024, 0, 1, 0, 0, 1))).toBe("2024-01-01");
  });

  it.each([
    ["2025-02-28", true],
    ["2024-02-29", true],
    ["2025-02-30", false],
    ["2025-13-01", false],
    ["2025-3-9", false],
    ["", false],
  ])("isJournalDate(%j) is %s", (text, ok) => expect(isJournalDate(text)).toBe(ok));

  it("shifts by calendar days across months and years", () => {
    expect(shiftJournalDate("2025-03-01", -1)).toBe("2025-02-28");
    expect(shiftJournalDate("2025-01-01", -1)).toBe("2024-12-31");
    expect(shiftJournalDate("2025-03-30", 2)).toBe("2025-04-01");
  });

  it("titles a day with the long date, falling back to en-US", () => {
    expect(journalTitle("2025-03-09", "en-US")).toBe("Sunday, March 9, 2025");
    expect(journalTitle("2025-03-09", "not a locale!")).toBe("Sunday, March 9, 2025");
  });
});
