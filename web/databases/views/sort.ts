// Sorting rows: by the view's sorts (empty values last in both directions),
// then by the manual order (card order on boards, row order in tables), then id.
import { readCell } from "../cells";
import { dayIn } from "../dates";
import { compareKeys } from "@/content/order";
import { DATE_TYPES, PERSON_TYPES, TEXT_TYPES, type DateValue, type Property, type SnapshotRow } from "../types";
import { fastSortKey, hasFastRule, textCompare, type TextCompare } from "./collate";
import { usableZone, type QueryContext } from "./context";
import { MAX_SORTS } from "./ops";
import type { Sort, View } from "./record";

interface TextKey {
  raw: string;
  fast: string | null;
}
type Key = string | number | number[] | TextKey | { day: string; ms?: number } | null;
type KeyOf = (row: SnapshotRow) => Key;
type Compare = (a: Key, b: Key) => number;


interface SortSpec {
  key: KeyOf;
  compare: Compare;
  desc: boolean;
}

function spec(p: Property, s: Sort, ctx: QueryContext, text: TextCompare, fastRule: boolean): SortSpec {
  const desc = s.dir === "desc";
  const num: Compare = (a, b) => (a as number) - (b as number);
  if (TEXT_TYPES.has(p.type)) {
    if (!fastRule) {
      return {
        key: (r) => {
          const v = r.cells[p.id];
          return typeof v === "string" && v !== "" ? v : null;
        },
        compare: (a, b) => text(a as string, b as string),
        desc,
      };
    }
    // Plain ASCII texts carry a key that compares as a plain string.
    return {
      key: (r) => {
        const v = r.cells[p.id];
        return typeof v === "string" && v !== "" ? { raw: v, fast: fastSortKey(v) } : null;
      },
      compare: (a, b) => {
        const x = a as TextKey;
        const y = b as TextKey;
        if (x.fast !== null && y.fast !== null) return x.fast < y.fast ? -1 : x.fast > y.fast ? 1 : 0;
        return text(x.raw, y.raw);
      },
      desc,
    };
  }
  if (DATE_TYPES.has(p.type)) {
    const tz = usableZone(ctx.timeZone);
    return {
      key: (r) => {
        const v = readCell(p, r) as DateValue | null;
        if (!v) return null;
        const k: { day: string; ms?: number } = { day: dayIn(v.start, tz) };
        if (v.start.length > 10) k.ms = Date.parse(v.start);
        return k;
      },
      compare: (a, b) => {
        const x = a as { day: string; ms?: number };
        const y = b as { day: string; ms?: number };
        if (x.day !== y.day) return x.day < y.day ? -1 : 1;
        return x.ms !== undefined && y.ms !== undefined ? x.ms - y.ms : 0;
      },
      desc,
    };
  }
  if (PERSON_TYPES.has(p.type)) {
    const name = (id: string): string => ctx.userName?.(id) ?? id;
    return {
      key: (r) => {
        const v = readCell(p, r);
        return Array.isArray(v) ? v.map(name).join(", ") : null;
      },
      compare: (a, b) => text(a as string, b as string),
      desc,
    };
  }
  switch (p.type) {
    case "number":
      return { key: (r) => (typeof r.cells[p.id] === "number" ? (readCell(p, r) as number | null) : null), compare: num, desc };
    case "unique_id":
      return { key: (r) => r.number ?? null, compare: num, desc };
    case "checkbox":
      return { key: (r) => (r.cells[p.id] === true ? 1 : 0), compare: num, desc };
    case "select":
    case "status": {
      const pos = new Map(p.options.map((o, i) => [o.id, i]));
      return { key: (r) => pos.get(r.cells[p.id] as string) ?? null, compare: num, desc };
    }
    case "multi_select": {
      const pos = new Map(p.options.map((o, i) => [o.id, i]));
      return {
        key: (r) => {
          const v = r.cells[p.id];
          if (!Array.isArray(v)) return null;
          // Ids of deleted options read as nothing, so a cell of only those is empty.
          const at = v.map((id) => pos.get(id as string)).filter((i): i is number => i !== undefined);
          return at.length ? at.sort((x, y) => x - y) : null;
        },
        compare: (a, b) => {
          const x = a as number[];
          const y = b as number[];
          const n = Math.min(x.length, y.length);
          for (let i = 0; i < n; i++) if (x[i] !== y[i]) return x[i] - y[i];
          return x.length - y.length;
        },
        desc,
      };
    }
    default:
      return { key: () => null, compare: () => 0, desc };
  }
}

/** The sorts of a view that name existing properties, at most five. */
export function activeSorts(props: readonly Property[], view: Pick<View, "sorts">): { prop: Property; sort: Sort }[] {
  const byId = new Map(props.map((p) => [p.id, p]));
  const out: { prop: Property; sort: Sort }[] = [];
  for (const s of view.sorts.slice(0, MAX_SORTS)) {
    const prop = byId.get(s.propId);
    if (prop) out.push({ prop, sort: s });
  }
  return out;
}

interface Entry {
  row: SnapshotRow;
  manual: string;
  keys: Key[];
}

/**
 * What a repeated sort of the same view keeps between runs: each row's sort
 * keys (valid while the row object is the same) and the previous order, which
 * the next sort starts from so that a few changed rows cost little.
 */
export interface SortMemo {
  keys: WeakMap<SnapshotRow, Key[]>;
  previous: string[];
}

export const newSortMemo = (): SortMemo => ({ keys: new WeakMap(), previous: [] });

function startOrder(rows: readonly SnapshotRow[], previous: readonly string[]): SnapshotRow[] {
  if (previous.length === 0) return [...rows];
  const byId = new Map<string, SnapshotRow>();
  for (const r of rows) byId.set(r.id, r);
  const out: SnapshotRow[] = [];
  for (const id of previous) {
    const r = byId.get(id);
    if (r) {
      out.push(r);
      byId.delete(id);
    }
  }
  for (const r of byId.values()) out.push(r);
  return out;
}

export function sortRows(
  rows: readonly SnapshotRow[],
  props: readonly Property[],
  view: Pick<View, "sorts" | "type" | "cardOrder">,
  ctx: QueryContext,
  memo?: SortMemo,
): SnapshotRow[] {
  const text = textCompare(ctx.locale || "en-US");
  const fastRule = hasFastRule(ctx.locale || "en-US");
  const specs = activeSorts(props, view).map(({ prop, sort }) => spec(prop, sort, ctx, text, fastRule));
  const board = view.type === "kanban";
  const keysOf = (row: SnapshotRow): Key[] => {
    let k = memo?.keys.get(row);
    if (!k) {
      k = specs.map((s) => s.key(row));
      memo?.keys.set(row, k);
    }
    return k;
  };
  const entries: Entry[] = startOrder(rows, memo?.previous ?? []).map((row) => ({
    row,
    manual: board ? (view.cardOrder[row.id] ?? row.order) : row.order,
    keys: keysOf(row),
  }));
  const n = specs.length;
  entries.sort((a, b) => {
    for (let i = 0; i < n; i++) {
      const x = a.keys[i];
      const y = b.keys[i];
      if (x === null || y === null) {
        if (x === y) continue;
        return x === null ? 1 : -1;
      }
      const c = specs[i].compare(x, y);
      if (c !== 0) return specs[i].desc ? -c : c;
    }
    return compareKeys(a.manual, b.manual) || compareKeys(a.row.id, b.row.id);
  });
  const sorted = entries.map((e) => e.row);
  if (memo) memo.previous = sorted.map((r) => r.id);
  return sorted;
}
