// Building a filter condition's row test for each property type. A condition
// that cannot be tested is "invalid" (an "or" filter then passes every row).
import { readCell } from "../cells";
import { dayIn, isDateEnd } from "../dates";
import { foldText } from "../text";
import { DATE_TYPES, isStatusGroup, TEXT_TYPES, type DateValue, type Property, type SnapshotRow } from "../types";
import { periodRange, usableZone, type QueryContext } from "./context";
import { isPeriod } from "./operators";
import type { FilterCondition } from "./record";

export type RowTest = (row: SnapshotRow) => boolean;
export const INVALID = "invalid" as const;
export type BuiltTest = RowTest | typeof INVALID;

const NONE: RowTest = () => false;
const isNum = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

function textTest(p: Property, c: FilterCondition): BuiltTest {
  const cell = (row: SnapshotRow): string => {
    const v = row.cells[p.id];
    return typeof v === "string" ? v : "";
  };
  if (c.operator === "is_empty") return (r) => cell(r) === "";
  if (c.operator === "is_not_empty") return (r) => cell(r) !== "";
  if (typeof c.value !== "string") return INVALID;
  const want = foldText(c.value);
  const folded = (r: SnapshotRow): string => foldText(cell(r));
  switch (c.operator) {
    case "is":
      return (r) => folded(r) === want;
    case "is_not":
      return (r) => folded(r) !== want;
    case "contains":
      return (r) => folded(r).includes(want);
    case "not_contains":
      return (r) => !folded(r).includes(want);
    case "starts_with":
      return (r) => folded(r).startsWith(want);
    case "ends_with":
      return (r) => folded(r).endsWith(want);
    default:
      return INVALID;
  }
}

function numberTest(get: (r: SnapshotRow) => number | undefined, c: FilterCondition): BuiltTest {
  if (c.operator === "is_empty") return (r) => get(r) === undefined;
  if (c.operator === "is_not_empty") return (r) => get(r) !== undefined;
  if (!isNum(c.value)) return INVALID;
  const x = c.value;
  const cmp = (f: (v: number) => boolean): RowTest => (r) => {
    const v = get(r);
    return v !== undefined && f(v);
  };
  switch (c.operator) {
    case "eq":
      return cmp((v) => v === x);
    case "neq":
      return (r) => get(r) !== x;
    case "gt":
      return cmp((v) => v > x);
    case "lt":
      return cmp((v) => v < x);
    case "gte":
      return cmp((v) => v >= x);
    case "lte":
      return cmp((v) => v <= x);
    default:
      return INVALID;
  }
}

function optionTest(p: Property, c: FilterCondition): BuiltTest {
  const known = new Set(p.options.map((o) => o.id));
  const cell = (r: SnapshotRow): string | undefined => {
    const v = r.cells[p.id];
    return typeof v === "string" && known.has(v) ? v : undefined;
  };
  switch (c.operator) {
    case "is_empty":
      return (r) => cell(r) === undefined;
    case "is_not_empty":
      return (r) => cell(r) !== undefined;
    case "is":
      if (typeof c.value !== "string" || !known.has(c.value)) return NONE;
      return (r) => cell(r) === c.value;
    case "is_not":
      if (typeof c.value !== "string" || !known.has(c.value)) return INVALID;
      return (r) => cell(r) !== c.value;
    case "is_any_of": {
      const ids = new Set(Array.isArray(c.value) ? c.value.filter((v) => typeof v === "string" && known.has(v)) : []);
      if (ids.size === 0) return NONE;
      return (r) => {
        const v = cell(r);
        return v !== undefined && ids.has(v);
      };
    }
    case "in_group": {
      if (p.type !== "status" || !isStatusGroup(c.value)) return INVALID;
      const ids = new Set(p.options.filter((o) => o.group === c.value).map((o) => o.id));
      if (ids.size === 0) return NONE;
      return (r) => {
        const v = cell(r);
        return v !== undefined && ids.has(v);
      };
    }
    default:
      return INVALID;
  }
}

function multiTest(p: Property, c: FilterCondition): BuiltTest {
  const known = new Set(p.options.map((o) => o.id));
  const list = (r: SnapshotRow): unknown[] | null => {
    const v = r.cells[p.id];
    return Array.isArray(v) ? v : null;
  };
  switch (c.operator) {
    case "is_empty":
      return (r) => !(list(r)?.some((id) => known.has(id as string)) ?? false);
    case "is_not_empty":
      return (r) => list(r)?.some((id) => known.has(id as string)) ?? false;
    case "contains":
      if (typeof c.value !== "string" || !known.has(c.value)) return NONE;
      return (r) => list(r)?.includes(c.value) ?? false;
    case "not_contains":
      if (typeof c.value !== "string" || !known.has(c.value)) return INVALID;
      return (r) => !(list(r)?.includes(c.value) ?? false);
    default:
      return INVALID;
  }
}

function personTest(get: (r: SnapshotRow) => string[], c: FilterCondition, ctx: QueryContext): BuiltTest {
  if (c.operator === "is_empty") return (r) => get(r).length === 0;
  if (c.operator === "is_not_empty") return (r) => get(r).length > 0;
  const user = c.value === "me" ? ctx.userId : c.value;
  const empty = typeof user !== "string" || user === "";
  if (c.operator === "contains") return empty ? NONE : (r) => get(r).includes(user as string);
  if (c.operator === "not_contains") return empty ? INVALID : (r) => !get(r).includes(user as string);
  return INVALID;
}

const peopleOf = (p: Property) => (r: SnapshotRow): string[] => {
  const v = r.cells[p.id];
  return Array.isArray(v) ? v.filter((x): x is string => typeof x === "string" && x !== "") : [];
};

/** The row's value as a day range in the zone, or null. */
export function dayRange(p: Property, row: SnapshotRow, timeZone: string): [string, string] | null {
  const v = readCell(p, row) as DateValue | null;
  if (!v) return null;
  const start = dayIn(v.start, timeZone);
  return [start, v.end ? dayIn(v.end, timeZone) : start];
}

function dateTest(p: Property, c: FilterCondition, ctx: QueryContext): BuiltTest {
  const tz = usableZone(ctx.timeZone);
  if (c.operator === "is_empty") return (r) => readCell(p, r) === null;
  if (c.operator === "is_not_empty") return (r) => readCell(p, r) !== null;
  const range = (r: SnapshotRow) => dayRange(p, r, tz);
  if (c.operator === "within") {
    if (!isPeriod(c.value)) return INVALID;
    const [a, b] = periodRange(c.value, ctx.now, tz);
    return (r) => {
      const x = range(r);
      return x !== null && x[0] <= b && x[1] >= a;
    };
  }
  if (!isDateEnd(c.value)) return INVALID;
  const t = dayIn(c.value, tz);
  const test = (f: (s: string, e: string) => boolean): RowTest => (r) => {
    const x = range(r);
    return x !== null && f(x[0], x[1]);
  };
  switch (c.operator) {
    case "is":
      return test((s, e) => s <= t && t <= e);
    case "before":
      return test((_s, e) => e < t);
    case "after":
      return test((s) => s > t);
    case "on_or_before":
      return test((_s, e) => e <= t);
    case "on_or_after":
      return test((s) => s >= t);
    default:
      return INVALID;
  }
}

/** The row test of a condition on a property. */
export function buildTest(p: Property, c: FilterCondition, ctx: QueryContext): BuiltTest {
  if (TEXT_TYPES.has(p.type)) return textTest(p, c);
  if (DATE_TYPES.has(p.type)) return dateTest(p, c, ctx);
  switch (p.type) {
    case "number":
      return numberTest((r) => {
        const v = r.cells[p.id];
        return isNum(v) ? v : undefined;
      }, c);
    case "unique_id":
      return numberTest((r) => r.number, c);
    case "select":
    case "status":
      return optionTest(p, c);
    case "multi_select":
      return multiTest(p, c);
    case "person":
      return personTest(peopleOf(p), c, ctx);
    case "created_by":
      return personTest((r) => (r.createdBy ? [r.createdBy] : []), c, ctx);
    case "edited_by":
      return personTest((r) => (r.editedBy ? [r.editedBy] : []), c, ctx);
    case "checkbox":
      if (c.operator === "checked") return (r) => r.cells[p.id] === true;
      if (c.operator === "not_checked") return (r) => r.cells[p.id] !== true;
      return INVALID;
    default:
      return INVALID;
  }
}
