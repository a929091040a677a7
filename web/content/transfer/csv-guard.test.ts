import { describe, expect, it } from "vitest";
import { readCsv, writeCsv } from "./csv";
import { guardCsvField, unguardCsvField } from "./csv-guard";
import { parseCsvNumber } from "./csv-number";

describe("CSV formula guard", () => {
  it.each([
    ["=SUM(A1:A3)", "'=SUM(A1:A3)"],
    ["+1 555 0100 ext", "'+1 555 0100 ext"],
    ["-rm -rf", "'-rm -rf"],
    ["@cmd", "'@cmd"],
    ["\tlead", "'\tlead"],
    ["\rcarriage", "'\rcarriage"],
    ["'=already", "''=already"],
    ["''+x", "'''+x"],
    ["-5", "-5"],
    ["-$1,200.50", "-$1,200.50"],
    ["+12%", "+12%"],
    ["'-5", "'-5"],
    ["'plain", "'plain"],
    ["plain=text", "plain=text"],
    ["", ""],
  ])("%j is written as %j and read back", (field, written) => {
    expect(guardCsvField(field)).toBe(written);
    expect(unguardCsvField(written)).toBe(field);
  });

  it("cleans a field another program guarded the same way", () => {
    expect(unguardCsvField("'=HYPERLINK(\"x\")")).toBe('=HYPERLINK("x")');
    expect(unguardCsvField("'ok")).toBe("'ok");
  });

  it("round-trips headers and cells through a whole file", () => {
    const headers = ["=Name", "Notes"];
    const rows = [["@here", "line\nbreak, \"quoted\""], ["-3", "''-x"]];
    const text = writeCsv(headers.map(guardCsvField), rows.map((r) => r.map(guardCsvField)));
    expect(text.startsWith("'=Name,")).toBe(true);
    const back = readCsv(text);
    expect(back.headers.map(unguardCsvField)).toEqual(headers);
    expect(back.rows.map((r) => r.map(unguardCsvField))).toEqual(rows);
  });
});

describe("CSV numbers", () => {
  it.each([
    ["1,234.5", { value: 1234.5, symbol: null, percent: false, commas: true }],
    ["$1,200", { value: 1200, symbol: "$", percent: false, commas: true }],
    ["-€3.5", { value: -3.5, symbol: "€", percent: false, commas: false }],
    ["(£40)", { value: -40, symbol: "£", percent: false, commas: false }],
    ["12%", { value: 12, symbol: null, percent: true, commas: false }],
    [".5", { value: 0.5, symbol: null, percent: false, commas: false }],
  ])("%s", (text, expected) => {
    expect(parseCsvNumber(text)).toEqual(expected);
  });

  it.each(["", "1,23", "--1", "-$-1", "(-1)", "1.2.3", "$", "12 apples", "1e5"])("%j is not a number", (text) => {
    expect(parseCsvNumber(text)).toBeNull();
  });
});
