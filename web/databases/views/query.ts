// The query of a view: rows not in the trash, filtered and searched (pinned
// rows kept), sorted and, when the view is grouped, grouped.
import type { DatabaseSnapshot } from "../snapshot";
import type { SnapshotRow } from "../types";
import type { QueryContext } from "./context";
import { filterTest, searchTest } from "./filter";
import { groupRows, type Group } from "./group";
import { isGroupable } from "./ops";
import type { View } from "./record";
import { newSortMemo, sortRows, type SortMemo } from "./sort";
import { todayIn } from "./context";
import { dependsOnToday } from "./deps";
import type { Property } from "../types";

/**
 * Kept by a screen between queries of one view: filter results and sort keys
 * per row object, valid while the properties and the view's settings stay
 * the same. Rows keep their identity across snapshots until they change, so
 * after one edit only that row is tested and keyed again.
 */
export interface QueryMemo {
  key?: string;
  props?: readonly Property[];
  pass: WeakMap<SnapshotRow, boolean>;
  sort: SortMemo;
}

export const newQueryMemo = (): QueryMemo => ({ pass: new WeakMap(), sort: newSortMemo() });

function memoFor(memo: QueryMemo | undefined, props: readonly Property[], view: View, ctx: QueryContext, search: string): QueryMemo | undefined {
  if (!memo) return undefined;
  const key = JSON.stringify([
    view.id,
    view.filter,
    view.sorts,
    view.type,
    search,
    ctx.timeZone,
    ctx.locale,
    ctx.userId,
    dependsOnToday(view, props) ? todayIn(ctx.now, ctx.timeZone) : "",
  ]);
  if (memo.key !== key || memo.props !== props) {
    memo.key = key;
    memo.props = props;
    memo.pass = new WeakMap();
    memo.sort = newSortMemo();
  }
  return memo;
}

export interface QueryResult {
  rows: string[];
  groups?: Group[];
  /** The groups the grouping hides, with their rows (a board lists them to show them again). */
  hiddenGroups?: Group[];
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
  cache?: QueryMemo,
): QueryResult {
  const props = snap.properties;
  const memo = memoFor(cache, props, view, ctx, opts.search?.trim() ?? "");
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
      else {
        let pass = memo?.pass.get(r);
        if (pass === undefined) {
          pass = (!filter || filter(r)) && (!search || search(r));
          memo?.pass.set(r, pass);
        }
        if (pass) kept.push(r);
      }
    }
    rows = aside.length ? kept.concat(aside) : kept;
  }
  const sorted = sortRows(rows, props, view, ctx, memo?.sort);
  const groupProp = view.groupBy ? props.find((p) => p.id === view.groupBy!.propId) : undefined;
  if (!groupProp || !isGroupable(groupProp.type)) return { rows: sorted.map((r) => r.id) };
  const { hidden, hideEmpty, order } = view.groupBy!;
  const all = groupRows(sorted, groupProp, order ? { order } : {}, ctx);
  const hiddenKeys = new Set(hidden ?? []);
  const groups = all.filter((g) => !hiddenKeys.has(g.key) && !(hideEmpty && g.rowIds.length === 0));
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
  if (hiddenKeys.size === 0) return { rows: ids, groups };
  return { rows: ids, groups, hiddenGroups: all.filter((g) => hiddenKeys.has(g.key)) };
}
