// The query of a view: rows not in the trash, filtered and searched (pinned
// rows kept), sorted and, when the view is grouped, grouped.
import type { DatabaseSnapshot } from "../snapshot";
import type { SnapshotRow } from "../types";
import type { QueryContext } from "./context";
import { filterTest, searchTest } from "./filter";
import { groupRows, type Group } from "./group";
import { isGroupable } from "./ops";
import type { View } from "./record";
import { sortRows } from "./sort";

export interface QueryResult {
  rows: string[];
  groups?: Group[];
}

export interface QueryOptions {
  pinned?: ReadonlySet<string> | readonly string[];
  search?: string;
}

export function queryView(
  snap: Pick<DatabaseSnapshot, "rows" | "properties">,
  view: View,
  ctx: QueryContext,
  opts: QueryOptions = {},
): QueryResult {
  const props = snap.properties;
  const live: SnapshotRow[] = [];
  for (const r of snap.rows.values()) if (r.trashedAt === undefined) live.push(r);
  let rows = live;
  const filter = filterTest(props, view.filter, ctx);
  const search = searchTest(props, opts.search);
  if (filter || search) {
    const pinned = opts.pinned ? new Set(opts.pinned) : null;
    const kept: SnapshotRow[] = [];
    const aside: SnapshotRow[] = [];
    for (const r of live) {
      if (pinned?.has(r.id)) aside.push(r);
      else if ((!filter || filter(r)) && (!search || search(r))) kept.push(r);
    }
    rows = aside.length ? kept.concat(aside) : kept;
  }
  const sorted = sortRows(rows, props, view, ctx);
  const groupProp = view.groupBy ? props.find((p) => p.id === view.groupBy!.propId) : undefined;
  if (!groupProp || !isGroupable(groupProp.type)) return { rows: sorted.map((r) => r.id) };
  const groups = groupRows(sorted, groupProp, view.groupBy!, ctx);
  const seen = new Set<string>();
  const ids: string[] = [];
  for (const g of groups) {
    for (const id of g.rowIds) {
      if (!seen.has(id)) {
        seen.add(id);
        ids.push(id);
      }
    }
  }
  return { rows: ids, groups };
}
