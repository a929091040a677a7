import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { createIndexUndoManager, getNode } from "@/content/index-doc";
import { makeDatabase } from "../test-fixtures";
import { addOption, addProperty, deleteProperty } from "../schema";
import { addRow, setCell } from "../rows";
import { createCombinedUndo, createDatabaseUndoManager } from "../undo";
import { readSnapshot } from "../snapshot";
import type { Property, PropertyType } from "../types";
import { NONE_GROUP } from "../views/group";
import { gridKey, type GridShape } from "./table/grid-keys";
import { boardMove } from "./board/drop";
import { typeChangeLoses } from "./type-change";
import { createDatabaseActions, type Notice } from "./actions";
import { addTemplate } from "../templates";
import { pasteOutcome } from "./table/paste";

describe("table keys", () => {
  const cols = [
    { propId: "t", type: "title" as PropertyType },
    { propId: "c", type: "checkbox" as PropertyType },
    { propId: "u", type: "unique_id" as PropertyType },
  ];
  const shape = (active: GridShape["active"], writable = true): GridShape => ({ rows: ["r1", "r2"], columns: cols, active, writable });
  const at = (rowId: string, propId: string) => ({ rowId, propId });
  it.each([
    ["ArrowDown without a cell starts at the first cell", { key: "ArrowDown" }, shape(null), { kind: "move", to: at("r1", "t") }],
    ["Tab on the last cell of a row wraps to the next row", { key: "Tab" }, shape(at("r1", "u")), { kind: "move", to: at("r2", "t") }],
    ["Shift+Tab on the first cell of the first row stays", { key: "Tab", shiftKey: true }, shape(at("r1", "t")), { kind: "move", to: at("r1", "t") }],
    ["Shift+Tab on a first cell goes to the previous row's last", { key: "Tab", shiftKey: true }, shape(at("r2", "t")), { kind: "move", to: at("r1", "u") }],
    ["arrows do not wrap", { key: "ArrowRight" }, shape(at("r1", "u")), { kind: "move", to: at("r1", "u") }],
    ["a letter on a title opens the editor with it", { key: "q" }, shape(at("r1", "t")), { kind: "edit", initial: "q" }],
    ["Enter on a checkbox toggles it", { key: "Enter" }, shape(at("r1", "c")), { kind: "toggle" }],
    ["Space on a checkbox toggles it", { key: " " }, shape(at("r1", "c")), { kind: "toggle" }],
    ["a letter on a checkbox does nothing", { key: "q" }, shape(at("r1", "c")), { kind: "none" }],
    ["Space on the title opens the row", { key: " " }, shape(at("r1", "t")), { kind: "open-row" }],
    ["Backspace clears a writable cell", { key: "Backspace" }, shape(at("r1", "t")), { kind: "clear-cell" }],
    ["a read-only type takes no edits", { key: "Enter" }, shape(at("r1", "u")), { kind: "none" }],
    ["a reader cannot edit", { key: "q" }, shape(at("r1", "t"), false), { kind: "none" }],
    ["a reader may still open the row", { key: " " }, shape(at("r1", "t"), false), { kind: "open-row" }],
    ["Mod+Z undoes", { key: "z", ctrlKey: true }, shape(at("r1", "t")), { kind: "undo" }],
    ["Mod+Shift+Z redoes", { key: "Z", metaKey: true, shiftKey: true }, shape(null), { kind: "redo" }],
    ["Mod+Y redoes", { key: "y", ctrlKey: true }, shape(null), { kind: "redo" }],
    ["a reader has no undo", { key: "z", ctrlKey: true }, shape(null, false), { kind: "none" }],
    ["Escape clears the selection", { key: "Escape" }, shape(null), { kind: "clear-selection" }],
  ])("%s", (_name, key, g, expected) => {
    expect(gridKey(key, g)).toEqual(expected);
  });
});

function prop(type: PropertyType, options: string[] = []): Property {
  return { id: "p", name: "P", type, order: "a0", options: options.map((id, i) => ({ id, name: id, color: "default", order: `a${i}` })) };
}

describe("board drops", () => {
  const drop = { rowId: "r", fromKey: "a", toKey: "b", before: "x" };
  it.each([
    ["a select board writes the target option and the place", prop("select", ["a", "b"]), "a", drop, false, { set: { propId: "p", value: "b" }, before: "x" }],
    ["the no-value column clears the select", prop("select", ["a"]), "a", { ...drop, toKey: NONE_GROUP }, false, { set: { propId: "p", value: null }, before: "x" }],
    ["a person board keeps a third person", prop("person"), ["a", "c"], drop, false, { set: { propId: "p", value: ["c", "b"] }, before: "x" }],
    ["a person moved to nobody keeps the others", prop("person"), ["a", "c"], { ...drop, toKey: NONE_GROUP }, false, { set: { propId: "p", value: ["c"] }, before: "x" }],
    ["a checkbox board ticks into Checked", prop("checkbox"), null, { ...drop, fromKey: "unchecked", toKey: "checked" }, false, { set: { propId: "p", value: true }, before: "x" }],
    ["a sorted board writes only the value", prop("status", ["a", "b"]), "a", drop, true, { set: { propId: "p", value: "b" } }],
    ["a move within a column writes only the place", prop("select", ["a"]), "a", { rowId: "r", fromKey: "a", toKey: "a", after: "y" }, false, { after: "y" }],
    ["a sorted move within a column changes nothing", prop("select", ["a"]), "a", { rowId: "r", fromKey: "a", toKey: "a", after: "y" }, true, null],
  ])("%s", (_name, p, cell, d, sorted, expected) => {
    expect(boardMove(p, cell, d, sorted)).toEqual(expected);
  });
});

describe("type changes ask when they lose something", () => {
  it("asks for text to number only when a cell is not a number, and for a multi-select made single only with two options", () => {
    const t = makeDatabase();
    const text = addProperty(t.db, { name: "Notes", type: "text" });
    const multi = addProperty(t.db, { name: "Tags2", type: "multi_select" });
    const a = addOption(t.db, multi, { name: "A" });
    const b = addOption(t.db, multi, { name: "B" });
    const r1 = addRow(t.ctx, { title: "one" });
    setCell(t.ctx, r1, text, "12");
    setCell(t.ctx, r1, multi, [a]);
    expect(typeChangeLoses(t.db, text, "number")).toBe(false);
    expect(typeChangeLoses(t.db, multi, "select")).toBe(false);
    setCell(t.ctx, r1, text, "12 apples");
    setCell(t.ctx, r1, multi, [a, b]);
    expect(typeChangeLoses(t.db, text, "number")).toBe(true);
    expect(typeChangeLoses(t.db, multi, "select")).toBe(true);
    expect(typeChangeLoses(t.db, multi, "text")).toBe(false);
  });
});

function actionsFor(t: ReturnType<typeof makeDatabase>, readOnly = false) {
  const undo = createCombinedUndo();
  undo.add(createIndexUndoManager(t.index));
  undo.add(createDatabaseUndoManager(t.db));
  const notices: Notice[] = [];
  const actions = createDatabaseActions({
    index: t.index,
    db: t.db,
    dbId: t.dbId,
    userId: "u1",
    undo,
    readOnly: () => readOnly,
    readOnlyHint: () => "You can view this workspace",
    notify: (n) => notices.push(n),
    locale: "en-US",
    timeZone: "UTC",
    localNumbering: true,
  });
  return { actions, notices, undo };
}

const liveRows = (t: ReturnType<typeof makeDatabase>) => [...readSnapshot(t.db, t.index, t.dbId).rows.values()].filter((r) => r.trashedAt === undefined).map((r) => r.id);

describe("one action, one undo step", () => {
  it("undoes a duplicate of several rows in one step", () => {
    const t = makeDatabase();
    const { actions } = actionsFor(t);
    const a = actions.addRow()!;
    const b = actions.addRow()!;
    const copies = actions.duplicateRows([a, b]);
    expect(copies).toHaveLength(2);
    expect(liveRows(t)).toHaveLength(4);
    actions.undo();
    expect(liveRows(t).sort()).toEqual([a, b].sort());
  });

  it("undoes a row made with cells in one step, both documents together", () => {
    const t = makeDatabase();
    const { actions } = actionsFor(t);
    const tags = readSnapshot(t.db).properties.find((p) => p.name === "Tags")!;
    const opt = addOption(t.db, tags.id, { name: "x" });
    const id = actions.addRow({ [t.ids.titleId]: "Made", [tags.id]: [opt] })!;
    expect(getNode(t.index, id)?.title).toBe("Made");
    actions.undo();
    expect(getNode(t.index, id)).toBeNull();
    expect(t.db.getMap("rows").has(id)).toBe(false);
  });

  it("undoes a row made from a template with cells and a cover in one step, and shows a failed creation", async () => {
    const t = makeDatabase();
    const { actions, notices } = actionsFor(t);
    const num = addProperty(t.db, { name: "N", type: "number" });
    const id = addTemplate(t.db, { name: "T", defaultTitle: "From T", cover: { kind: "gallery", value: "g1", positionY: 50 }, cells: { [num]: 3 }, userId: "u1" });
    const rowId = (await actions.addRowFrom(id))!;
    expect(getNode(t.index, rowId)?.cover?.value).toBe("g1");
    actions.undo();
    expect(getNode(t.index, rowId)).toBeNull();
    expect(t.db.getMap("rows").has(rowId)).toBe(false);
    expect(await actions.addRowFrom("missing")).toBeUndefined();
    expect(notices.at(-1)).toMatchObject({ message: "Unknown database template: missing", error: true });
  });

  it("keeps separate steps for separate actions, and undo of a trash offers the rows back", () => {
    const t = makeDatabase();
    const { actions, notices } = actionsFor(t);
    const a = actions.addRow()!;
    actions.setCell(a, t.ids.titleId, "one");
    actions.setCell(a, t.ids.titleId, "two");
    actions.undo();
    expect(getNode(t.index, a)?.title).toBe("one");
    actions.trashRows([a]);
    expect(notices.at(-1)?.message).toBe("Row deleted");
    notices.at(-1)!.undo!();
    expect(liveRows(t)).toEqual([a]);
  });

  it("refuses every write of a reader with the hint, and keeps their filter on the device", () => {
    const t = makeDatabase();
    const before = Y.encodeStateAsUpdate(t.db);
    const { actions, notices } = actionsFor(t, true);
    expect(actions.addRow()).toBeUndefined();
    expect(notices.map((n) => n.message)).toEqual(["You can view this workspace"]);
    actions.setSorts(t.ids.viewId, [{ propId: t.ids.titleId, dir: "desc" }]);
    expect(Y.encodeStateAsUpdate(t.db)).toEqual(before);
  });

  it("turns a table into a board with a new Status property when nothing is groupable", () => {
    const t = makeDatabase();
    deleteProperty(t.db, t.ids.secondId);
    const { actions } = actionsFor(t);
    actions.setViewType(t.ids.viewId, "kanban");
    const snap = readSnapshot(t.db);
    const status = snap.properties.find((p) => p.type === "status")!;
    expect(status.name).toBe("Status");
    expect(snap.views[0]).toMatchObject({ type: "kanban", groupBy: { propId: status.id } });
  });

  it("duplicates a property with its options, its column place and every row's value mapped", () => {
    const t = makeDatabase("kanban");
    const { actions } = actionsFor(t);
    const snap0 = readSnapshot(t.db);
    const status = snap0.properties.find((p) => p.type === "status")!;
    const row = actions.addRow({ [status.id]: status.options[1].id })!;
    const copy = actions.duplicateProperty(status.id, t.ids.viewId)!;
    const snap = readSnapshot(t.db, t.index, t.dbId);
    const made = snap.properties.find((p) => p.id === copy)!;
    expect([made.name, made.type, made.options.map((o) => [o.name, o.group])]).toEqual([`${status.name} copy`, "status", status.options.map((o) => [o.name, o.group])]);
    expect(snap.rows.get(row)!.cells[copy]).toBe(made.options[1].id);
    actions.undo();
    expect(readSnapshot(t.db).properties.some((p) => p.id === copy)).toBe(false);
  });

  it("shows a model refusal as a notice and changes nothing", () => {
    const t = makeDatabase();
    const { actions, notices } = actionsFor(t);
    expect(actions.deleteView(t.ids.viewId)).toBe(false);
    expect(notices.map((n) => n.message)).toEqual(["A database needs at least one view"]);
    expect(readSnapshot(t.db).views).toHaveLength(1);
  });
});

describe("paste outcomes", () => {
  const people = [{ id: "u1", name: "Me" }, { id: "u2", name: "Ada Lovelace" }];
  it.each([
    ["a number in the locale", prop("number"), "1.234,5", "de-DE", { ok: true, value: 1234.5 }],
    ["a person by name, ignoring case", prop("person"), "ada lovelace", "en-US", { ok: true, value: ["u2"] }],
    ["unknown options by name", prop("multi_select", ["a"]), "a, zz, yy", "en-US", { ok: false, notice: "There is no option named zz, yy" }],
    ["text into a checkbox", prop("checkbox"), "perhaps", "en-US", { ok: false, notice: "That can't be pasted into a P cell" }],
    ["an over-long text is cut", prop("text"), "x".repeat(12000), "en-US", { ok: true, value: "x".repeat(10000), notice: "The text was cut at 10,000 characters" }],
  ])("%s", (_name, p, text, locale, expected) => {
    expect(pasteOutcome(p, text, locale, people)).toEqual(expected);
  });
});
