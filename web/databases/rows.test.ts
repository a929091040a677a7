import * as Y from "yjs";
import { describe, expect, it } from "vitest";
import { createIndexUndoManager, createNode, getNode, nodesMap, trashNode } from "@/content/index-doc";
import { NUMBERING } from "@/content/origins";
import { readCell } from "./cells";
import { metaMap, rowsMap } from "./doc";
import { migrateRows } from "./migrate";
import { numberRowsLocally, runLocalNumbering } from "./numbering";
import { addRow, duplicateRow, moveCard, moveRows, setCell, trashRows } from "./rows";
import { addOption, addProperty } from "./schema";
import { readSnapshot } from "./snapshot";
import { addStatusProperty, taskTimes } from "./tasks";
import { makeDatabase } from "./test-fixtures";
import { createCombinedUndo, createDatabaseUndoManager } from "./undo";
import { initDatabase } from "./init";
import { fillFromTable, remapPerson } from "./create";
import { normalizePrefix, parseRowKey } from "./unique-key";

const optionIn = (w: ReturnType<typeof makeDatabase>, name: string) =>
  w.snap().properties[1].options.find((o) => o.name === name)!.id;

describe("rows", () => {
  it("adds a row with checked cells, its title and a touched record", () => {
    const w = makeDatabase();
    const tags = w.ids.secondId;
    const red = addOption(w.db, tags, { name: "red" });
    const id = addRow(w.ctx, { cells: { [w.ids.titleId]: "Hello", [tags]: [red] } });
    expect(getNode(w.index, id)).toMatchObject({ title: "Hello", parentId: w.dbId, createdBy: "u1" });
    const row = w.snap().rows.get(id)!;
    expect(row).toMatchObject({ editedAt: w.ctx.now, editedBy: "u1", cells: { [w.ids.titleId]: "Hello", [tags]: [red] } });
    expect(() => addRow(w.ctx, { cells: { [tags]: ["gone"] } })).toThrow("Invalid multi_select value");
    expect(() => addRow(w.ctx, { cells: { nope: 1 } })).toThrow("Unknown property: nope");
    expect(w.snap().rows.size).toBe(1);
  });

  it("setCell skips an unchanged value and refuses unknown rows", () => {
    const w = makeDatabase();
    const n = addProperty(w.db, { name: "N", type: "number" });
    const id = addRow(w.ctx);
    setCell(w.at(5), id, n, 3);
    setCell(w.at(9), id, n, 3);
    expect(w.snap().rows.get(id)!.cells[n]).toBe(3);
    expect(rowsMap(w.db).get(id)!.get("editedAt")).toBe(5);
    setCell(w.ctx, id, w.ids.titleId, "Renamed");
    expect(getNode(w.index, id)!.title).toBe("Renamed");
    expect(() => setCell(w.ctx, "nope", n, 1)).toThrow("Unknown row: nope");
  });

  it("moves, trashes and duplicates rows", () => {
    const w = makeDatabase();
    const n = addProperty(w.db, { name: "N", type: "number" });
    const [a, b, c] = ["a", "b", "c"].map((title) => addRow(w.ctx, { title, cells: { [n]: 1 } }));
    moveRows(w.ctx, [c, b], { before: a });
    expect([...w.snap().rows.keys()]).toEqual([c, b, a]);
    const d = duplicateRow(w.ctx, a);
    expect([...w.snap().rows.keys()]).toEqual([c, b, a, d]);
    expect(w.snap().rows.get(d)!.cells).toEqual({ [w.ids.titleId]: "a", [n]: 1 });
    trashRows(w.ctx, [b]);
    expect(w.snap().rows.has(b)).toBe(false);
  });

  it("moveCard sets the grouping cell and places the card", () => {
    const w = makeDatabase("kanban");
    const view = w.snap().views[0].id;
    const [a, b] = [addRow(w.ctx), addRow(w.ctx)];
    const done = optionIn(w, "Done");
    moveCard(w.ctx, b, view, { set: { propId: w.ids.secondId, value: done }, before: a });
    const snap = w.snap();
    expect(snap.rows.get(b)!.cells[w.ids.secondId]).toBe(done);
    expect(snap.views[0].cardOrder[b] < (snap.views[0].cardOrder[a] ?? snap.rows.get(a)!.order)).toBe(true);
    expect(() => moveCard(w.ctx, a, "nope")).toThrow("Unknown view: nope");
  });
});

describe("task stages", () => {
  it("tracks start and completion through status changes", () => {
    const w = makeDatabase("kanban");
    const status = w.ids.secondId;
    const [todo, doing, done] = ["Not started", "In progress", "Done"].map((n) => optionIn(w, n));
    const id = addRow(w.at(100), { cells: { [status]: todo } });
    setCell(w.at(200), id, status, done);
    const started = () => w.snap().properties.find((p) => p.type === "started_time")!;
    let row = w.snap().rows.get(id)!;
    expect(row.doneAt).toBe(200);
    expect(row.startedAt).toBeUndefined();
    expect(readCell(started(), row)).toEqual({ start: new Date(200).toISOString() });
    setCell(w.at(300), id, status, doing);
    row = w.snap().rows.get(id)!;
    expect([row.startedAt, row.doneAt]).toEqual([300, undefined]);
    setCell(w.at(400), id, status, done);
    setCell(w.at(500), id, status, doing);
    row = w.snap().rows.get(id)!;
    expect([row.startedAt, row.doneAt]).toEqual([300, undefined]);
    setCell(w.at(600), id, status, todo);
    row = w.snap().rows.get(id)!;
    expect([row.startedAt, row.doneAt]).toEqual([undefined, undefined]);
  });

  it("a checkbox task has a completion time but no start", () => {
    const w = makeDatabase();
    const check = addProperty(w.db, { name: "Done", type: "checkbox" });
    const id = addRow(w.at(50), { cells: { [check]: true } });
    const snap = w.snap();
    const task = snap.properties.find((p) => p.id === check)!;
    expect(taskTimes(task, snap.rows.get(id)!)).toEqual({ doneAt: 50 });
  });

  it("a new status property keeps a checkbox with history as the task property", () => {
    const w = makeDatabase();
    const check = addProperty(w.db, { name: "Done", type: "checkbox" });
    addRow(w.at(50), { cells: { [check]: true } });
    const first = addStatusProperty(w.db, () => addProperty(w.db, { name: "Status", type: "status" }), { index: w.index });
    expect(first.keptCheckbox).toBe("Done");
    expect(metaMap(w.db).get("taskProp")).toBe(check);
    expect(first.dateColumns).toHaveLength(2);
    const second = addStatusProperty(w.db, () => addProperty(w.db, { name: "Status 2", type: "status" }));
    expect(second.dateColumns).toEqual([]);
    expect(second.keptCheckbox).toBeUndefined();
  });
});

describe("unique ids", () => {
  it.each([
    ["nv-12", { prefix: "NV", number: 12 }],
    ["12", { prefix: "", number: 12 }],
    ["NV-2147483647", { prefix: "NV", number: 2147483647 }],
    ["1000000000", { prefix: "", number: 1000000000 }],
    ["NV-012", null],
    ["0", null],
    ["NV-2147483648", null],
    ["N-V-1", null],
    ["ABCDEFGHIJK-1", null],
  ])("parses %j", (text, want) => {
    expect(parseRowKey(text)).toEqual(want);
  });

  it("normalises prefixes", () => {
    expect(normalizePrefix(" nv2 ")).toBe("NV2");
    expect(normalizePrefix("")).toBe("");
    expect(() => normalizePrefix("2NV")).toThrow("A prefix starts with a letter");
  });

  it("numbers new rows after the highest number, oldest first", () => {
    const w = makeDatabase();
    addProperty(w.db, { name: "ID", type: "unique_id" });
    const old = addRow(w.at(1));
    rowsMap(w.db).get(old)!.set("number", 7);
    metaMap(w.db).set("nextNumber", 5);
    const rows = [30, 10, 20].map((t) => addRow(w.at(t)));
    const got = numberRowsLocally(w.db, w.index, w.dbId);
    expect([...got.entries()]).toEqual([
      [rows[1], 8],
      [rows[2], 9],
      [rows[0], 10],
    ]);
    expect(metaMap(w.db).get("nextNumber")).toBe(11);
  });

  it("numbers only on the leading tab, and duplicates get the next number", () => {
    const w = makeDatabase();
    addProperty(w.db, { name: "ID", type: "unique_id" });
    const follower = { ...w.ctx, localNumbering: true, isLeader: () => false };
    const a = addRow(follower);
    expect(w.snap().rows.get(a)!.number).toBeUndefined();
    expect(runLocalNumbering(w.db, w.index, w.dbId, () => true).get(a)).toBe(1);
    const origins: unknown[] = [];
    w.db.on("afterTransaction", (tr: Y.Transaction) => origins.push(tr.origin));
    const b = duplicateRow({ ...w.ctx, localNumbering: true }, a);
    expect(w.snap().rows.get(b)!.number).toBe(2);
    expect(origins).toContain(NUMBERING);
  });
});

describe("undo across documents", () => {
  it("one undo takes back both halves of a row change", () => {
    const w = makeDatabase();
    const n = addProperty(w.db, { name: "N", type: "number" });
    const indexUndo = createIndexUndoManager(w.index);
    const dbUndo = createDatabaseUndoManager(w.db);
    const undo = createCombinedUndo();
    undo.add(indexUndo);
    undo.add(dbUndo);
    const ctx = { ...w.ctx, undoManagers: [indexUndo, dbUndo] };
    const id = addRow(ctx, { title: "x", cells: { [n]: 1 } });
    undo.stopCapturing();
    setCell(ctx, id, n, 2);
    undo.stopCapturing();
    expect(undo.undo()).toBe(true);
    expect(w.snap().rows.get(id)!.cells[n]).toBe(1);
    expect(undo.undo()).toBe(true);
    expect(getNode(w.index, id)).toBeNull();
    expect(rowsMap(w.db).has(id)).toBe(false);
    expect(undo.redo()).toBe(true);
    expect(getNode(w.index, id)).not.toBeNull();
    expect(w.snap().rows.get(id)!.cells[n]).toBe(1);
  });
});

describe("migration, bulk fill and people", () => {
  it("moves version 1 rows into the index, trashed with a trashed database", () => {
    const index = new Y.Doc();
    const db = new Y.Doc();
    const dbId = createNode(index, { kind: "database", title: "Old" }).id;
    const ids = initDatabase(db, "u1", "table")!;
    const rows = rowsMap(db);
    db.transact(() => {
      const r = new Y.Map<unknown>();
      for (const [k, v] of Object.entries({ order: "a0", createdAt: 10, editedAt: 20, createdBy: "u9", [ids.titleId]: "Row" })) r.set(k, v);
      rows.set("r".repeat(21), r);
    });
    trashNode(index, dbId);
    expect(readSnapshot(db, index, dbId).rows.get("r".repeat(21))!.cells[ids.titleId]).toBe("Row");
    expect(migrateRows(index, db, dbId, "u1")).toEqual({ migrated: true, created: 1, existing: 0 });
    const node = getNode(index, "r".repeat(21))!;
    expect(node).toMatchObject({ title: "Row", createdBy: "u9", createdAt: 10, updatedAt: 20, trashedWith: dbId });
    expect([...rows.get("r".repeat(21))!.keys()].sort()).toEqual(["editedAt"]);
    expect(migrateRows(index, db, dbId, "u1").migrated).toBe(false);
    expect(nodesMap(index).size).toBe(2);
  });

  it("fills a database from a table in batches", async () => {
    const w = makeDatabase();
    const progress: number[] = [];
    const out = await fillFromTable(w.db, w.index, w.dbId, "u1", { batchSize: 2, onProgress: (d) => progress.push(d) }, {
      columns: ["Title", "Notes"],
      rows: [["a\n b", "x"], ["c", ""], ["d", "y"]],
    });
    const snap = w.snap();
    expect(snap.properties.map((p) => [p.name, p.type])).toEqual([["Title", "title"], ["Notes", "text"]]);
    expect([...snap.rows.values()].map((r) => [r.cells[out.titleId], r.cells[out.textProps[0]]])).toEqual([
      ["a b", "x"],
      ["c", undefined],
      ["d", "y"],
    ]);
    expect(progress).toEqual([2, 3]);
  });

  it("remaps a person everywhere without duplicates", () => {
    const w = makeDatabase();
    const who = addProperty(w.db, { name: "Who", type: "person" });
    const id = addRow(w.ctx, { cells: { [who]: ["u1", "u2"] } });
    expect(remapPerson(w.db, "u1", "u2")).toBe(2);
    expect(w.snap().rows.get(id)!.cells[who]).toEqual(["u2"]);
  });
});

describe("date columns", () => {
  it("show in one table view, stay hidden in the others and are added once", async () => {
    const { addDateColumns, missingDateColumns } = await import("./tasks");
    const { addView } = await import("./views/ops");
    const { viewColumns } = await import("./views/columns");
    const w = makeDatabase();
    const first = w.snap().views[0].id;
    const second = addView(w.db, { name: "Two", type: "table" });
    const ids = addDateColumns(w.db, { visibleIn: second });
    expect(missingDateColumns(w.db)).toEqual([]);
    expect(addDateColumns(w.db)).toEqual([]);
    const snap = w.snap();
    const visible = (viewId: string) =>
      viewColumns(snap.properties, snap.views.find((v) => v.id === viewId)!)
        .filter((c) => ids.includes(c.propId))
        .map((c) => c.visible);
    expect(visible(second)).toEqual([true, true]);
    expect(visible(first)).toEqual([false, false]);
    expect(snap.properties.filter((p) => ids.includes(p.id)).map((p) => p.name)).toEqual(["Started on", "Completed on"]);
  });
});
