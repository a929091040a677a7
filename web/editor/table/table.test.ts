// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";
import * as Y from "yjs";
import { blockContainer, docFromBlocks, writeTreeToFragment, type JsonNode } from "@/content/blocks";
import { editorsDestroyedAfterEach, pressKey } from "../testing/harness";
import { createEditorRuntime } from "../runtime";
import type { EditorNotice } from "../hostCallbacks";
import { CellSelection, TableMap } from "@tiptap/pm/tables";
import { TextSelection } from "@tiptap/pm/state";
import { COLUMN_LIMIT_NOTICE, ROW_LIMIT_NOTICE, resizeByCount } from "./tableCommands";
import { KEEP_CELL_NOTICE, UNMERGE_NOTICE, clearCells, fitBlockToWidth, deleteLines, duplicateLines, insertLine, mergeSelectedCells, moveLines, splitSelectedCell } from "./tableActions";
import { draggedCount } from "./tableView";
import { pastedNotice, pasteIntoTable, tableSlice } from "./tablePaste";
import { TABLE_TO_DATABASE_FAILED, tableAsText, turnTableIntoDatabase } from "./tableToDatabase";
import { Fragment, Slice as PMSlice, type Slice } from "@tiptap/pm/model";
import { cellSliceAsParagraph, clipboardText, handleClipboardPaste } from "../clipboard/clipboard";

const makeEditor = editorsDestroyedAfterEach();

const cell = (text = "", attrs: Record<string, unknown> = {}): JsonNode => ({
  type: "tableCell",
  attrs: { colspan: 1, rowspan: 1, colwidth: null, textAlign: "left", textColor: null, backgroundColor: null, ...attrs },
  ...(text ? { content: [{ type: "text", text }] } : {}),
});
const table = (rows: (string | JsonNode)[][], attrs: Record<string, unknown> = {}): JsonNode => ({
  type: "table",
  attrs: { headerRow: false, headerColumn: false, columnColors: "[]", ...attrs },
  content: rows.map((r) => ({ type: "tableRow", attrs: { textColor: null, backgroundColor: null }, content: r.map((c) => (typeof c === "string" ? cell(c) : c)) })),
});

function tableEditor(t: JsonNode) {
  const doc = new Y.Doc();
  writeTreeToFragment(doc.getXmlFragment("content"), docFromBlocks([blockContainer(t)]));
  const notices: string[] = [];
  const runtime = createEditorRuntime(() => ({ onNotice: (n: EditorNotice) => notices.push(n.message) }));
  vi.stubGlobal("IntersectionObserver", undefined);
  const e = makeEditor("", { doc, runtime });
  const tablePos = 2;
  const grid = () => {
    const node = e.editor.state.doc.nodeAt(tablePos)!;
    const rows: string[][] = [];
    node.forEach((row) => {
      const r: string[] = [];
      row.forEach((c) => r.push(c.textContent));
      rows.push(r);
    });
    return rows;
  };
  const caretIn = (row: number, col: number) => {
    const node = e.editor.state.doc.nodeAt(tablePos)!;
    const map = TableMap.get(node);
    const at = tablePos + 1 + map.map[row * map.width + col] + 1;
    e.editor.view.dispatch(e.editor.state.tr.setSelection(TextSelection.create(e.editor.state.doc, at)));
  };
  const caretCell = () => {
    const node = e.editor.state.doc.nodeAt(tablePos)!;
    const map = TableMap.get(node);
    const $head = e.editor.state.selection.$head;
    const rect = map.findCell($head.before() - tablePos - 1);
    return [rect.top, rect.left];
  };
  return { ...e, grid, caretIn, caretCell, notices, tablePos };
}

describe("resize by count", () => {
  it.each([
    ["adds rows at the end", [["a", "b"]], "row", 3, [["a", "b"], ["", ""], ["", ""]]],
    ["removes empty trailing rows only", [["a"], [""], ["x"], [""], [""]], "row", 1, [["a"], [""], ["x"]]],
    ["never goes below one", [[""], [""]], "row", 0, [[""]]],
    ["adds and removes columns", [["a", "", ""]], "column", 1, [["a"]]],
  ] as const)("%s", (_what, rows, axis, count, after) => {
    const t = tableEditor(table(rows.map((r) => [...r])));
    const tr = t.editor.state.tr;
    resizeByCount(tr, t.tablePos, axis, count);
    t.editor.view.dispatch(tr);
    expect(t.grid()).toEqual(after);
  });

  it("stops at the row limit with the notice", () => {
    const t = tableEditor(table(Array.from({ length: 999 }, () => [""])));
    const tr = t.editor.state.tr;
    expect(resizeByCount(tr, t.tablePos, "row", 1005)).toEqual({ count: 1000, notice: ROW_LIMIT_NOTICE });
    expect(ROW_LIMIT_NOTICE).toBe("Tables can have up to 1,000 rows");
  });

  it("keeps a merged last row and grows the colour list with new columns", () => {
    const t = tableEditor(table([["a", ""], [cell("", { colspan: 2 })]], { columnColors: JSON.stringify([{ text: null, background: "red" }, { text: null, background: null }]) }));
    let tr = t.editor.state.tr;
    resizeByCount(tr, t.tablePos, "row", 1);
    expect(tr.docChanged).toBe(false);
    tr = t.editor.state.tr;
    resizeByCount(tr, t.tablePos, "column", 3);
    t.editor.view.dispatch(tr);
    expect(JSON.parse(t.editor.state.doc.nodeAt(t.tablePos)!.attrs.columnColors)).toHaveLength(3);
  });

  it.each([
    [3, 0, 100, 3],
    [3, 40, 90, 4],
    [3, -65, 90, 1],
    [2, 7, 10, 2],
    [2, 17, 10, 4],
  ])("a drag from %d by %d px over %d px sets %d", (start, travel, size, out) => {
    expect(draggedCount(start, travel, size)).toBe(out);
  });
});

describe("table keys", () => {
  it("Tab walks the cells and adds a row from the last; Shift-Tab stops at the first", () => {
    const t = tableEditor(table([["a", "b"], ["c", "d"]]));
    t.caretIn(1, 1);
    expect(pressKey(t.editor, "Tab")).toBe(true);
    expect(t.grid()).toEqual([["a", "b"], ["c", "d"], ["", ""]]);
    expect(t.caretCell()).toEqual([2, 0]);
    t.caretIn(0, 0);
    expect(pressKey(t.editor, "Shift-Tab")).toBe(true);
    expect(t.caretCell()).toEqual([0, 0]);
  });

  it("Enter goes down the column and adds a row from the last", () => {
    const t = tableEditor(table([["a", "b"], ["c", "d"]]));
    t.caretIn(0, 1);
    pressKey(t.editor, "Enter");
    expect(t.caretCell()).toEqual([1, 1]);
    pressKey(t.editor, "Enter");
    expect(t.caretCell()).toEqual([2, 1]);
    expect(t.grid()).toHaveLength(3);
  });

  it("Backspace at a cell's start changes nothing; the row limit shows its notice", () => {
    const t = tableEditor(table(Array.from({ length: 1000 }, (_, i) => [String(i)])));
    t.caretIn(1, 0);
    expect(pressKey(t.editor, "Backspace")).toBe(true);
    expect(t.grid()[1]).toEqual(["1"]);
    t.caretIn(999, 0);
    pressKey(t.editor, "Enter");
    expect(t.grid()).toHaveLength(1000);
    expect(t.notices).toEqual([ROW_LIMIT_NOTICE]);
  });

  it("header cells get their roles", () => {
    const t = tableEditor(table([["h1", "h2"], ["a", "b"]], { headerRow: true, headerColumn: true }));
    const roles = [...t.editor.view.dom.querySelectorAll("td")].map((td) => td.getAttribute("role"));
    expect(roles).toEqual(["columnheader", "columnheader", "rowheader", null]);
  });
});

describe("table menu commands", () => {
  const colors = (t: ReturnType<typeof tableEditor>) => JSON.parse(t.editor.state.doc.nodeAt(t.tablePos)!.attrs.columnColors);
  const cellPos = (t: ReturnType<typeof tableEditor>, row: number, col: number) => {
    const node = t.editor.state.doc.nodeAt(t.tablePos)!;
    return t.tablePos + 1 + TableMap.get(node).map[row * TableMap.get(node).width + col];
  };
  const selectCells = (t: ReturnType<typeof tableEditor>, a: [number, number], b: [number, number]) =>
    t.editor.view.dispatch(t.editor.state.tr.setSelection(CellSelection.create(t.editor.state.doc, cellPos(t, ...a), cellPos(t, ...b))));
  const spans = (t: ReturnType<typeof tableEditor>) => {
    const out: string[][] = [];
    t.editor.state.doc.nodeAt(t.tablePos)!.forEach((row) => {
      const r: string[] = [];
      row.forEach((c) => r.push(`${c.attrs.colspan}x${c.attrs.rowspan}`));
      out.push(r);
    });
    return out;
  };
  const notify = (t: ReturnType<typeof tableEditor>) => (m: string) => t.notices.push(m);

  it.each([
    ["insert above", (t: ReturnType<typeof tableEditor>) => insertLine(t.editor.view, "row", false, notify(t)), [["", ""], ["a", "b"], ["c", "d"]]],
    ["insert right", (t: ReturnType<typeof tableEditor>) => insertLine(t.editor.view, "column", true, notify(t)), [["a", "", "b"], ["c", "", "d"]]],
    ["delete the row", (t: ReturnType<typeof tableEditor>) => deleteLines(t.editor.view, "row", notify(t)), [["c", "d"]]],
    ["duplicate the row", (t: ReturnType<typeof tableEditor>) => duplicateLines(t.editor.view, "row", notify(t)), [["a", "b"], ["a", "b"], ["c", "d"]]],
    ["duplicate the column", (t: ReturnType<typeof tableEditor>) => duplicateLines(t.editor.view, "column", notify(t)), [["a", "a", "b"], ["c", "c", "d"]]],
    ["clear contents", (t: ReturnType<typeof tableEditor>) => clearCells(t.editor.view, notify(t)), [["", ""], ["c", "d"]]],
  ] as const)("%s (first row or column selected)", (what, command, after) => {
    const t = tableEditor(table([["a", "b"], ["c", "d"]]));
    if (what.includes("column")) selectCells(t, [0, 0], [1, 0]);
    else if (what.startsWith("insert")) t.caretIn(0, 0);
    else selectCells(t, [0, 0], [0, 1]);
    expect(command(t)).toBe(true);
    expect(t.grid()).toEqual(after);
    expect(t.notices).toEqual([]);
  });

  it("deleting every column deletes the table's block", () => {
    const t = tableEditor(table([["a", "b", "c"], ["d", "e", "f"]]));
    selectCells(t, [0, 0], [1, 2]);
    deleteLines(t.editor.view, "column", notify(t));
    let tables = 0;
    t.editor.state.doc.descendants((n) => void (n.type.name === "table" && tables++));
    expect(tables).toBe(0);
  });

  it("refuses a delete that leaves a row without a cell of its own, and an insert past the limit", () => {
    const t = tableEditor(table([[cell("a", { rowspan: 2 }), "b"], ["c"]]));
    selectCells(t, [0, 1], [1, 1]);
    expect(deleteLines(t.editor.view, "column", notify(t))).toBe(false);
    expect(t.grid()).toEqual([["a", "b"], ["c"]]);
    const wide = tableEditor(table([Array.from({ length: 100 }, () => "")]));
    wide.caretIn(0, 0);
    expect(insertLine(wide.editor.view, "column", true, notify(wide))).toBe(false);
    expect([...t.notices, ...wide.notices]).toEqual([KEEP_CELL_NOTICE, COLUMN_LIMIT_NOTICE]);
  });

  it("merging a 2 by 2 block whose second row holds only selected cells removes that row", () => {
    const t = tableEditor(table([["a", "b"], ["c", ""], ["e", "f"]]));
    selectCells(t, [0, 0], [1, 1]);
    expect(mergeSelectedCells(t.editor.view, notify(t))).toBe(true);
    expect(spans(t)).toEqual([["2x1"], ["1x1", "1x1"]]);
    const merged = t.editor.state.doc.nodeAt(cellPos(t, 0, 0))!;
    // Empty cells add no break: a, b and c are joined by two.
    expect(merged.content.content.map((n) => n.type.name === "hardBreak" ? "|" : n.text)).toEqual(["a", "|", "b", "|", "c"]);
    expect(t.editor.state.selection).toBeInstanceOf(CellSelection);
  });

  it("merging across a merged cell's edge is refused", () => {
    const t = tableEditor(table([[cell("a", { colspan: 2 }), "b"], ["c", "d", "e"]]));
    selectCells(t, [1, 1], [1, 2]);
    selectCells(t, [0, 2], [1, 1]);
    const before = t.editor.state.doc;
    expect(mergeSelectedCells(t.editor.view, notify(t))).toBe(false);
    expect(t.editor.state.doc.eq(before)).toBe(true);
    expect(t.notices).toEqual([UNMERGE_NOTICE]);
  });

  it("moving the first column after the third carries its colour", () => {
    const red = { text: null, background: "red" };
    const none = { text: null, background: null };
    const t = tableEditor(table([["a", "b", "c"]], { columnColors: JSON.stringify([red, none, none]) }));
    t.caretIn(0, 0);
    expect(moveLines(t.editor.view, "column", 0, 1, 3, notify(t))).toBe(true);
    expect(t.grid()).toEqual([["b", "c", "a"]]);
    expect(colors(t)).toEqual([none, none, red]);
    const rowOrder = tableEditor(table([["1"], ["2"], ["3"]]));
    rowOrder.caretIn(0, 0);
    moveLines(rowOrder.editor.view, "row", 2, 3, 0, notify(rowOrder));
    expect(rowOrder.grid()).toEqual([["3"], ["1"], ["2"]]);
  });

  it("a deleted column takes its colour entry and a split undoes a merge", () => {
    const t = tableEditor(table([["a", "b"], ["c", "d"]], { columnColors: JSON.stringify([{ text: "blue", background: null }]) }));
    selectCells(t, [0, 0], [1, 0]);
    deleteLines(t.editor.view, "column", notify(t));
    expect(t.grid()).toEqual([["b"], ["d"]]);
    expect(colors(t)).toEqual([]);
    const m = tableEditor(table([["a", "b"]]));
    selectCells(m, [0, 0], [0, 1]);
    mergeSelectedCells(m.editor.view, notify(m));
    expect(spans(m)).toEqual([["2x1"]]);
    expect(splitSelectedCell(m.editor.view)).toBe(true);
    expect(spans(m)).toEqual([["1x1", "1x1"]]);
  });
});

describe("touch toolbar inside a table", () => {
  it("adds a row and a column after the caret's cell", async () => {
    const { render, screen, cleanup, act, fireEvent, within } = await import("@testing-library/react");
    const { createElement } = await import("react");
    const { TouchToolbar } = await import("../toolbars/TouchToolbar");
    const real = window.matchMedia;
    window.matchMedia = ((q: string) => ({ matches: q.includes("coarse"), media: q, addEventListener() {}, removeEventListener() {} })) as unknown as typeof window.matchMedia;
    try {
      const t = tableEditor(table([["a", "b"], ["c", "d"]]));
      t.caretIn(0, 0);
      render(createElement(TouchToolbar, { editor: t.editor }));
      await act(async () => {
        t.editor.commands.focus();
        t.editor.emit("focus", { editor: t.editor, event: new FocusEvent("focus"), transaction: t.editor.state.tr });
      });
      const bar = within(screen.getByRole("toolbar", { name: "Editing" }));
      fireEvent.click(bar.getByRole("button", { name: "Add row" }));
      expect(t.grid()).toEqual([["a", "b"], ["", ""], ["c", "d"]]);
      fireEvent.click(bar.getByRole("button", { name: "Add column" }));
      expect(t.grid()).toEqual([["a", "", "b"], ["", "", ""], ["c", "", "d"]]);
      cleanup();
    } finally {
      window.matchMedia = real;
    }
  });
});

describe("pasting into a table", () => {
  /** A slice of a pasted table of `rows` by `cols` cells named by their place. */
  function pasted(t: ReturnType<typeof tableEditor>, rows: number, cols: number): Slice {
    const grid = Array.from({ length: rows }, (_, r) => Array.from({ length: cols }, (_, c) => `${r}${c}`));
    return tableSlice(t.editor.schema.nodeFromJSON(table(grid)));
  }

  it("at row 998 keeps the two rows that fit, grows the columns and reports the cut, as one undo step", () => {
    const t = tableEditor(table(Array.from({ length: 1000 }, (_, r) => [`r${r}`, ""])));
    t.caretIn(998, 0);
    expect(pasteIntoTable(t.editor.view, pasted(t, 5, 5), (m) => t.notices.push(m))).toBe(true);
    const rows = t.grid();
    expect(rows).toHaveLength(1000);
    expect(rows[997]).toEqual(["r997", "", "", "", ""]);
    expect(rows.slice(998)).toEqual([["00", "01", "02", "03", "04"], ["10", "11", "12", "13", "14"]]);
    expect(t.notices).toEqual(["Pasted the first 2 rows of 5"]);
    t.editor.commands.undo();
    expect(t.grid()[998]).toEqual(["r998", ""]);
  });

  it("from the caret cell overwrites and grows the table", () => {
    const t = tableEditor(table([["a", "b"], ["c", "d"]]));
    t.caretIn(1, 1);
    expect(pasteIntoTable(t.editor.view, pasted(t, 2, 2), (m) => t.notices.push(m))).toBe(true);
    expect(t.grid()).toEqual([["a", "b", ""], ["c", "00", "01"], ["", "10", "11"]]);
    expect(t.notices).toEqual([]);
  });

  it("into a cell selection repeats the pasted cells over it; outside a table it does nothing", () => {
    const t = tableEditor(table([["a", "b", "c"], ["d", "e", "f"]]));
    const { state } = t.editor;
    const map = TableMap.get(state.doc.nodeAt(t.tablePos)!);
    const at = (r: number, c: number) => state.doc.resolve(t.tablePos + 1 + map.map[r * map.width + c]);
    t.editor.view.dispatch(state.tr.setSelection(new CellSelection(at(0, 0), at(1, 1))));
    expect(pasteIntoTable(t.editor.view, pasted(t, 1, 1), () => {})).toBe(true);
    expect(t.grid()).toEqual([["00", "00", "c"], ["00", "00", "f"]]);

    const outside = makeEditor("p: x|");
    expect(pasteIntoTable(outside.editor.view, pasted(t, 1, 1), () => {})).toBe(false);
  });

  it.each([
    [{ kept: 2, total: 5 }, null, "Pasted the first 2 rows of 5"],
    [{ kept: 1, total: 3 }, { kept: 100, total: 120 }, "Pasted the first 1 row of 3 and the first 100 columns of 120"],
    [{ kept: 1000, total: 1500 }, { kept: 4, total: 4 }, "Pasted the first 1,000 rows of 1,500"],
    [{ kept: 4, total: 4 }, null, null],
  ])("the notice for rows %j and columns %j reads %j", (rows, columns, text) => {
    expect(pastedNotice(rows, columns)).toBe(text);
  });
});

describe("turning a table into a database", () => {
  it.each([
    [
      "header names: blanks numbered, line breaks folded, repeats numbered ignoring case",
      table([["Name", "", "a\n  b", "name"], ["x", "y", "z", "w"]], { headerRow: true }),
      { columns: ["Name", "Column 2", "a b", "name 2"], rows: [["x", "y", "z", "w"]] },
    ],
    [
      "no header row: every row is a row, cells under a merged cell empty",
      table([[cell("wide", { colspan: 2 }), "c"], ["d", "e", "f"]]),
      { columns: ["Column 1", "Column 2", "Column 3"], rows: [["wide", "", "c"], ["d", "e", "f"]] },
    ],
  ])("%s", (_what, t, expected) => {
    const e = tableEditor(t);
    expect(tableAsText(e.editor.state.doc.nodeAt(e.tablePos)!)).toEqual(expected);
  });

  it("replaces the table by a database block as one undo step; undo brings the table back", async () => {
    const t = tableEditor(table([["a", "b"]]));
    const blockId = t.editor.state.doc.nodeAt(1)!.attrs.id as string;
    const inputs: unknown[] = [];
    const ok = await turnTableIntoDatabase(t.editor.view, blockId, { createFromTable: async (input) => (inputs.push(input), "db-1") }, (m) => t.notices.push(m));
    expect(ok).toBe(true);
    expect(inputs).toEqual([{ columns: ["Column 1", "Column 2"], rows: [["a", "b"]] }]);
    expect(t.editor.state.doc.nodeAt(1)!.firstChild!.toJSON()).toEqual({ type: "database", attrs: { databaseId: "db-1" } });
    t.editor.commands.undo();
    expect(t.grid()).toEqual([["a", "b"]]);
  });

  it("keeps the table and shows the notice when the host fails", async () => {
    const t = tableEditor(table([["a"]]));
    const blockId = t.editor.state.doc.nodeAt(1)!.attrs.id as string;
    const ok = await turnTableIntoDatabase(t.editor.view, blockId, { createFromTable: () => Promise.reject(new Error("no")) }, (m) => t.notices.push(m));
    expect(ok).toBe(false);
    expect(t.grid()).toEqual([["a"]]);
    expect(t.notices).toEqual([TABLE_TO_DATABASE_FAILED]);
  });

  it("fit to width clears every stored width in one step", () => {
    const t = tableEditor(table([[cell("a", { colwidth: [200] }), cell("b", { colwidth: [90] })]]));
    const blockId = t.editor.state.doc.nodeAt(1)!.attrs.id as string;
    expect(fitBlockToWidth(t.editor.view, blockId)).toBe(true);
    const widths: unknown[] = [];
    t.editor.state.doc.descendants((n) => (n.type.name === "tableCell" ? (widths.push(n.attrs.colwidth), false) : true));
    expect(widths).toEqual([null, null]);
    expect(fitBlockToWidth(t.editor.view, blockId)).toBe(false);
  });
});

describe("table presentation", () => {
  it("outlines a cell selection with edge classes and drops them when the selection goes", () => {
    const t = tableEditor(table([["a", "b", "c"], ["d", "e", "f"], ["g", "h", "i"]]));
    const { state } = t.editor;
    const map = TableMap.get(state.doc.nodeAt(t.tablePos)!);
    const at = (r: number, c: number) => state.doc.resolve(t.tablePos + 1 + map.map[r * map.width + c]);
    t.editor.view.dispatch(state.tr.setSelection(new CellSelection(at(0, 1), at(1, 2))));
    const classes = () =>
      [...t.editor.view.dom.querySelectorAll(".qv-table tr")].map((tr) =>
        [...tr.querySelectorAll("td")].map((td) => [...td.classList].filter((c) => c.startsWith("qv-sel-")).join(" ")),
      );
    expect(classes()).toEqual([
      ["", "qv-sel-t qv-sel-l", "qv-sel-t qv-sel-r"],
      ["", "qv-sel-b qv-sel-l", "qv-sel-r qv-sel-b"],
      ["", "", ""],
    ]);
    t.caretIn(2, 2);
    expect(classes().flat().every((c) => c === "")).toBe(true);
  });
});

describe("shift with the arrows in a table", () => {
  it("starts a cell selection at the caret cell's text edge, grows it, and keeps it at the table's edge", () => {
    const t = tableEditor(table([["ab", "c"], ["d", "e"]]));
    const sel = () => {
      const s = t.editor.state.selection;
      if (!(s instanceof CellSelection)) return s.empty ? "caret" : "text";
      const map = TableMap.get(t.editor.state.doc.nodeAt(t.tablePos)!);
      const cell = (pos: number) => { const r = map.findCell(pos - t.tablePos - 1); return `${r.top}${r.left}`; };
      return `${cell(s.$anchorCell.pos)}-${cell(s.$headCell.pos)}`;
    };
    t.caretIn(0, 0);
    expect(pressKey(t.editor, "Shift-ArrowRight")).toBe(false); // inside the text: a text selection
    const cellStart = t.editor.state.selection.from;
    t.editor.view.dispatch(t.editor.state.tr.setSelection(TextSelection.create(t.editor.state.doc, cellStart + 2)));
    expect(pressKey(t.editor, "Shift-ArrowRight")).toBe(true);
    expect(sel()).toBe("00-01");
    expect(pressKey(t.editor, "Shift-ArrowRight")).toBe(true);
    expect(sel()).toBe("00-01");
    pressKey(t.editor, "Shift-ArrowDown");
    expect(sel()).toBe("00-11");
  });
});

describe("copying from a table", () => {
  const cellPos = (t: ReturnType<typeof tableEditor>, row: number, col: number) => {
    const map = TableMap.get(t.editor.state.doc.nodeAt(t.tablePos)!);
    return t.tablePos + 1 + map.map[row * map.width + col];
  };

  it.each([
    ["a merged row leaves the covered column empty", [[cell("wide", { colspan: 2 }), "c"], ["d", "e", "f"]], "wide\t\tc\nd\te\tf"],
    ["a tall cell leaves the row below empty", [[cell("tall", { rowspan: 2 }), "b"], ["c"]], "tall\tb\n\tc"],
    ["tabs and line breaks inside a cell become spaces", [["a\tb", "c"], ["d", "e"]], "a b\tc\nd\te"],
  ] as const)("tab-separated: %s", (_what, rows, text) => {
    const t = tableEditor(table(rows.map((r) => [...r])));
    const map = TableMap.get(t.editor.state.doc.nodeAt(t.tablePos)!);
    const sel = CellSelection.create(t.editor.state.doc, cellPos(t, 0, 0), cellPos(t, map.height - 1, map.width - 1));
    t.editor.view.dispatch(t.editor.state.tr.setSelection(sel));
    expect(clipboardText(t.editor.state, t.editor.state.selection.content())).toBe(text);
  });

  it.each([
    ["a cell selection: each selected cell takes the blocks' text", true, [["Plan", "x"], ["Plan", "d"]]],
    ["the caret in a cell: the text goes in at the caret, the table stays whole", false, [["a", "x"], ["cPland", "d"]]],
  ] as const)("copied blocks pasted into a table: %s", (_what, cells, grid) => {
    const t = tableEditor(table([["a", "x"], ["cd", "d"]]));
    const schema = t.editor.state.schema;
    const block = (node: ReturnType<typeof schema.text> | null, type: "heading" | "paragraph") =>
      schema.nodes.blockContainer.create(null, schema.nodes[type].create(type === "heading" ? { level: 2 } : null, node));
    // A heading and a paragraph, as the editor copies them.
    const slice = new PMSlice(Fragment.from(schema.nodes.blockGroup.create(null, [block(schema.text("Pl"), "heading"), block(schema.text("an"), "paragraph")])), 0, 0);
    if (cells) {
      t.editor.view.dispatch(t.editor.state.tr.setSelection(CellSelection.create(t.editor.state.doc, cellPos(t, 0, 0), cellPos(t, 1, 0))));
    } else {
      t.caretIn(1, 0);
      t.editor.view.dispatch(t.editor.state.tr.setSelection(TextSelection.create(t.editor.state.doc, t.editor.state.selection.from + 1)));
    }
    const input = { html: '<h2 data-pm-slice="1 1 []">Pl</h2><p>an</p>', text: "## Pl\n\nan", files: [], plain: false };
    expect(handleClipboardPaste({ editor: t.editor, runtime: null }, input, slice)).toBe(true);
    expect(t.grid()).toEqual(grid);
    // The two blocks' texts are one line each in the cell, joined by a line break.
    const pasted = t.editor.state.doc.nodeAt(cellPos(t, 1, 0))!;
    expect(pasted.content.content.map((n) => n.type.name)).toContain("hardBreak");
    expect(t.editor.state.doc.nodeAt(t.tablePos)!.childCount).toBe(2);
  });

  it("a selection inside one cell copies as a paragraph and pastes as text into another cell", () => {
    const t = tableEditor(table([["hello", "x"], ["c", "d"]]));
    const from = cellPos(t, 0, 0) + 2;
    t.editor.view.dispatch(t.editor.state.tr.setSelection(TextSelection.create(t.editor.state.doc, from, from + 3)));
    const slice = cellSliceAsParagraph(t.editor.state)!;
    expect(slice.content.firstChild!.type.name).toBe("blockGroup");
    expect(slice.content.firstChild!.firstChild!.firstChild!.toJSON()).toEqual({ type: "paragraph", attrs: expect.anything(), content: [{ type: "text", text: "ell" }] });
    expect(clipboardText(t.editor.state, slice)).toBe("ell");

    t.caretIn(1, 1);
    const input = { html: '<p data-pm-slice="0 0 []">ell</p>', text: "ell", files: [], plain: false };
    expect(handleClipboardPaste({ editor: t.editor, runtime: null }, input, slice)).toBe(true);
    expect(t.grid()).toEqual([["hello", "x"], ["c", "elld"]]);
  });
});
