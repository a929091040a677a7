import * as Y from "yjs";
import { describe, expect, it } from "vitest";
import { changePropertyType, isLosslessChange, previewTypeChange } from "./change-type";
import { initDatabase } from "./init";
import { rowsMap } from "./doc";
import { addOption, addProperty, deleteOption, deleteProperty, recolorOption, reorderOption, setOptionGroup } from "./schema";
import { readSnapshot } from "./snapshot";
import { makeDatabase } from "./test-fixtures";
import { addRow } from "./rows";
import { viewColumns } from "./views/columns";
import { addView } from "./views/ops";

describe("initDatabase", () => {
  it("sets up a board or a table once", () => {
    const board = new Y.Doc();
    const ids = initDatabase(board, "u1", "kanban")!;
    const snap = readSnapshot(board);
    expect(snap.properties.map((p) => [p.name, p.type])).toEqual([
      ["Name", "title"],
      ["Status", "status"],
    ]);
    expect(snap.properties[1].options.map((o) => [o.name, o.color, o.group])).toEqual([
      ["Not started", "default", "todo"],
      ["In progress", "blue", "in_progress"],
      ["Done", "green", "done"],
    ]);
    expect(snap.views[0]).toMatchObject({ name: "Board", type: "kanban", groupBy: { propId: ids.secondId } });
    const before = Y.encodeStateVector(board);
    expect(initDatabase(board, "u1", "table")).toBeNull();
    expect(Y.encodeStateVector(board)).toEqual(before);

    const table = new Y.Doc();
    initDatabase(table, "u1", "table");
    expect(readSnapshot(table).properties.map((p) => p.name)).toEqual(["Name", "Tags"]);
  });
});

describe("property and option operations", () => {
  it("places new properties and their columns after the anchor, visible only in tables", () => {
    const { db, ids } = makeDatabase();
    const boardId = addView(db, { name: "Board", type: "kanban" });
    const a = addProperty(db, { name: " Due ", type: "date" });
    const b = addProperty(db, { name: "Note", type: "text", after: ids.titleId });
    const snap = readSnapshot(db);
    expect(snap.properties.map((p) => p.id)).toEqual([ids.titleId, b, ids.secondId, a]);
    expect(snap.properties.find((p) => p.id === a)!.name).toBe("Due");
    const table = snap.views.find((v) => v.type === "table")!;
    const board = snap.views.find((v) => v.id === boardId)!;
    expect(viewColumns(snap.properties, table).map((c) => c.propId)).toEqual([ids.titleId, b, ids.secondId, a]);
    expect(viewColumns(snap.properties, board).find((c) => c.propId === b)!.visible).toBe(false);
  });

  it.each([
    [() => ({ name: "T", type: "title" as const }), "A database has one title property"],
    [() => ({ name: "N", type: "text" as const, prefix: "NV" }), "Only a Unique ID property has a prefix"],
    [() => ({ name: "N", type: "unique_id" as const, prefix: "1x" }), "A prefix starts with a letter and has 1 to 10 letters or digits (for example NV)"],
    [() => ({ name: "N", type: "text" as const, after: "missing" }), "Unknown anchor: missing"],
  ])("refuses bad additions (%#)", (input, message) => {
    const { db } = makeDatabase();
    expect(() => addProperty(db, input())).toThrow(message);
  });

  it("keeps one Unique ID and refuses deleting the title", () => {
    const { db, ids } = makeDatabase();
    addProperty(db, { name: "ID", type: "unique_id", prefix: "nv" });
    expect(readSnapshot(db).properties.find((p) => p.type === "unique_id")!.prefix).toBe("NV");
    expect(() => addProperty(db, { name: "ID2", type: "unique_id" })).toThrow("A database has one Unique ID property");
    expect(() => deleteProperty(db, ids.titleId)).toThrow("The title property cannot be deleted");
    expect(() => deleteProperty(db, "nope")).toThrow("Unknown property: nope");
  });

  it("gives options automatic colours and checks colours and groups", () => {
    const { db, ids } = makeDatabase();
    const colors = ["A", "B", "C"].map((name) => addOption(db, ids.secondId, { name }));
    const opts = readSnapshot(db).properties[1].options;
    expect(opts.map((o) => o.color)).toEqual(["gray", "brown", "orange"]);
    expect(() => recolorOption(db, ids.secondId, colors[0], "teal")).toThrow("Unknown color: teal");
    expect(() => setOptionGroup(db, ids.secondId, colors[0], "done")).toThrow("Only status options have a group");
    expect(() => addOption(db, ids.titleId, { name: "x" })).toThrow("This property has no options");
    expect(() => reorderOption(db, ids.secondId, colors[0], { after: "zzz" })).toThrow("Unknown anchor: zzz");
    reorderOption(db, ids.secondId, colors[0], { after: colors[2] });
    expect(readSnapshot(db).properties[1].options.map((o) => o.name)).toEqual(["B", "C", "A"]);
  });

  it("deleting an option removes it from cells and groupings", () => {
    const { db, ids, ctx, snap } = makeDatabase();
    const red = addOption(db, ids.secondId, { name: "red" });
    const blue = addOption(db, ids.secondId, { name: "blue" });
    const only = addRow(ctx, { cells: { [ids.secondId]: [red] } });
    const both = addRow(ctx, { cells: { [ids.secondId]: [red, blue] } });
    deleteOption(db, ids.secondId, red);
    expect(rowsMap(db).get(only)!.has(ids.secondId)).toBe(false);
    expect(snap().rows.get(both)!.cells[ids.secondId]).toEqual([blue]);
  });
});

describe("changePropertyType", () => {
  function textDb(values: (string | undefined)[]) {
    const w = makeDatabase();
    const text = addProperty(w.db, { name: "T", type: "text" });
    const rows = values.map((v) => addRow(w.ctx, v === undefined ? {} : { cells: { [text]: v } }));
    return { ...w, text, rows };
  }

  it("makes options from text in first-seen order", () => {
    const { db, text, rows, snap } = textDb(["a, b", "B", undefined]);
    expect(changePropertyType(db, text, "multi_select")).toEqual({ converted: 2, cleared: 0 });
    const p = snap().properties.find((q) => q.id === text)!;
    expect(p.options.map((o) => [o.name, o.color])).toEqual([
      ["a", "gray"],
      ["b", "brown"],
    ]);
    const [a, b] = p.options.map((o) => o.id);
    expect(snap().rows.get(rows[0])!.cells[text]).toEqual([a, b]);
    expect(snap().rows.get(rows[1])!.cells[text]).toEqual([b]);
  });

  it.each([
    ["text to number", ["12", "1,5", "abc"], "number", { converted: 2, cleared: 1 }],
    ["text to checkbox", ["yes", "nope"], "checkbox", { converted: 1, cleared: 1 }],
    ["text to select", ["x, y", "x, y"], "select", { converted: 2, cleared: 0 }],
    ["text to date", ["2024-01-01"], "date", { converted: 0, cleared: 1 }],
  ] as const)("%s counts converted and cleared rows", (_name, values, to, counts) => {
    const { db, text } = textDb([...values]);
    expect(previewTypeChange(db, text, to)).toEqual(counts);
    expect(readSnapshot(db).properties.find((p) => p.id === text)!.type).toBe("text");
    expect(changePropertyType(db, text, to)).toEqual(counts);
  });

  it("clears a number that becomes a select and writes unique ids as keys", () => {
    const w = makeDatabase();
    const n = addProperty(w.db, { name: "N", type: "number" });
    addRow(w.ctx, { cells: { [n]: 3 } });
    expect(changePropertyType(w.db, n, "select")).toEqual({ converted: 0, cleared: 1 });

    const id = addProperty(w.db, { name: "ID", type: "unique_id", prefix: "TASK" });
    const r = addRow({ ...w.ctx, localNumbering: true });
    rowsMap(w.db).get(r)!.set("number", 7);
    expect(changePropertyType(w.db, id, "text")).toMatchObject({ converted: 2 });
    expect(w.snap().rows.get(r)!.cells[id]).toBe("TASK-7");
  });

  it("shows options, checkboxes and dates as text", () => {
    const w = makeDatabase();
    const red = addOption(w.db, w.ids.secondId, { name: "red" });
    const blue = addOption(w.db, w.ids.secondId, { name: "blue" });
    const c = addProperty(w.db, { name: "C", type: "checkbox" });
    const d = addProperty(w.db, { name: "D", type: "date" });
    const r = addRow(w.ctx, { cells: { [w.ids.secondId]: [red, blue], [c]: true, [d]: { start: "2024-05-01" } } });
    changePropertyType(w.db, w.ids.secondId, "text");
    changePropertyType(w.db, c, "text");
    changePropertyType(w.db, d, "text", { locale: "de-DE" });
    const cells = w.snap().rows.get(r)!.cells;
    expect(cells[w.ids.secondId]).toBe("red, blue");
    expect(cells[c]).toBe("Yes");
    expect(cells[d]).toBe(new Intl.DateTimeFormat("de-DE", { dateStyle: "medium", timeZone: "UTC" }).format(Date.UTC(2024, 4, 1)));
  });

  it("keeps status groups and refuses the title", () => {
    const w = makeDatabase();
    addOption(w.db, w.ids.secondId, { name: "x" });
    changePropertyType(w.db, w.ids.secondId, "status");
    expect(w.snap().properties[1].options[0].group).toBe("todo");
    expect(() => changePropertyType(w.db, w.ids.titleId, "text")).toThrow("The title property cannot change type");
    expect(() => changePropertyType(w.db, w.ids.secondId, "title")).toThrow("The title property cannot change type");
  });

  it("lists lossless pairs", () => {
    expect(isLosslessChange("text", "number")).toBe(true);
    expect(isLosslessChange("unique_id", "text")).toBe(true);
    expect(isLosslessChange("number", "select")).toBe(false);
    expect(isLosslessChange("created_time", "text")).toBe(false);
    expect(isLosslessChange("status", "multi_select")).toBe(true);
  });
});


describe("notices", () => {
  it("shows database errors as they are and long texts with the locale's grouping", async () => {
    const { databaseNotice } = await import("./notices");
    const { DatabaseError } = await import("./types");
    expect(databaseNotice(new DatabaseError("Unknown view: v"))).toBe("Unknown view: v");
    expect(databaseNotice(new RangeError("Text is over 10000 characters"))).toBe("That is too long (at most 10,000 characters)");
    expect(databaseNotice(new Error("boom"))).toBeNull();
  });
});
