import { describe, expect, it } from "vitest";
import { normalizeTable } from "./normalizeTable";
import { cell, row, table, txt } from "./testTrees";
import type { JsonNode } from "./types";

const cells = (t: JsonNode) => t.content!.map((r) => r.content!.map((c) => [c.attrs?.colspan, c.attrs?.rowspan, c.content?.[0]?.text ?? ""]));
const n = (count: number) => Array.from({ length: count }, (_, i) => cell([txt(String(i))]));

describe("normalizeTable", () => {
  it("keeps 1000 of 1200 rows", () => {
    const out = normalizeTable(table(Array.from({ length: 1200 }, () => row(cell()))));
    expect(out.table.content).toHaveLength(1000);
    expect([out.cutRows, out.cutColumns]).toEqual([200, 0]);
  });

  it("keeps 100 of 120 cells in a row", () => {
    const out = normalizeTable(table([row(...n(120)), row(cell())]));
    expect(out.table.content![0].content).toHaveLength(100);
    expect(out.table.content![1].content).toHaveLength(100);
    expect([out.cutRows, out.cutColumns]).toEqual([0, 20]);
  });

  it("shortens a colspan that would pass the column limit", () => {
    const out = normalizeTable(table([row(...n(98), cell([txt("wide")], { colspan: 3 }))]));
    const last = out.table.content![0].content!.at(-1)!;
    expect(last.attrs).toMatchObject({ colspan: 2 });
    expect(out.cutColumns).toBe(1);
  });

  it("lays cells around row spans and pads short rows", () => {
    const out = normalizeTable(
      table([
        row(cell([txt("A")], { rowspan: 2 }), cell([txt("B")])),
        row(cell([txt("C")])),
        row(cell([txt("D")])),
      ]),
    );
    expect(cells(out.table)).toEqual([
      [[1, 2, "A"], [1, 1, "B"]],
      [[1, 1, "C"]],
      [[1, 1, "D"], [1, 1, ""]],
    ]);
  });

  it("clamps spans to the rows left and stops them at occupied places", () => {
    const out = normalizeTable(
      table([
        row(cell([txt("A")], { rowspan: 2 }), cell([txt("B")]), cell([txt("X")], { rowspan: 9 })),
        row(cell([txt("C")], { colspan: 3 })),
      ]),
    );
    // X may span only the rows left; C starts at column 1 and stops before X.
    expect(cells(out.table)).toEqual([
      [[1, 2, "A"], [1, 1, "B"], [1, 2, "X"]],
      [[1, 1, "C"]],
    ]);
  });

  it("keeps a colwidth only when it matches the new colspan", () => {
    const out = normalizeTable(
      table([row(cell([], { colspan: 2, colwidth: [10, 20] }), cell([], { colwidth: [5, 5] }))]),
      10,
      2,
    );
    const row0 = out.table.content![0].content!;
    expect(row0).toHaveLength(1);
    expect(row0[0].attrs).toMatchObject({ colspan: 2, colwidth: [10, 20] });
    const shortened = normalizeTable(table([row(cell([], { colspan: 3, colwidth: [1, 2, 3] }))]), 10, 2);
    expect(shortened.table.content![0].content![0].attrs).toMatchObject({ colspan: 2, colwidth: null });
  });

  it("gives a row without cells one empty cell", () => {
    const out = normalizeTable(table([row()]));
    expect(out.table.content![0].content).toHaveLength(1);
    expect(out.table.content![0].content![0].attrs).toMatchObject({ colspan: 1, rowspan: 1, textAlign: "left" });
  });
});
