// What a view's result depends on, and the cache key under which a screen
// keeps the result until something it depends on changes.
import { DATE_TYPES, type Property } from "../types";
import type { DatabaseSnapshot } from "../snapshot";
import { todayIn, type QueryContext } from "./context";
import { newQueryMemo, queryView, type QueryOptions, type QueryResult } from "./query";
import type { View } from "./record";

/** The sorted, distinct property ids a view's result depends on. */
export function queryDependencies(view: View, props: readonly Property[], search?: string): string[] {
  const ids = new Set<string>();
  for (const c of view.filter?.conditions ?? []) ids.add(c.propId);
  for (const s of view.sorts) ids.add(s.propId);
  if (view.groupBy) ids.add(view.groupBy.propId);
  if ((search ?? "").trim() !== "") for (const p of props) if (p.type === "title" || p.type === "text") ids.add(p.id);
  for (const p of props) {
    if (ids.has(p.id) && (p.type === "started_time" || p.type === "completed_time") && p.task) ids.add(p.task.id);
  }
  return [...ids].filter((id) => props.some((p) => p.id === id)).sort();
}

/**
 * Whether the result changes with the viewer's day: a "within" condition on a
 * date property compares against today.
 */
export function dependsOnToday(view: View, props: readonly Property[]): boolean {
  return (view.filter?.conditions ?? []).some((c) => {
    if (c.operator !== "within") return false;
    const p = props.find((q) => q.id === c.propId);
    return !!p && DATE_TYPES.has(p.type);
  });
}

export interface VersionSource {
  queryVersionKey(propIds?: readonly string[]): string;
}

/**
 * The key a screen compares to decide whether to recompute a view: the
 * facade's version key for the view's dependencies, the view settings, the
 * search, the pinned rows, and the viewer's day when the result depends on it.
 */
export function queryCacheKey(
  source: VersionSource,
  view: View,
  props: readonly Property[],
  ctx: QueryContext,
  opts: QueryOptions = {},
): string {
  const deps = queryDependencies(view, props, opts.search);
  const pinned = opts.pinned ? [...opts.pinned].sort().join(",") : "";
  const day = dependsOnToday(view, props) ? todayIn(ctx.now, ctx.timeZone) : "";
  return [
    source.queryVersionKey(deps),
    view.id,
    ctx.timeZone,
    ctx.locale,
    ctx.userId,
    day,
    opts.search?.trim() ?? "",
    pinned,
  ].join("|");
}

/** A view query that recomputes only when its cache key changes. */
export function createViewQuery(source: VersionSource & { snapshot(): DatabaseSnapshot }) {
  let lastKey: string | null = null;
  let lastView: View | null = null;
  let last: QueryResult = { rows: [] };
  const memo = newQueryMemo();
  return (view: View, ctx: QueryContext, opts: QueryOptions = {}): QueryResult => {
    const snap = source.snapshot();
    const key = queryCacheKey(source, view, snap.properties, ctx, opts);
    if (key === lastKey && view === lastView) return last;
    last = queryView(snap, view, ctx, opts, memo);
    lastKey = key;
    lastView = view;
    return last;
  };
}
