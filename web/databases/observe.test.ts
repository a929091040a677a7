import * as Y from "yjs";
import { describe, expect, it } from "vitest";
import { REMOTE_SYNC } from "@/content/origins";
import { renameNode, trashNode } from "@/content/index-doc";
import { openDatabase, type DatabaseChange } from "./observe";
import { addRow, setCell } from "./rows";
import { addOption, addProperty } from "./schema";
import { readSnapshot } from "./snapshot";
import { makeDatabase } from "./test-fixtures";
import { addView, deleteView, duplicateView, setFilter, setSorts, setColumn } from "./views/ops";
import { moveCard } from "./rows";

describe("live snapshot", () => {
  it("reports row changes incrementally and keeps unchanged rows", () => {
    const w = makeDatabase();
    const n = addProperty(w.db, { name: "N", type: "number" });
    const [a, b] = [addRow(w.ctx, { title: "a" }), addRow(w.ctx, { title: "b" })];
    const live = openDatabase(w.db, w.index, w.dbId);
    const changes: DatabaseChange[] = [];
    live.subscribeAny((c) => changes.push(c));
    const before = live.snapshot();
    const keyN = live.queryVersionKey([n]);
    const keyTitle = live.queryVersionKey([w.ids.titleId]);

    setCell(w.at(10), a, n, 4);
    const after = live.snapshot();
    expect(after.rows.get(b)).toBe(before.rows.get(b));
    expect(after.rows.get(a)!.cells[n]).toBe(4);
    expect(changes.at(-1)).toMatchObject({ rowIds: [a], structural: false });
    expect(changes.at(-1)!.changedProps.sort()).toEqual([n].sort());
    expect(live.queryVersionKey([n])).not.toBe(keyN);
    expect(live.queryVersionKey([w.ids.titleId])).toBe(keyTitle);

    renameNode(w.index, b, "b2");
    expect(live.getRow(b)!.cells[w.ids.titleId]).toBe("b2");
    expect(changes.at(-1)!.changedProps).toContain(w.ids.titleId);

    const c = addRow(w.ctx, { title: "c" });
    expect(changes.some((ch) => ch.structural && ch.rowIds.includes(c))).toBe(true);
    expect([...live.snapshot().rows.keys()]).toEqual([a, b, c]);
    trashNode(w.index, a);
    expect([...live.snapshot().rows.keys()]).toEqual([b, c]);
    live.destroy();
  });

  it("rebuilds properties and views and tells the right subscribers", () => {
    const w = makeDatabase();
    const live = openDatabase(w.db, w.index, w.dbId);
    const other = openDatabase(w.db, w.index, w.dbId);
    const viewId = live.snapshot().views[0].id;
    let props = 0;
    let viewChanges = 0;
    live.subscribeProperties(() => props++);
    live.subscribeView(viewId, () => viewChanges++);
    addOption(w.db, w.ids.secondId, { name: "x" });
    expect(props).toBe(1);
    expect(live.snapshot().properties[1].options).toHaveLength(1);
    const second = addView(w.db, { name: "Two", type: "table" });
    expect(viewChanges).toBe(0);
    setSorts(w.db, viewId, [{ propId: w.ids.titleId, dir: "desc" }]);
    expect(viewChanges).toBe(1);
    expect(live.getView(second)!.name).toBe("Two");
    live.destroy();
    // the other holder keeps the shared live view running
    addOption(w.db, w.ids.secondId, { name: "y" });
    expect(other.snapshot().properties[1].options).toHaveLength(2);
    other.destroy();
  });
});

describe("two replicas", () => {
  it("converge after concurrent edits of one database", () => {
    const w = makeDatabase();
    const n = addProperty(w.db, { name: "N", type: "number" });
    const row = addRow(w.ctx, { title: "r" });
    const index2 = new Y.Doc();
    const db2 = new Y.Doc();
    Y.applyUpdate(index2, Y.encodeStateAsUpdate(w.index));
    Y.applyUpdate(db2, Y.encodeStateAsUpdate(w.db));
    const ctx2 = { ...w.ctx, index: index2, db: db2, userId: "u2" };

    setCell(w.at(5), row, n, 1);
    addOption(w.db, w.ids.secondId, { name: "from one" });
    setCell(ctx2, row, n, 2);
    addOption(db2, w.ids.secondId, { name: "from two" });
    const added = addRow(ctx2, { title: "second" });

    const live = openDatabase(w.db, w.index, w.dbId);
    for (const [from, to] of [[db2, w.db], [w.db, db2], [index2, w.index], [w.index, index2]] as const) {
      Y.applyUpdate(to, Y.encodeStateAsUpdate(from, Y.encodeStateVector(to)), REMOTE_SYNC);
    }
    const one = readSnapshot(w.db, w.index, w.dbId);
    const two = readSnapshot(db2, index2, w.dbId);
    expect(JSON.stringify([...one.rows.values()])).toBe(JSON.stringify([...two.rows.values()]));
    expect(one.properties).toEqual(two.properties);
    expect(one.properties[1].options).toHaveLength(2);
    expect(live.snapshot().rows.has(added)).toBe(true);
    expect(JSON.stringify([...live.snapshot().rows.values()])).toBe(JSON.stringify([...one.rows.values()]));
    live.destroy();
  });
});

describe("view operations", () => {
  it("keeps at least one view, copies card order and enforces limits", () => {
    const w = makeDatabase("kanban");
    const v = w.snap().views[0];
    const r = addRow(w.ctx);
    moveCard(w.ctx, r, v.id, {});
    const copy = duplicateView(w.db, v.id);
    const snap = w.snap();
    expect(snap.views.map((x) => x.name)).toEqual(["Board", "Board copy"]);
    expect(snap.views[1].cardOrder).toEqual(snap.views[0].cardOrder);
    expect(snap.views[1].groupBy).toEqual(v.groupBy);
    deleteView(w.db, copy);
    expect(() => deleteView(w.db, v.id)).toThrow("A database needs at least one view");
    const cond = { id: "c", propId: w.ids.titleId, operator: "is_empty" };
    expect(() => setFilter(w.db, v.id, { op: "and", conditions: Array(21).fill(cond) })).toThrow(
      new RangeError("A filter has at most 20 conditions"),
    );
    expect(() => setSorts(w.db, v.id, Array(6).fill({ propId: w.ids.titleId, dir: "asc" }))).toThrow("A view has at most 5 sorts");
    expect(() => setColumn(w.db, v.id, w.ids.titleId, { width: 0 })).toThrow("Invalid column width");
    expect(() => setSorts(w.db, "nope", [])).toThrow("Unknown view: nope");
    const board = addView(w.db, { name: "B", type: "kanban" });
    expect(w.snap().views.find((x) => x.id === board)!.groupBy).toEqual({ propId: w.ids.secondId });
  });
});
