// Run: cd /work/main/web && npx vitest bench --run --root /work/main/web --dir /work/main/bench/databases
// A database of 10,000 rows with every property type: a snapshot read from
// scratch, a query with three "and" conditions, two sorts and grouping by
// status, a text search, and one cell edit through to the recomputed query.
// Each is printed beside the floor: building the same rows as plain objects
// and sorting them with one collator.
import { afterAll, bench, describe } from "vitest";
import * as Y from "yjs";
import { createNode } from "@/content/index-doc";
import { newId } from "@/content/ids";
import { keysBetween } from "@/content/order";
import {
  addOption,
  addProperty,
  createDatabaseDocument,
  createViewQuery,
  openDatabase,
  readSnapshot,
  queryView,
  rowsMap,
  searchRows,
  setCell,
  setFilter,
  setGroupBy,
  setSorts,
  type PropertyType,
  type QueryContext,
  type View,
} from "@/databases";

const ROWS = 10_000;
const index = new Y.Doc();
const db = new Y.Doc();
const dbId = createNode(index, { kind: "database", title: "Bench" }).id;
const created = createDatabaseDocument(db, "u1", "kanban")!;
const status = created.secondId;
const types: PropertyType[] = [
  "text", "number", "select", "multi_select", "date", "checkbox", "person", "url",
  "created_time", "created_by", "edited_time", "edited_by", "unique_id",
];
const prop: Record<string, string> = {};
for (const t of types) prop[t] = addProperty(db, { name: t, type: t });
const selectOpts = ["a", "b", "c", "d"].map((name) => addOption(db, prop.select, { name }));
const multiOpts = ["x", "y", "z"].map((name) => addOption(db, prop.multi_select, { name }));
const statusOpts = readSnapshot(db).properties.find((p) => p.id === status)!.options.map((o) => o.id);
const words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota", "kappa"];
const titleOf = (i: number) => `${words[i % 10]} ${words[(i * 7) % 10]} item ${i}`;

const rowIds: string[] = [];
const orders = keysBetween(null, null, ROWS);
index.transact(() => {
  for (let i = 0; i < ROWS; i++) {
    const id = newId();
    rowIds.push(id);
    createNode(index, { kind: "page", parentId: dbId, id, title: titleOf(i), order: orders[i], createdAt: 1e12 + i * 60000, userId: `u${i % 5}` });
  }
});
db.transact(() => {
  const rows = rowsMap(db);
  rowIds.forEach((id, i) => {
    const r = new Y.Map<unknown>();
    r.set(prop.text, `note ${words[(i * 3) % 10]} ${i}`);
    r.set(prop.number, (i * 37) % 1000);
    r.set(prop.select, selectOpts[i % 4]);
    r.set(prop.multi_select, [multiOpts[i % 3], multiOpts[(i + 1) % 3]]);
    r.set(prop.date, { start: `2024-0${1 + (i % 9)}-1${i % 10}` });
    if (i % 2) r.set(prop.checkbox, true);
    r.set(prop.person, [`u${i % 7}`]);
    r.set(prop.url, `https://example.com/${i}`);
    r.set(status, statusOpts[i % 3]);
    r.set("editedAt", 1e12 + i * 1000);
    r.set("editedBy", `u${i % 3}`);
    r.set("number", i + 1);
    rows.set(id, r);
  });
});

const viewId = readSnapshot(db).views[0].id;
setFilter(db, viewId, {
  op: "and",
  conditions: [
    { id: "c1", propId: prop.number, operator: "gt", value: 100 },
    { id: "c2", propId: prop.checkbox, operator: "checked" },
    { id: "c3", propId: prop.text, operator: "contains", value: "a" },
  ],
});
setSorts(db, viewId, [
  { propId: created.titleId, dir: "asc" },
  { propId: prop.number, dir: "desc" },
]);
setGroupBy(db, viewId, { propId: status });

const ctx: QueryContext = { now: Date.UTC(2024, 5, 1), timeZone: "Europe/Berlin", locale: "en-US", userId: "u1" };
const live = openDatabase(db, index, dbId);
const query = createViewQuery(live);
const viewOf = (): View => live.snapshot().views.find((v) => v.id === viewId)!;

function floor(): number {
  const collator = new Intl.Collator("en-US", { numeric: true, sensitivity: "base" });
  const rows = rowIds.map((id, i) => ({ id, title: titleOf(i), text: `note ${i}`, number: (i * 37) % 1000, status: statusOpts[i % 3] }));
  rows.sort((a, b) => collator.compare(a.title, b.title));
  return rows.length;
}

let flip = 0;
function editThenQuery(): number {
  const row = rowIds[(flip * 7919) % ROWS];
  flip++;
  setCell({ index, db, dbId, userId: "u1" }, row, prop.number, 100 + (flip % 2) * 500);
  return query(viewOf(), ctx).rows.length;
}

const subjects: Record<string, () => unknown> = {
  "readSnapshot (cold)": () => readSnapshot(db, index, dbId).rows.size,
  queryView: () => queryView(live.snapshot(), viewOf(), ctx).rows.length,
  searchRows: () => searchRows([...live.snapshot().rows.values()], live.snapshot().properties, "gamma").length,
  "setCell → query": editThenQuery,
};

function median(fn: () => unknown, runs: number): number {
  fn();
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t = performance.now();
    fn();
    times.push(performance.now() - t);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

describe("databases, 10,000 rows", () => {
  bench("floor: plain objects sorted with one collator", () => void floor());
  for (const [name, fn] of Object.entries(subjects)) bench(name, () => void fn());
});

afterAll(() => {
  const base = median(floor, 15);
  const lines = [`floor (plain rows + one collator sort): ${base.toFixed(2)} ms`];
  for (const [name, fn] of Object.entries(subjects)) {
    const t = median(fn, 15);
    lines.push(`${name.padEnd(22)} ${t.toFixed(2).padStart(8)} ms   ${(t / base).toFixed(2)}x floor`);
  }
  console.log(`\n${lines.join("\n")}\n`);
});
