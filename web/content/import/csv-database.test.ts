import { describe, expect, it } from "vitest";
import { csvToDatabase, inferProperty, parseDateCell } from "./csv-database";

describe("CSV column types", () => {
  it.each([
    ["Done", ["Yes", "no", "", "CHECKED"], { type: "checkbox" }],
    ["Price", ["$1,200", "$3"], { type: "number", numberConfig: { format: "currency", currency: "USD" } }],
    ["Share", ["12%", "3.5%"], { type: "number", numberConfig: { format: "percent" } }],
    ["Mixed", ["12%", "4"], { type: "number", numberConfig: { format: "plain" } }],
    ["Count", ["1,200", "3"], { type: "number", numberConfig: { format: "commas" } }],
    ["Loss", ["(€40)", "€2"], { type: "number", numberConfig: { format: "currency", currency: "EUR" } }],
    ["When", ["2026-05-03", "May 4, 2026", "2026-05-01T10:00:00Z", "2026-05-01 -> 2026-05-02"], { type: "date" }],
    ["Backwards", ["2026-05-03 -> 2026-05-01"], { type: "text" }],
    ["Site", ["https://a.org", "http://b.org/x"], { type: "url" }],
    ["Tags", ["red, blue", "Blue", "green"], { type: "multi_select", options: [{ name: "red" }, { name: "blue" }, { name: "green" }] }],
    ["Status", ["Todo", "Doing", "Done"], { type: "status", options: [{ name: "Todo", group: "todo", color: "gray" }, { name: "Doing", group: "in_progress" }, { name: "Done", group: "done" }] }],
    ["Stage", ["Todo", "Doing", "Done", "Done"], { type: "select", options: [{ name: "Todo", color: "gray" }, { name: "Doing", color: "brown" }, { name: "Done", color: "orange" }] }],
    ["Stage", ["Todo", "Doing", "Done"], { type: "text" }],
    ["Empty", ["", " "], { type: "text" }],
  ])("%s %j", (name, values, expected) => {
    expect(inferProperty(name, values)).toMatchObject(expected);
  });

  it("reads date ranges and refuses impossible days", () => {
    expect(parseDateCell("Jan 2, 2026 → Feb 1, 2026")).toEqual({ start: "2026-01-02", end: "2026-02-01" });
    expect(parseDateCell("2026-02-30")).toBeNull();
  });

  it("cuts wide and long tables with one warning each, drops blank rows and names columns", () => {
    const headers = ["", "", ...Array.from({ length: 101 }, (_, i) => `c${i}`)];
    const rows = [...Array.from({ length: 5002 }, (_, i) => [`r${i}`, "x"]), ["", " "]];
    const db = csvToDatabase(headers, rows, "big.csv");
    expect(db.properties.length).toBe(100);
    expect(db.properties.slice(0, 2).map((p) => p.name)).toEqual(["Name", "Column 1"]);
    expect(db.rows.length).toBe(5000);
    expect(db.warnings.map((w) => w.message)).toEqual([
      "CSV has more than 100 columns; omitted 3 trailing column(s).",
      "CSV has more than 5000 rows; omitted 2 trailing row(s).",
    ]);
    expect(csvToDatabase([], [], "x.csv").properties).toEqual([{ name: "Name", type: "title" }]);
  });
});
