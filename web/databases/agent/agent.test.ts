import { describe, expect, it } from "vitest";
import { addOption, addProperty } from "../schema";
import { addRow } from "../rows";
import { readSnapshot } from "../snapshot";
import { makeDatabase } from "../test-fixtures";
import { applyCellPlan, planCell } from "./cell-plan";
import { AgentInputError, findProperty } from "./errors";
import { applyInitialSchema, applySchemaEdit, planSchemaEdit } from "./schema-edit";
import { readViewSpec, viewForAssistant } from "./view-spec";
import { DATE_HINT } from "./dates";
import { initDatabase } from "../init";
import { createDatabaseDocument } from "../create";
import * as Y from "yjs";

const props = (w: ReturnType<typeof makeDatabase>) => w.snap().properties;
const added = (w: ReturnType<typeof makeDatabase>, input: Parameters<typeof addProperty>[1]) => {
  const id = addProperty(w.db, input);
  return findProperty(props(w), id);
};
const refusal = (fn: () => unknown): { code: string; message: string } => {
  try {
    fn();
  } catch (e) {
    if (e instanceof AgentInputError) return { code: e.code, message: e.message };
    throw e;
  }
  throw new Error("not refused");
};

describe("planCell", () => {
  it("reads dates in the context's time zone, also across a summer-time change", () => {
    const w = makeDatabase();
    const due = added(w, { name: "Due", type: "date" });
    const at = (text: string, timeZone?: string) => planCell(due, text, { timeZone }).build([]);
    expect(at("2026-12-08 14:30", "Asia/Bangkok")).toEqual({ start: "2026-12-08T07:30:00.000Z" });
    // 2026-03-29 02:30 does not exist in Berlin; 03:30 on that day is summer time (+02:00).
    expect(at("2026-03-29T03:30", "Europe/Berlin")).toEqual({ start: "2026-03-29T01:30:00.000Z" });
    expect(at("2026-03-29T01:30", "Europe/Berlin")).toEqual({ start: "2026-03-29T00:30:00.000Z" });
    expect(at("2026-10-25T12:00", "Europe/Berlin")).toEqual({ start: "2026-10-25T11:00:00.000Z" });
    expect(at("2026-12-08T14:30+07:00 .. 2026-12-09")).toEqual({ start: "2026-12-08T07:30:00.000Z", end: "2026-12-09" });
    expect(at("2026-12-08T14:30:05.1234-0130")).toEqual({ start: "2026-12-08T16:00:05.123Z" });
    expect(at("  ")).toBeNull();
  });

  it.each([
    ["2026-12-08 14:30", undefined, '"2026-12-08 14:30" has a time but no time zone. Add Z or an offset such as +07:00.'],
    ["2026-02-30", undefined, `"2026-02-30" is not a date. ${DATE_HINT}`],
    ["2026-02-30T10:00Z", undefined, '"2026-02-30" is not a calendar day.'],
    ["2026-02-03T24:00Z", undefined, '"2026-02-03T24:00Z" has an invalid time.'],
    ["2026-02-03T10:00+24:00", undefined, '"+24:00" is not a valid offset.'],
    ["2026-01-01 .. 2026-01-02 .. 2026-01-03", undefined, `Invalid value "2026-01-01 .. 2026-01-02 .. 2026-01-03" for Due (date). ${DATE_HINT}`],
  ])("refuses the date %j", (text, timeZone, message) => {
    const w = makeDatabase();
    const due = added(w, { name: "Due", type: "date" });
    expect(refusal(() => planCell(due, text, { timeZone }))).toEqual({ code: "INVALID_CELL", message });
  });

  it("refuses an unknown time zone as bad input", () => {
    const w = makeDatabase();
    const due = added(w, { name: "Due", type: "date" });
    expect(refusal(() => planCell(due, "2026-01-01 10:00", { timeZone: "Mars/Base" }))).toEqual({
      code: "INVALID_INPUT",
      message: 'Unknown time zone "Mars/Base"',
    });
  });

  it("resolves people by id, e-mail and a unique name", () => {
    const w = makeDatabase();
    const who = added(w, { name: "Who", type: "person" });
    const members = [
      { id: "u1", email: "ann@x.org", name: "Ann" },
      { id: "u2", email: "ann2@x.org", name: "Ann" },
      { id: "u3", email: "bob@x.org", name: "Bob" },
    ];
    expect(planCell(who, "ANN@x.org, bob, u3", { members }).build([])).toEqual(["u1", "u3"]);
    expect(refusal(() => planCell(who, "Ann", { members })).message).toBe(
      '"Ann" matches Ann (ann@x.org) and Ann (ann2@x.org). Use an email address.',
    );
    expect(refusal(() => planCell(who, "Eve, Zed", { members: [] })).message).toBe('Unknown "Eve", "Zed". Members: (none)');
  });

  it("plans a missing option once and creates it on apply", () => {
    const w = makeDatabase();
    const tags = findProperty(props(w), "Tags");
    const plan = planCell(tags, ["Urgent", "urgent", " URGENT "], { createMissingOptions: true });
    expect(plan.creates).toEqual([{ propertyId: tags.id, property: "Tags", name: "Urgent" }]);
    const { value, created } = applyCellPlan(w.db, plan);
    expect(created).toEqual([{ property: "Tags", propertyId: tags.id, option: { id: created[0].option.id, name: "Urgent", color: "gray" } }]);
    expect(value).toEqual([created[0].option.id]);
    expect(refusal(() => planCell(findProperty(props(w), "Tags"), "Later")).message).toBe(
      'Invalid option "Later" for Tags (multi_select). Valid options: Urgent',
    );
  });

  it("explains numbers, checkboxes and options it cannot read", () => {
    const w = makeDatabase("kanban");
    const n = added(w, { name: "N", type: "number" });
    const c = added(w, { name: "C", type: "checkbox" });
    const status = findProperty(props(w), "status");
    expect(planCell(n, "1,234.5").build([])).toBe(1234.5);
    expect(refusal(() => planCell(n, "12abc"))).toEqual({ code: "INVALID_CELL", message: 'Invalid value "12abc" for N (number). Expected a number.' });
    expect(refusal(() => planCell(c, "maybe")).message).toBe('Invalid value "maybe" for C (checkbox). Expected true or false.');
    expect(refusal(() => planCell(status, "Blocked")).message).toBe(
      'Invalid value "Blocked" for Status (status). Valid options: Not started, In progress, Done',
    );
    expect(refusal(() => planCell(n, { x: 1 }))).toEqual({ code: "INVALID_CELL", message: "Invalid number value" });
    expect(refusal(() => findProperty(props(w), "Nope")).message).toBe(
      'Unknown property "Nope". Valid properties: Name (title), Status (status), Started on (started_time), Completed on (completed_time), N (number), C (checkbox)',
    );
  });
});

describe("schema edits", () => {
  it("counts what a text to number change converts and clears, and asks first", () => {
    const w = makeDatabase();
    const t = addProperty(w.db, { name: "Amount", type: "text" });
    for (const v of ["12", "abc", "n/a"]) addRow(w.ctx, { cells: { [t]: v } });
    addRow(w.ctx);
    const plan = planSchemaEdit(w.db, { op: "updateProperty", property: "amount", type: "number" }, { index: w.index, dbId: w.dbId });
    expect(plan).toMatchObject({ propertyId: t, converted: 1, cleared: 2, needsConfirm: true });
    expect(props(w).find((p) => p.id === t)!.type).toBe("text");
    expect(applySchemaEdit(w.db, { index: w.index, dbId: w.dbId }, { op: "updateProperty", property: t, type: "number" })).toMatchObject({
      converted: 1,
      cleared: 2,
    });
    expect(props(w).find((p) => p.id === t)!.type).toBe("number");
  });

  it("applies option changes in order and reports created options", () => {
    const w = makeDatabase();
    const tags = w.ids.secondId;
    for (const name of ["A", "B", "C"]) addOption(w.db, tags, { name });
    const r = applySchemaEdit(w.db, {}, {
      op: "updateProperty",
      property: "Tags",
      name: "Labels",
      removeOptions: ["b"],
      updateOptions: [{ name: "A", newName: "Alpha", color: "red" }],
      addOptions: [{ name: "D" }],
      moveOptions: [{ name: "D", position: "first" }, { name: "Alpha", after: "C" }],
    });
    const p = props(w).find((q) => q.id === tags)!;
    expect(p.name).toBe("Labels");
    expect(p.options.map((o) => [o.name, o.color])).toEqual([
      ["D", "orange"],
      ["C", "orange"],
      ["Alpha", "red"],
    ]);
    expect(r.createdOptions.map((c) => c.option.name)).toEqual(["D"]);
  });

  it.each([
    [{ op: "updateProperty", property: "Tags", updateOptions: [{ name: "A", newName: "B" }] }, 'Option name "B" would appear twice'],
    [{ op: "updateProperty", property: "Tags", removeOptions: ["A"], updateOptions: [{ name: "a" }] }, 'Option "a" appears twice in one update'],
    [{ op: "updateProperty", property: "Tags", moveOptions: [{ name: "A", before: "A" }] }, 'Move "A": cannot be placed next to itself'],
    [{ op: "updateProperty", property: "Tags", moveOptions: [{ name: "A" }] }, 'Move "A": give exactly one of before, after or position (first, last)'],
    [{ op: "updateProperty", property: "Tags", moveOptions: [{ name: "A", position: "middle" }] }, 'Move "A": position must be first or last'],
    [{ op: "updateProperty", property: "Tags", removeOptions: ["Z"] }, 'Unknown option "Z" for Tags. Options: A, B'],
    [{ op: "updateProperty", property: "Tags" }, "Nothing to change: give a name, type, number format, prefix or option changes"],
    [{ op: "updateProperty", property: "Name", type: "text" }, "The title property cannot change type"],
    [{ op: "updateProperty", property: "Tags", type: "created_time" }, "Add a new created_time property instead of changing the type"],
    [{ op: "addProperty", name: "tags", type: "text" }, 'A property named "tags" already exists'],
    [{ op: "addProperty", name: "X", type: "money" }, 'Unknown type "money". Types: title, text, number, select, multi_select, status, date, checkbox, person, url, created_time, created_by, edited_time, edited_by, started_time, completed_time, unique_id'],
    [{ op: "addProperty", name: "X", type: "text", options: ["a"] }, "text properties have no options"],
    [{ op: "addProperty", name: "X", type: "number", currency: "EUR" }, 'currency needs the number format "currency"'],
    [{ op: "addProperty", name: "X", type: "number", numberFormat: "currency", currency: "EURO" }, "currency must be a 3-letter code such as EUR"],
    [{ op: "addProperty", name: "X", type: "text", numberFormat: "plain" }, "numberFormat is only for number properties"],
    [{ op: "addProperty", name: "X", type: "select", options: [{ name: "a", color: "teal" }] }, 'Unknown color "teal". Use default, gray, brown, orange, yellow, green, blue, purple, pink, red'],
    [{ op: "addProperty", name: "X", type: "select", options: [{ name: "a", group: "done" }] }, "group is only for status options"],
    [{ op: "addProperty", name: "  ", type: "text" }, "Property name must be 1-100 characters"],
    [{ op: "deleteProperty", property: "Name" }, "The title property cannot be deleted"],
    [{ op: "rename" }, "Unknown schema edit"],
  ])("refuses %j", (edit, message) => {
    const w = makeDatabase();
    for (const name of ["A", "B"]) addOption(w.db, w.ids.secondId, { name });
    const before = JSON.stringify(w.snap().properties);
    expect(refusal(() => applySchemaEdit(w.db, {}, edit as never))).toEqual({ code: "INVALID_INPUT", message });
    expect(JSON.stringify(w.snap().properties)).toBe(before);
  });

  it("deleting a property counts the values it clears", () => {
    const w = makeDatabase();
    const n = addProperty(w.db, { name: "N", type: "number" });
    addRow(w.ctx, { cells: { [n]: 0 } });
    addRow(w.ctx);
    expect(planSchemaEdit(w.db, { op: "deleteProperty", property: "N" }, { index: w.index, dbId: w.dbId })).toMatchObject({
      cleared: 1,
      needsConfirm: true,
    });
  });

  it("sets up a new board grouped by the first given status", () => {
    const db = new Y.Doc();
    const created = createDatabaseDocument(db, "u1", "kanban")!;
    const out = applyInitialSchema(db, created, "kanban", [
      { name: "Stage", type: "status", options: [{ name: "Open" }, { name: "Closed", group: "done" }] },
      { name: "Owner", type: "person" },
    ]);
    const snap = readSnapshot(db);
    expect(snap.properties.map((p) => p.name)).toEqual(["Name", "Stage", "Started on", "Completed on", "Owner"]);
    expect(snap.properties[1].options.map((o) => [o.name, o.group])).toEqual([
      ["Open", "todo"],
      ["Closed", "done"],
    ]);
    expect(snap.views[0].groupBy).toEqual({ propId: snap.properties[1].id });
    expect(out.map((o) => o.option.name)).toEqual(["Open", "Closed"]);
    const table = new Y.Doc();
    const t = initDatabase(table, "u1", "table")!;
    expect(() => applyInitialSchema(table, { ...t, dateColumns: [] }, "table", [{ name: "Name2", type: "nope" }])).toThrow(AgentInputError);
    expect(readSnapshot(table).properties.map((p) => p.name)).toEqual(["Name", "Tags"]);
  });
});

describe("view specs", () => {
  it("reads a filter, sorts, grouping and columns by name and shows them back", () => {
    const w = makeDatabase("kanban");
    const id = addProperty(w.db, { name: "ID", type: "unique_id" });
    const p = props(w);
    const spec = readViewSpec(p, {
      filter: { op: "or", conditions: [{ property: "id", operator: "eq", value: 12 }, { property: "Status", operator: "is_any_of", value: ["done", "In progress"] }] },
      sorts: [{ property: "Name", dir: "desc" }],
      groupBy: { property: "Status", order: ["Done", "(none)"] },
      columns: [{ property: "ID", visible: false, width: 80 }],
    });
    expect(spec.filter!.conditions[0]).toMatchObject({ propId: id, operator: "eq", value: 12 });
    expect(spec.filter!.conditions[0].id).toHaveLength(21);
    const view = { ...w.snap().views[0], filter: spec.filter!, sorts: spec.sorts!, groupBy: spec.groupBy! };
    const shown = viewForAssistant(view, p);
    expect(shown.filter!.conditions[1]).toEqual({ property: "Status", operator: "is_any_of", value: ["Done", "In progress"] });
    expect(shown.groupBy).toEqual({ property: "Status", hideEmpty: false, order: ["Done", "(none)"] });
    expect(shown.sorts).toEqual([{ property: "Name", dir: "desc" }]);
    expect(readViewSpec(p, { filter: null, sorts: null })).toEqual({ filter: null, sorts: null });
  });

  it.each([
    [{ filter: { op: "xor", conditions: [] } }, 'filter.op must be "and" or "or".'],
    [{ filter: { property: "Name", operator: "eq", value: 1 } }, 'Filter condition 0: operator "eq" does not fit Name (title). Valid operators: is, is_not, contains, not_contains, starts_with, ends_with, is_empty, is_not_empty'],
    [{ filter: { property: "Status", operator: "in_group", value: "later" } }, "Status in_group needs todo, in_progress, done as its value."],
    [{ filter: { property: "Status", operator: "is", value: "Later" } }, 'Unknown option "Later" for Status. Valid options: Not started, In progress, Done'],
    [{ filter: { property: "Started on", operator: "within", value: "year" } }, "Started on within needs today, past_week, past_month, next_week, next_month as its value."],
    [{ sorts: [{ property: "Name", dir: "up" }] }, 'A sort dir must be "asc" or "desc".'],
    [{ groupBy: { property: "Name" } }, "Cannot group by Name (title). Group by a select, status, checkbox, person property."],
    [{ groupBy: { property: "Status", order: ["Done", "done"] } }, '"done" appears twice in groupBy.order'],
    [{ columns: [{ property: "Name" }, { property: "name" }] }, 'Column "Name" is listed twice.'],
    [{ columns: [{ property: "Name", width: 0 }] }, 'Column "Name": width must be a positive number.'],
  ])("refuses %j", (spec, message) => {
    const w = makeDatabase("kanban");
    expect(refusal(() => readViewSpec(props(w), spec))).toEqual({ code: "INVALID_INPUT", message });
  });
});
