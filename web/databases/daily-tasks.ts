// The daily task lists of a day: what was finished or started since the
// last journal day, and, for today or later, the open tasks per source.
import { getNode, type IndexNode } from "@/content/index-doc";
import type * as Y from "yjs";
import { addDays, dayIn } from "./dates";
import { compareKeys } from "@/content/order";
import type { DatabaseSnapshot } from "./snapshot";
import { findTaskProperty, taskStage, taskTimes, type TaskStage } from "./task-stage";
import type { Color, SnapshotRow } from "./types";
import type { QueryContext } from "./views/context";
import { filterTest } from "./views/filter";
import type { View } from "./views/record";
import { sortRows } from "./views/sort";

export const TASKS_PER_SECTION = 100;
const LOOKBACK_DAYS = 14;

export interface DailyTaskItem {
  dbId: string;
  rowId: string;
  title: string;
  icon?: string;
  stage: TaskStage;
  option?: { id: string; name: string; color: Color };
  startedAt?: number;
  doneAt?: number;
  started: boolean;
}

export interface TaskSpan {
  completed: DailyTaskItem[];
  started: DailyTaskItem[];
}

export interface DailyTaskLists {
  since: string | null;
  yesterday: TaskSpan;
  today: { dbId: string; name: string; tasks: DailyTaskItem[]; hidden: number }[] | null;
  thisDay: TaskSpan | null;
}

export interface DailyTaskSourceInput {
  snapshot: DatabaseSnapshot;
  dbId: string;
  name: string;
  viewId?: string;
  /** Row titles, icons and order come from the index. */
  index?: Y.Doc;
}

export interface DailyTaskInput {
  sources: readonly DailyTaskSourceInput[];
  day: string;
  since: string | null;
  today: string;
  context: QueryContext;
  expanded?: ReadonlySet<string>;
}

interface Entry {
  item: DailyTaskItem;
  source: number;
  order: string;
  startDay: string | null;
  doneDay: string | null;
}

const STAGE_RANK: Record<TaskStage, number> = { in_progress: 0, todo: 1, done: 2 };

function item(src: DailyTaskSourceInput, row: SnapshotRow, node: IndexNode | null, taskId: string): DailyTaskItem {
  const prop = src.snapshot.properties.find((p) => p.id === taskId)!;
  const value = row.cells[prop.id];
  const times = taskTimes(prop, row);
  const out: DailyTaskItem = {
    dbId: src.dbId,
    rowId: row.id,
    title: node?.title ?? (typeof row.cells[src.snapshot.titlePropId ?? ""] === "string" ? (row.cells[src.snapshot.titlePropId!] as string) : ""),
    stage: taskStage(prop, value),
    started: times.startedAt !== undefined && typeof row.startedAt === "number",
  };
  const icon = node?.icon ?? row.icon;
  if (icon) out.icon = icon;
  if (prop.type === "status" && typeof value === "string") {
    const o = prop.options.find((x) => x.id === value);
    if (o) out.option = { id: o.id, name: o.name, color: o.color };
  }
  if (times.startedAt !== undefined) out.startedAt = times.startedAt;
  if (times.doneAt !== undefined) out.doneAt = times.doneAt;
  return out;
}

const dayOf = (ms: number | undefined, zone: string): string | null => (ms === undefined ? null : dayIn(new Date(ms).toISOString(), zone));

export function dailyTaskLists(input: DailyTaskInput): DailyTaskLists {
  const { day, context: ctx } = input;
  const current = day >= input.today;
  const zone = ctx.timeZone;
  const todayCandidates: Entry[][] = [];
  const finished: Entry[] = [];
  input.sources.forEach((src, si) => {
    todayCandidates[si] = [];
    const task = findTaskProperty(src.snapshot.properties, src.snapshot.taskPropId);
    if (!task) return;
    const view: View | undefined = src.viewId ? src.snapshot.views.find((v) => v.id === src.viewId) : undefined;
    const filter = view?.filter && view.filter.conditions.length ? view.filter : undefined;
    const passAll = filterTest(src.snapshot.properties, filter, ctx);
    const rest = filter ? { ...filter, conditions: filter.conditions.filter((c) => c.propId !== task.id) } : undefined;
    const passFinished = rest && rest.conditions.length ? filterTest(src.snapshot.properties, rest, ctx) : null;
    let rows = [...src.snapshot.rows.values()].filter((r) => r.trashedAt === undefined);
    if (view && current) rows = sortRows(rows, src.snapshot.properties, view, ctx);
    for (const row of rows) {
      const node = src.index ? getNode(src.index, row.id) : null;
      const it = item(src, row, node, task.id);
      const e: Entry = { item: it, source: si, order: row.order, startDay: dayOf(it.startedAt, zone), doneDay: dayOf(it.doneAt, zone) };
      if (!passAll || passAll(row)) todayCandidates[si].push(e);
      if (!passFinished || passFinished(row)) finished.push(e);
    }
  });

  let since = input.since;
  if (since === null) {
    const from = addDays(day, -LOOKBACK_DAYS);
    let latest: string | null = null;
    for (const e of finished) {
      for (const d of [e.startDay, e.doneDay]) if (d && d >= from && d < day && (!latest || d > latest)) latest = d;
    }
    since = latest;
  }

  const byTime = (field: "doneAt" | "startedAt") => (a: Entry, b: Entry) =>
    (a.item[field] ?? 0) - (b.item[field] ?? 0) || a.source - b.source || compareKeys(a.order, b.order);
  const span = (from: string, to: string): TaskSpan => {
    const completed = finished.filter((e) => e.doneDay !== null && e.doneDay >= from && e.doneDay < to).sort(byTime("doneAt"));
    const done = new Set(completed);
    const started = finished.filter((e) => !done.has(e) && e.startDay !== null && e.startDay >= from && e.startDay < to).sort(byTime("startedAt"));
    return { completed: completed.map((e) => e.item), started: started.map((e) => e.item) };
  };

  const yesterday = since ? span(since, day) : { completed: [], started: [] };
  if (!current) return { since, yesterday, today: null, thisDay: span(day, addDays(day, 1)) };

  const today = input.sources.map((src, si) => {
    const withView = !!src.viewId && src.snapshot.views.some((v) => v.id === src.viewId);
    let list = todayCandidates[si].filter((e) => e.item.stage !== "done" || e.doneDay === day);
    if (withView) list = list.map((e, i) => ({ e, i })).sort((a, b) => STAGE_RANK[a.e.item.stage] - STAGE_RANK[b.e.item.stage] || a.i - b.i).map((x) => x.e);
    else
      list = [...list].sort(
        (a, b) =>
          STAGE_RANK[a.item.stage] - STAGE_RANK[b.item.stage] ||
          (a.item.stage === "done" ? (a.item.doneAt ?? 0) - (b.item.doneAt ?? 0) : compareKeys(a.order, b.order) || (a.item.rowId < b.item.rowId ? -1 : 1)),
      );
    const limit = input.expanded?.has(src.dbId) ? list.length : TASKS_PER_SECTION;
    return { dbId: src.dbId, name: src.name, tasks: list.slice(0, limit).map((e) => e.item), hidden: Math.max(0, list.length - limit) };
  });
  return { since, yesterday, today, thisDay: null };
}
