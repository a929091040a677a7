// Filtering and searching rows.
import { foldText } from "../text";
import { parseRowKey, parseRowNumber } from "../unique-key";
import type { Property, SnapshotRow } from "../types";
import { buildTest, INVALID, type RowTest } from "./conditions";
import type { QueryContext } from "./context";
import { MAX_CONDITIONS } from "./ops";
import type { Filter } from "./record";

/** The row test of a whole filter, or null when it lets every row through. */
export function filterTest(props: readonly Property[], filter: Filter | undefined, ctx: QueryContext): RowTest | null {
  if (!filter) return null;
  const byId = new Map(props.map((p) => [p.id, p]));
  const tests: RowTest[] = [];
  for (const c of filter.conditions.slice(0, MAX_CONDITIONS)) {
    const p = byId.get(c.propId);
    if (!p) continue;
    const t = buildTest(p, c, ctx);
    if (t === INVALID) {
      if (filter.op === "or") return null;
      continue;
    }
    tests.push(t);
  }
  if (tests.length === 0) return null;
  if (tests.length === 1) return tests[0];
  return filter.op === "or" ? (r) => tests.some((t) => t(r)) : (r) => tests.every((t) => t(r));
}

export function filterRows(
  rows: readonly SnapshotRow[],
  props: readonly Property[],
  filter: Filter | undefined,
  ctx: QueryContext,
): SnapshotRow[] {
  const test = filterTest(props, filter, ctx);
  return test ? rows.filter(test) : [...rows];
}

/** The row test of a search text, or null when the text is empty. */
export function searchTest(props: readonly Property[], text: string | undefined): RowTest | null {
  const raw = (text ?? "").trim();
  const want = foldText(raw);
  if (want === "") return null;
  const numbers = new Set<number>();
  const key = parseRowKey(raw);
  const bare = parseRowNumber(raw);
  for (const p of props) {
    if (p.type !== "unique_id") continue;
    if (key && key.prefix !== "" && key.prefix === (p.prefix ?? "")) numbers.add(key.number);
    else if (bare !== null) numbers.add(bare);
  }
  const textIds = props.filter((p) => p.type === "title" || p.type === "text").map((p) => p.id);
  return (r) => {
    if (r.number !== undefined && numbers.has(r.number)) return true;
    for (const id of textIds) {
      const v = r.cells[id];
      if (typeof v === "string" && foldText(v).includes(want)) return true;
    }
    return false;
  };
}

export function searchRows(rows: readonly SnapshotRow[], props: readonly Property[], text: string | undefined): SnapshotRow[] {
  const test = searchTest(props, text);
  return test ? rows.filter(test) : [...rows];
}

export type { QueryContext };
