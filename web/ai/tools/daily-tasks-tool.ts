// The Daily tasks list of the user's chosen task databases, for the model.
import { getNode, isInTrash } from "@/content/index-doc";
import { dailyTaskSources } from "@/content/user-doc";
import { isDay } from "@/databases/dates";
import { dailyTaskLists, type DailyTaskItem, type DailyTaskSourceInput } from "@/databases/daily-tasks";
import { readSnapshot } from "@/databases/snapshot";
import { findTaskProperty } from "@/databases/task-stage";
import { todayIn } from "@/databases/views";
import { str, ToolError, withDatabase, type LocalToolContext } from "./context";
import { DATABASE_UNTITLED } from "./db-read";

export const NO_SOURCES_HINT =
  "No Daily tasks sources are set. Ask the user to pick their task databases in the app (Settings, or the Daily tasks block).";

function validZone(zone: string | undefined): string {
  if (!zone) return "UTC";
  try {
    new Intl.DateTimeFormat("en", { timeZone: zone });
    return zone;
  } catch {
    return "UTC";
  }
}

const task = (t: DailyTaskItem) => ({
  rowId: t.rowId,
  databaseId: t.dbId,
  title: t.title,
  stage: t.stage,
  option: t.option ? t.option.name : null,
});

export async function dailyTasksTool(ctx: LocalToolContext, input: Record<string, unknown>) {
  if (!ctx.userDoc) throw new ToolError("The Daily tasks sources are not available here.");
  const timeZone = validZone(ctx.timeZone);
  const today = todayIn(Date.now(), timeZone);
  const given = str(input, "day");
  if (given !== undefined && !isDay(given)) throw new ToolError(`day must be a real date as YYYY-MM-DD, got: ${given}`);
  const day = given ?? today;
  const skipped: { databaseId: string; reason: string }[] = [];
  const sources: DailyTaskSourceInput[] = [];
  const chosen = dailyTaskSources(ctx.userDoc);
  for (const s of chosen) {
    const node = getNode(ctx.indexDoc, s.databaseId);
    const reason = !node
      ? "not found"
      : node.kind !== "database"
        ? "not a database"
        : isInTrash(ctx.indexDoc, node.id)
          ? "in the trash"
          : node.encrypted
            ? "end-to-end encrypted"
            : null;
    if (reason) {
      skipped.push({ databaseId: s.databaseId, reason });
      continue;
    }
    const snapshot = await withDatabase(ctx, node!.id, (db) => readSnapshot(db, ctx.indexDoc, node!.id));
    if (!findTaskProperty(snapshot.properties, snapshot.taskPropId)) {
      skipped.push({ databaseId: s.databaseId, reason: "no status or checkbox property" });
      continue;
    }
    sources.push({ snapshot, dbId: node!.id, name: node!.title || DATABASE_UNTITLED, index: ctx.indexDoc, ...(s.viewId ? { viewId: s.viewId } : {}) });
  }
  const lists = dailyTaskLists({
    sources,
    day,
    since: null,
    today,
    context: { now: Date.now(), timeZone, locale: "en", userId: ctx.userId ?? "local" },
  });
  return {
    day,
    timeZone,
    since: lists.since,
    yesterday: { completed: lists.yesterday.completed.map(task), started: lists.yesterday.started.map(task) },
    today: lists.today ? lists.today.map((t) => ({ databaseId: t.dbId, name: t.name, tasks: t.tasks.map(task), hidden: t.hidden })) : null,
    thisDay: lists.thisDay ? { completed: lists.thisDay.completed.map(task), started: lists.thisDay.started.map(task) } : null,
    skipped,
    hint: chosen.length === 0 ? NO_SOURCES_HINT : null,
  };
}
