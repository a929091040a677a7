import { describe, expect, it } from "vitest";
import { makeDatabase } from "./test-fixtures";
import { addRow, setCell } from "./rows";
import { readSnapshot } from "./snapshot";
import { dailyTaskLists } from "./daily-tasks";
import { addView, setFilter } from "./views/ops";
import type { QueryContext } from "./views/context";

const DAY = Date.UTC(2025, 2, 4, 12);
const ctx: QueryContext = { now: DAY, timeZone: "UTC", locale: "en-US", userId: "u1" };

function board() {
  const t = makeDatabase("kanban");
  const status = readSnapshot(t.db).properties.find((p) => p.type === "status")!;
  const opt = (g: string) => status.options.find((o) => o.group === g)!.id;
  const row = (title: string, stage: "todo" | "in_progress" | "done", at: number) => {
    const id = addRow(t.at(at), { title });
    if (stage !== "todo") setCell(t.at(at), id, status.id, opt(stage));
    return id;
  };
  const lists = (day: string, viewId?: string, expanded?: Set<string>) =>
    dailyTaskLists({
      sources: [{ snapshot: readSnapshot(t.db, t.index, t.dbId), dbId: t.dbId, name: "Tasks", index: t.index, ...(viewId ? { viewId } : {}) }],
      day,
      since: null,
      today: "2025-03-04",
      context: ctx,
      ...(expanded ? { expanded } : {}),
    });
  return { t, status, opt, row, lists };
}

const titles = (items: { title: string }[]) => items.map((i) => i.title);

describe("dailyTaskLists", () => {
  it("lists yesterday's finished and started tasks, and today's open ones in progress first", () => {
    const b = board();
    b.row("done yesterday", "done", DAY - 86400000);
    b.row("started yesterday", "in_progress", DAY - 86400000);
    b.row("open", "todo", DAY - 3 * 86400000);
    b.row("done today", "done", DAY);
    const l = b.lists("2025-03-04");
    expect(l.since).toBe("2025-03-03");
    expect(titles(l.yesterday.completed)).toEqual(["done yesterday"]);
    expect(titles(l.yesterday.started)).toEqual(["started yesterday"]);
    expect(titles(l.today![0].tasks)).toEqual(["started yesterday", "open", "done today"]);
    expect(l.thisDay).toBeNull();
  });

  it("keeps a task completed yesterday under Yesterday when the view filters done tasks out", () => {
    const b = board();
    b.row("done yesterday", "done", DAY - 86400000);
    b.row("open", "todo", DAY - 86400000);
    const viewId = addView(b.t.db, { name: "Open", type: "table" });
    setFilter(b.t.db, viewId, { op: "and", conditions: [{ id: "c1", propId: b.status.id, operator: "is_not", value: b.opt("done") }] });
    const l = b.lists("2025-03-04", viewId);
    expect(titles(l.yesterday.completed)).toEqual(["done yesterday"]);
    expect(titles(l.today![0].tasks)).toEqual(["open"]);
  });

  it("shows a past day as what was finished and started that day, without today", () => {
    const b = board();
    b.row("done then", "done", Date.UTC(2025, 2, 1, 9));
    b.row("started then", "in_progress", Date.UTC(2025, 2, 1, 10));
    const l = b.lists("2025-03-01");
    expect(l.today).toBeNull();
    expect([titles(l.thisDay!.completed), titles(l.thisDay!.started)]).toEqual([["done then"], ["started then"]]);
  });

  it("lists at most 100 open tasks per source unless expanded", () => {
    const b = board();
    for (let i = 0; i < 130; i++) b.row(`t${i}`, "todo", DAY - 86400000 * 30);
    expect([b.lists("2025-03-04").today![0].tasks.length, b.lists("2025-03-04").today![0].hidden]).toEqual([100, 30]);
    expect(b.lists("2025-03-04", undefined, new Set([b.t.dbId])).today![0].tasks.length).toBe(130);
  });
});
