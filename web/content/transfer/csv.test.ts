import { describe, expect, it } from "vitest";
import { parseCsvRecords, readCsv, writeCsv } from "./csv";

describe("CSV", () => {
  it("quotes only fields that need it and pads rows to the header", () => {
    const text = writeCsv(["Name", "Notes", "Tags"], [["Plan", 'say "hi"', "a,b"], ["Two\nlines"]]);
    expect(text).toBe('Name,Notes,Tags\r\nPlan,"say ""hi""","a,b"\r\n"Two\nlines",,\r\n');
  });

  it("writes nothing for no headers and no rows, and rows alone without a header", () => {
    expect(writeCsv([], [])).toBe("");
    expect(writeCsv(null, [["a", "b"]])).toBe("a,b\r\n");
  });

  it("round-trips awkward fields", () => {
    const rows = [
      ["line\nbreak", "carriage\r\nreturn", '"quoted"'],
      ["", " spaced ", "comma, inside"],
      ["50% plan", "ünïcödé 🙂", ""],
    ];
    const back = readCsv(writeCsv(["A", "B", "C"], rows));
    expect(back).toEqual({ headers: ["A", "B", "C"], rows });
  });

  it("keeps a leading U+FEFF of the first field, with or without a header", () => {
    const rows = [["\ufeffstart", "\ufeffother"], ["\ufeffnext", ""]];
    expect(readCsv(writeCsv(["\ufeffH", "B"], rows))).toEqual({ headers: ["\ufeffH", "B"], rows });
    expect(parseCsvRecords(writeCsv(null, rows))).toEqual(rows);
    expect(writeCsv(null, rows)).toBe('"\ufeffstart",\ufeffother\r\n\ufeffnext,\r\n');
  });

  it("reads a byte-order mark, any line ending and short records", () => {
    expect(readCsv("\ufeffa,b,c\rx\ny,z\r\n")).toEqual({ headers: ["a", "b", "c"], rows: [["x", "", ""], ["y", "z", ""]] });
  });

  it("keeps an empty last record of a one-column table but not the final line break", () => {
    expect(parseCsvRecords("h\r\n\r\n")).toEqual([["h"], [""]]);
    expect(parseCsvRecords("h\r\nv")).toEqual([["h"], ["v"]]);
    expect(parseCsvRecords("")).toEqual([]);
  });

  it("reads an unterminated quote to the end instead of losing it", () => {
    expect(parseCsvRecords('a,"open\nstill')).toEqual([["a", "open\nstill"]]);
  });
});
