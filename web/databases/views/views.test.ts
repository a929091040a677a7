import fc from "fast-check";
import { describe, expect, it } from "vitest";
import type { Property, PropertyType, SnapshotRow } from "../types";
import { collatorFor, fastSortKey, textCompare } from "./collate";
import { buildTest, INVALID } from "./conditions";
import { periodRange, type QueryContext } from "./context";
import { filterRows, searchRows } from "./filter";
import { groupRows } from "./group";
import { queryView } from "./query";
import type { FilterCondition, View } from "./record";
import { sortRows } from "./sort";
import { queryDependencies, queryCacheKey } from "./deps";

const P = "p".repeat(21);
const opts = [
  { id: "o1", name: "Low", color: "gray" as const, order: "a0", group: "todo" as const },
  { id: "o2", name: "High", color: "red" as const, order: "a1", group: "done" as const },
  { id: "o3", name: "Mid", color: "blue" as const, order: "a2", group: "in_progress" as const },
];
const prop = (type: PropertyType, extra: Partial<Property> = {}): Property => ({
  id: P,
  name: "Prop",
  type,
  order: "a0",
  options: type === "select" || type === "status" || type === "multi_select" ? opts : [],
  ...extra,
});
const row = (id: string, value: unknown, extra: Partial<SnapshotRow> = {}): SnapshotRow => ({
  id,
  order: "a" + id,
  createdAt: 1,
  createdBy: "u1",
  editedAt: 1,
  editedBy: "u2",
  cells: value === undefined ? {} : { [P]: value },
  ...extra,
});
const ctx: QueryContext = { now: Date.UTC(2024, 4, 15, 12), timeZone: "UTC", locale: "en-US", userId: "me1" };
const view = (extra: Partial<View> = {}): View => ({ id: "v", name: "V", type: "table", order: "a0", sorts: [], columns: {}, cardOrder: {}, ...extra });

const passing = (p: Property, c: Omit<FilterCondition, "id" | "propId">, rows: SnapshotRow[], context = ctx) => {
  const t = buildTest(p, { id: "c", propId: P, ...c }, context);
  return t === INVALID ? INVALID : rows.filter(t).map((r) => r.id);
};

describe("condition tests by type", () => {
  const texts = [row("1", "Apple pie"), row("2", "ápple"), row("3", undefined), row("4", "Banana")];
  it.each([
    ["contains", "APP", ["1", "2"]],
    ["not_contains", "app", ["3", "4"]],
    ["is", "apple", ["2"]],
    ["is_not", "apple", ["1", "3", "4"]],
    ["starts_with", "ban", ["4"]],
    ["ends_with", "PIE", ["1"]],
    ["is_empty", undefined, ["3"]],
    ["is_not_empty", undefined, ["1", "2", "4"]],
    ["is", 5, INVALID],
  ])("text %s %j", (operator, value, want) => {
    expect(passing(prop("text"), { operator, value }, texts)).toEqual(want);
  });

  const nums = [row("1", 1), row("2", 5), row("3", undefined), row("4", "5")];
  it.each([
    ["eq", 5, ["2"]],
    ["neq", 5, ["1", "3", "4"]],
    ["gt", 1, ["2"]],
    ["lte", 5, ["1", "2"]],
    ["is_empty", undefined, ["3", "4"]],
    ["gt", "1", INVALID],
  ])("number %s %j", (operator, value, want) => {
    expect(passing(prop("number"), { operator, value }, nums)).toEqual(want);
  });

  it("unique ids compare the row number", () => {
    const rows = [row("1", undefined, { number: 12 }), row("2", undefined)];
    expect(passing(prop("unique_id"), { operator: "eq", value: 12 }, rows)).toEqual(["1"]);
    expect(passing(prop("unique_id"), { operator: "neq", value: 12 }, rows)).toEqual(["2"]);
  });

  const sel = [row("1", "o1"), row("2", "o2"), row("3", "gone"), row("4", undefined)];
  it.each([
    ["is", "o1", ["1"]],
    ["is", "gone", []],
    ["is_not", "o1", ["2", "3", "4"]],
    ["is_not", "gone", INVALID],
    ["is_any_of", ["o1", "o2", "x"], ["1", "2"]],
    ["is_any_of", ["x"], []],
    ["is_empty", undefined, ["3", "4"]],
    ["in_group", "done", ["2"]],
    ["in_group", "later", INVALID],
  ])("status %s %j", (operator, value, want) => {
    expect(passing(prop("status"), { operator, value }, sel)).toEqual(want);
  });

  const multi = [row("1", ["o1", "o2"]), row("2", ["gone"]), row("3", undefined)];
  it.each([
    ["contains", "o2", ["1"]],
    ["contains", "gone", []],
    ["not_contains", "o2", ["2", "3"]],
    ["not_contains", "", INVALID],
    ["is_empty", undefined, ["2", "3"]],
  ])("multi-select %s %j", (operator, value, want) => {
    expect(passing(prop("multi_select"), { operator, value }, multi)).toEqual(want);
  });

  const people = [row("1", ["me1", "u9"]), row("2", []), row("3", ["u9"])];
  it.each([
    ["person", "contains", "me", ["1"]],
    ["person", "not_contains", "me", ["2", "3"]],
    ["person", "contains", "", []],
    ["person", "not_contains", "", INVALID],
    ["person", "is_empty", undefined, ["2"]],
    ["created_by", "contains", "u1", ["1", "2", "3"]],
    ["edited_by", "not_contains", "u2", []],
  ] as const)("%s %s %j", (type, operator, value, want) => {
    expect(passing(prop(type), { operator, value }, people)).toEqual(want);
  });

  const dates = [
    row("1", { start: "2024-05-01", end: "2024-05-09" }),
    row("2", { start: "2024-05-01", end: "2024-05-10" }),
    row("3", { start: "2024-05-12T23:30Z" }),
    row("4", undefined),
  ];
  it.each([
    ["before", "2024-05-10", ["1"]],
    ["on_or_before", "2024-05-10", ["1", "2"]],
    ["is", "2024-05-05", ["1", "2"]],
    ["after", "2024-05-10", ["3"]],
    ["on_or_after", "2024-05-12", ["3"]],
    ["within", "past_week", ["1", "2", "3"]],
    ["within", "next_month", []],
    ["is_empty", undefined, ["4"]],
    ["within", "year", INVALID],
    ["is", "May 5", INVALID],
  ])("date %s %j", (operator, value, want) => {
    expect(passing(prop("date"), { operator, value }, dates)).toEqual(want);
  });

  it("reads instants as days of the viewer's zone", () => {
    const tokyo = { ...ctx, timeZone: "Asia/Tokyo" };
    expect(passing(prop("date"), { operator: "is", value: "2024-05-13" }, dates, tokyo)).toEqual(["3"]);
    expect(passing(prop("created_time"), { operator: "is", value: "1970-01-01" }, dates)).toEqual(["1", "2", "3", "4"]);
  });

  it("checkboxes", () => {
    const rows = [row("1", true), row("2", undefined)];
    expect(passing(prop("checkbox"), { operator: "checked" }, rows)).toEqual(["1"]);
    expect(passing(prop("checkbox"), { operator: "not_checked" }, rows)).toEqual(["2"]);
  });
});

describe("period ranges", () => {
  it.each([
    ["today", ["2024-03-31", "2024-03-31"]],
    ["past_week", ["2024-03-24", "2024-03-31"]],
    ["past_month", ["2024-02-29", "2024-03-31"]],
    ["next_week", ["2024-03-31", "2024-04-07"]],
    ["next_month", ["2024-03-31", "2024-04-30"]],
  ] as const)("%s counts from the viewer's day across a summer-time change", (period, want) => {
    // 2024-03-31 00:30 in Berlin is still 2024-03-30 in UTC; the clocks jump that night.
    expect(periodRange(period, Date.UTC(2024, 2, 30, 23, 30), "Europe/Berlin")).toEqual(want);
  });
  it("an unknown zone falls back to UTC", () => {
    expect(periodRange("today", Date.UTC(2024, 2, 30, 23, 30), "Nowhere/Else")).toEqual(["2024-03-30", "2024-03-30"]);
  });
});

describe("filters and search", () => {
  const text = prop("text");
  const stale = prop("select", { id: "s".repeat(21) });
  const rows = [row("1", "alpha"), row("2", "beta")];
  const filter = (op: "and" | "or") => ({
    op,
    conditions: [
      { id: "a", propId: P, operator: "is", value: "alpha" },
      { id: "b", propId: stale.id, operator: "is_not", value: "gone" },
      { id: "c", propId: "missing", operator: "is", value: "x" },
    ],
  });
  it("an invalid condition opens an or filter and is skipped in an and filter", () => {
    expect(filterRows(rows, [text, stale], filter("or"), ctx).map((r) => r.id)).toEqual(["1", "2"]);
    expect(filterRows(rows, [text, stale], filter("and"), ctx).map((r) => r.id)).toEqual(["1"]);
  });
  it("search matches text or a unique id key", () => {
    const id = prop("unique_id", { id: "u".repeat(21), prefix: "NV" });
    const title = prop("title", { id: "t".repeat(21) });
    const rs = [
      row("1", "note", { number: 12, cells: { ["t".repeat(21)]: "Café" } }),
      row("2", "12 apples", { number: 3 }),
    ];
    expect(searchRows(rs, [text, id, title], "nv-12").map((r) => r.id)).toEqual(["1"]);
    expect(searchRows(rs, [text, id, title], "12").map((r) => r.id)).toEqual(["1", "2"]);
    expect(searchRows(rs, [text, id, title], "cafe").map((r) => r.id)).toEqual(["1"]);
    expect(searchRows(rs, [text, id, title], "  ").map((r) => r.id)).toEqual(["1", "2"]);
  });
});

describe("sorting", () => {
  const ids = (rs: SnapshotRow[]) => rs.map((r) => r.id);
  const sortBy = (p: Property, rs: SnapshotRow[], dir: "asc" | "desc" = "asc", extra: Partial<View> = {}) =>
    ids(sortRows(rs, [p], view({ sorts: [{ propId: P, dir }], ...extra }), ctx));

  it("puts empty values last in both directions", () => {
    const rs = [row("1", undefined), row("2", 5), row("3", 1)];
    expect(sortBy(prop("number"), rs)).toEqual(["3", "2", "1"]);
    expect(sortBy(prop("number"), rs, "desc")).toEqual(["2", "3", "1"]);
  });

  it("orders options by position and multi-selects by their sorted positions", () => {
    expect(sortBy(prop("select"), [row("1", "o3"), row("2", "o1"), row("3", "gone")])).toEqual(["2", "1", "3"]);
    const ms = [row("1", ["o3"]), row("2", ["o3", "o1"]), row("3", ["o1"]), row("4", ["x"])];
    expect(sortBy(prop("multi_select"), ms)).toEqual(["3", "2", "1", "4"]);
  });

  it("sorts a multi-select cell of only deleted options as empty, last both ways", () => {
    const ms = [row("1", ["gone"]), row("2", ["o3"]), row("3", ["o1", "gone"]), row("4", undefined)];
    expect(sortBy(prop("multi_select"), ms)).toEqual(["3", "2", "1", "4"]);
    expect(sortBy(prop("multi_select"), ms, "desc")).toEqual(["2", "3", "1", "4"]);
  });

  it("compares texts naturally, ignoring case, then by manual order", () => {
    const rs = [row("1", "item 10"), row("2", "apple", { order: "a9" }), row("3", "item 2"), row("4", "Apple", { order: "a1" })];
    expect(sortBy(prop("text"), rs)).toEqual(["4", "2", "3", "1"]);
  });

  it("dates by day, then by instant; checkboxes unchecked first; boards by card order", () => {
    const rs = [row("1", { start: "2024-05-02T10:00Z" }), row("2", { start: "2024-05-02" }, { order: "a0" }), row("3", { start: "2024-05-02T08:00Z" })];
    expect(sortBy(prop("date"), rs)).toEqual(["2", "3", "1"]);
    expect(sortBy(prop("checkbox"), [row("1", true), row("2", undefined)])).toEqual(["2", "1"]);
    const board = view({ type: "kanban", cardOrder: { "2": "a0" } });
    expect(ids(sortRows([row("1", 1), row("2", 1)], [], board, ctx))).toEqual(["2", "1"]);
  });

  it("the fast text rule agrees with the collator on plain ASCII", () => {
    const collator = collatorFor("en-US");
    const fast = textCompare("en-US");
    const sign = (n: number) => Math.sign(n);
    fc.assert(
      fc.property(fc.stringMatching(/^[a-zA-Z0-9 ]{0,8}$/), fc.stringMatching(/^[a-zA-Z0-9 ]{0,8}$/), (a, b) => {
        expect(sign(fast(a, b))).toBe(sign(collator.compare(a, b)));
      }),
      { numRuns: 2000 },
    );
    expect(sign(fast("zebra", "Äpfel"))).toBe(sign(collator.compare("zebra", "Äpfel")));
    const keyOrder = (a: string, b: string) => {
      const x = fastSortKey(a)!;
      const y = fastSortKey(b)!;
      return x < y ? -1 : x > y ? 1 : 0;
    };
    fc.assert(
      fc.property(fc.stringMatching(/^[a-zA-Z0-9 ]{0,8}$/), fc.stringMatching(/^[a-zA-Z0-9 ]{0,8}$/), (a, b) => {
        expect(keyOrder(a, b)).toBe(sign(collator.compare(a, b)));
      }),
      { numRuns: 2000 },
    );
  });
});

describe("grouping and queries", () => {
  it("lists the no-value group first and status options by group", () => {
    const groups = groupRows([row("1", "o3"), row("2", undefined), row("3", "o2")], prop("status"), {}, ctx);
    expect(groups.map((g) => [g.key, g.label, g.rowIds])).toEqual([
      ["__none__", "No Prop", ["2"]],
      ["o1", "Low", []],
      ["o3", "Mid", ["1"]],
      ["o2", "High", ["3"]],
    ]);
    const ordered = groupRows([], prop("select"), { order: ["o3", "__none__"], hidden: ["o2"] }, ctx);
    expect(ordered.map((g) => g.key)).toEqual(["o3", "__none__", "o1"]);
    expect(groupRows([row("1", true)], prop("checkbox"), { hideEmpty: true }, ctx).map((g) => g.key)).toEqual(["checked"]);
  });

  it("shows a row with two people in both groups but once in the flat list", () => {
    const names: Record<string, string> = { u1: "Zoe", u2: "Adam" };
    const snap = { properties: [prop("person")], rows: new Map([["1", row("1", ["u1", "u2"])], ["2", row("2", undefined)]]) };
    const r = queryView(snap, view({ groupBy: { propId: P } }), { ...ctx, userName: (id) => names[id] });
    expect(r.groups!.map((g) => [g.label, g.rowIds])).toEqual([
      ["No Prop", ["2"]],
      ["Adam", ["1"]],
      ["Zoe", ["1"]],
    ]);
    expect(r.rows).toEqual(["2", "1"]);
  });

  it("keeps pinned rows, drops trashed ones and ignores a deleted grouping property", () => {
    const rows = new Map([
      ["1", row("1", "keep")],
      ["2", row("2", "new")],
      ["3", row("3", "keep", { trashedAt: 5 })],
    ]);
    const v = view({ filter: { op: "and", conditions: [{ id: "c", propId: P, operator: "is", value: "keep" }] }, groupBy: { propId: "gone" } });
    expect(queryView({ properties: [prop("text")], rows }, v, ctx, { pinned: ["2"] })).toEqual({ rows: ["1", "2"] });
  });

  it("depends on the filtered, sorted, grouped and searched properties and on the day for periods", () => {
    const task = prop("status", { id: "k".repeat(21) });
    const started = prop("started_time", { id: "d".repeat(21), task });
    const title = prop("title", { id: "t".repeat(21) });
    const v = view({
      filter: { op: "and", conditions: [{ id: "c", propId: started.id, operator: "within", value: "today" }] },
      sorts: [{ propId: "gone", dir: "asc" }],
    });
    expect(queryDependencies(v, [task, started, title], "x")).toEqual([started.id, task.id, title.id].sort());
    const source = { queryVersionKey: () => "1:1:1" };
    const day1 = queryCacheKey(source, v, [task, started, title], ctx);
    const sameDay = queryCacheKey(source, v, [task, started, title], { ...ctx, now: ctx.now + 3600000 });
    const nextDay = queryCacheKey(source, v, [task, started, title], { ...ctx, now: ctx.now + 86400000 });
    expect(sameDay).toBe(day1);
    expect(nextDay).not.toBe(day1);
  });
});

describe("reader overrides", () => {
  it("lay a reader's sorts and filter over the stored view without touching it", async () => {
    const { createViewOverrides } = await import("./overrides");
    const o = createViewOverrides();
    const stored = view({ sorts: [{ propId: P, dir: "asc" }], filter: { op: "and", conditions: [] } });
    expect(o.apply(stored)).toBe(stored);
    o.set("v", { sorts: [{ propId: P, dir: "desc" }], filter: null });
    const shown = o.apply(stored);
    expect(shown.sorts).toEqual([{ propId: P, dir: "desc" }]);
    expect(shown.filter).toBeUndefined();
    expect(stored.sorts[0].dir).toBe("asc");
  });
});
