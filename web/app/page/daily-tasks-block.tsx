// The page block "dailyTasks": the open, started and finished tasks of
// chosen databases for a day, with its sources dialog.
import { useEffect, useMemo, useState } from "react";
import { getNode, isInTrash } from "@/content/index-doc";
import { localDate } from "@/content/ids";
import { dailyTaskSources, normaliseDailyTaskSources, setDailyTaskSources, type DailyTaskSource } from "@/content/user-doc";
import { dailyTaskLists, type DailyTaskItem } from "@/databases/daily-tasks";
import { isDay } from "@/databases/dates";
import { findTaskProperty } from "@/databases/task-stage";
import { deviceTimeZone, appLocale, type DatabaseContextValue } from "@/databases/screen/context";
import { Tag } from "@/databases/screen/tag";
import { Button } from "@/app/kit/button";
import { toast } from "@/app/kit/toaster";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/app/kit/dialog";
import { useNavigate } from "@tanstack/react-router";
import { useWorkspace } from "@/app/workspace-provider";
import { useDocVersion } from "@/app/use-doc-version";
import { DayButton, TaskStatusButton, sinceText } from "@/app/page/daily-tasks-parts";
import { SourceLoader, SourcesEditor, useReadySources, type SourcesEditorProps } from "@/app/page/daily-tasks-sources";
import { useWorkspaceLock } from "@/e2ee/use-page-lock";
import { lockedSourcesText, splitLockedSources } from "@/e2ee/locked-sources";

/** The block's own sources, or null for the user's default. */
export function readBlockSources(text: string): DailyTaskSource[] | null {
  if (text === "") return null;
  let list: unknown;
  try {
    list = JSON.parse(text);
  } catch {
    return [];
  }
  const seen = new Set<string>();
  return normaliseDailyTaskSources(list).filter((s) => (seen.has(s.databaseId) ? false : (seen.add(s.databaseId), true)));
}

function TaskLine({ task, ctx, current, day, today, onOpen }: { task: DailyTaskItem; ctx: DatabaseContextValue | undefined; current: boolean; day: string; today: string; onOpen(id: string): void }) {
  const done = task.stage === "done";
  const title = task.title || "Untitled";
  const startDay = task.startedAt ? localDate(new Date(task.startedAt)) : null;
  return (
    <li className="flex items-center gap-2 py-0.5 text-sm" data-daily-task={task.rowId}>
      {current ? (
        <input type="checkbox" aria-label={`${done ? "Reopen" : "Complete"} ${title}`} checked={done} disabled={!ctx || ctx.readOnly} onChange={() => ctx?.actions.toggleTask(task.rowId, !done)} />
      ) : (
        <span aria-hidden>{done ? "✓" : "•"}</span>
      )}
      <button type="button" className={"truncate text-left hover:underline " + (done ? "text-muted-foreground line-through" : "")} onClick={() => onOpen(task.rowId)}>
        {title}
      </button>
      {task.option ? current ? <TaskStatusButton task={task} ctx={ctx} /> : <Tag name={task.option.name} color={task.option.color} /> : null}
      {current && done && task.doneAt && localDate(new Date(task.doneAt)) === day ? <span className="text-xs text-muted-foreground">completed today</span> : null}
      {current && task.stage === "in_progress" && startDay ? <span className="text-xs text-muted-foreground">since {sinceText(startDay, today)}</span> : null}
      {!current && !done && task.started ? <span className="text-xs text-muted-foreground">Started</span> : null}
    </li>
  );
}

export interface DailyTasksBlockProps {
  pageId: string;
  journalDate: string | null;
  sources: string;
  day: string;
  editable: boolean;
  setSources(sources: string): void;
  setDay(day: string): void;
}

export function DailyTasksBlock({ journalDate, sources: sourcesAttr, day: pinned, editable, setSources, setDay }: DailyTasksBlockProps) {
  const { workspaceId, indexDoc, userDoc, userId, access } = useWorkspace();
  const navigate = useNavigate();
  useDocVersion(userDoc);
  useDocVersion(indexDoc);
  const [today, setToday] = useState(() => localDate());
  useEffect(() => {
    const refresh = () => setToday(localDate());
    window.addEventListener("focus", refresh);
    const now = new Date();
    const midnight = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1).getTime() - now.getTime() + 1000;
    const timer = setTimeout(refresh, midnight);
    return () => {
      window.removeEventListener("focus", refresh);
      clearTimeout(timer);
    };
  }, [today]);
  const day = isDay(pinned) && pinned <= today ? pinned : journalDate ?? today;
  const own = readBlockSources(sourcesAttr);
  const chosen = own ?? dailyTaskSources(userDoc);
  const [ready, onReady] = useReadySources();
  const [dialog, setDialog] = useState(false);
  const [adding, setAdding] = useState<string | null>(null);
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(new Set());
  const live = chosen.filter((s) => {
    const n = getNode(indexDoc, s.databaseId);
    return n && n.kind === "database" && !isInTrash(indexDoc, s.databaseId);
  });
  // Encrypted sources open only while this device holds the workspace's key.
  const { openable, locked, keysLoading } = splitLockedSources(live, (s) => getNode(indexDoc, s.databaseId)?.encrypted === true, useWorkspaceLock());
  const loaded = openable.filter((s) => ready[s.databaseId]);
  const withTask = loaded.filter((s) => {
    const snap = ready[s.databaseId].ctx.facade.snapshot();
    return !!findTaskProperty(snap.properties, snap.taskPropId);
  });
  const lists = useMemo(() => {
    if (withTask.length === 0) return null;
    return dailyTaskLists({
      sources: withTask.map((s) => ({
        snapshot: ready[s.databaseId].ctx.facade.snapshot(),
        dbId: s.databaseId,
        name: getNode(indexDoc, s.databaseId)?.title || "Untitled database",
        index: indexDoc,
        ...(s.viewId ? { viewId: s.viewId } : {}),
      })),
      day,
      since: null,
      today,
      context: { now: Date.now(), timeZone: deviceTimeZone(), locale: appLocale(), userId },
      expanded,
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [ready, day, today, expanded, withTask.map((s) => `${s.databaseId}:${s.viewId ?? ""}`).join(",")]);
  const open = (rowId: string) => void navigate({ to: "/w/$workspaceId/p/$pageId", params: { workspaceId, pageId: rowId } });
  const current = day >= today;
  const sourcesLabel = chosen.length === 0 ? "Sources" : chosen.length === 1 ? getNode(indexDoc, chosen[0].databaseId)?.title || "Untitled database" : `${chosen.length} sources`;
  const writable = editable && !access.readOnly;

  let content;
  const lockedNote =
    locked.length > 0 ? (
      <p className="text-sm text-muted-foreground" data-daily-tasks-locked="">
        {lockedSourcesText(locked.map((s) => getNode(indexDoc, s.databaseId)?.title || "Untitled database"))}
      </p>
    ) : null;
  if ((keysLoading || (openable.length > 0 && loaded.length < openable.length)) && withTask.length === 0) content = <p className="text-sm text-muted-foreground">Loading…</p>;
  else if (!lists && locked.length > 0 && locked.length === live.length) content = lockedNote;
  else if (!lists) {
    const why =
      chosen.length === 0 ? "Choose the databases whose tasks this block lists." : live.length === 0 ? "The databases chosen for this block are gone." : "None of the chosen databases has a Status or Checkbox property.";
    content = (
      <div className="text-sm">
        <p className="font-medium">Pick where your tasks live</p>
        <p className="text-muted-foreground">{why}</p>
        {lockedNote}
      </div>
    );
  } else {
    const y = lists.yesterday;
    const yHead = lists.since === null ? "Yesterday" : `${lists.since === addDay(day, -1) ? "Yesterday · " : "Since "}${longDate(lists.since)}`;
    content = (
      <div className="flex flex-col gap-3">
        {current ? (
          <section>
            <h4 className="text-sm font-semibold">{yHead}</h4>
            {y.completed.length + y.started.length === 0 ? (
              <p className="text-sm text-muted-foreground">{lists.since === null ? "Nothing finished in the last 14 days" : "Nothing finished or started"}</p>
            ) : (
              <ul>
                {[...y.completed, ...y.started].map((t) => (
                  <TaskLine key={`y${t.rowId}`} task={t} ctx={ready[t.dbId]?.ctx} current={false} day={day} today={today} onOpen={open} />
                ))}
              </ul>
            )}
          </section>
        ) : null}
        {lists.today ? (
          <section>
            <h4 className="text-sm font-semibold">
              {day === today ? "Today" : "Day"} · {longDate(day)}
            </h4>
            {lists.today.map((sec) => (
              <div key={sec.dbId}>
                {lists.today!.length > 1 ? <div className="text-xs text-muted-foreground">{sec.name}</div> : null}
                {sec.tasks.length === 0 ? <p className="text-sm text-muted-foreground">No open tasks</p> : null}
                <ul>
                  {sec.tasks.map((t) => (
                    <TaskLine key={t.rowId} task={t} ctx={ready[t.dbId]?.ctx} current day={day} today={today} onOpen={open} />
                  ))}
                </ul>
                {sec.hidden > 0 ? (
                  <button type="button" className="text-sm text-muted-foreground hover:underline" onClick={() => setExpanded((x) => new Set([...x, sec.dbId]))}>
                    Show {sec.hidden} more
                  </button>
                ) : null}
              </div>
            ))}
            {writable ? (
              adding === null ? (
                <button type="button" className="mt-1 text-sm text-muted-foreground hover:underline" onClick={() => setAdding("")}>
                  Add task
                </button>
              ) : (
                <input
                  autoFocus
                  aria-label="New task"
                  placeholder="Task title"
                  className="mt-1 w-full rounded border border-input bg-transparent px-2 py-1 text-sm"
                  value={adding}
                  onChange={(e) => setAdding(e.target.value)}
                  onKeyDown={(e) => {
                    e.stopPropagation();
                    if (e.key === "Enter") {
                      ready[withTask[0].databaseId]?.ctx.actions.addTask(adding);
                      setAdding(null);
                    } else if (e.key === "Escape") setAdding(null);
                  }}
                  onBlur={() => {
                    if (adding.trim()) ready[withTask[0].databaseId]?.ctx.actions.addTask(adding);
                    setAdding(null);
                  }}
                />
              )
            ) : null}
          </section>
        ) : null}
        {lists.thisDay ? (
          <section>
            <h4 className="text-sm font-semibold">Finished this day</h4>
            {lists.thisDay.completed.length ? <ul>{lists.thisDay.completed.map((t) => <TaskLine key={t.rowId} task={t} ctx={ready[t.dbId]?.ctx} current={false} day={day} today={today} onOpen={open} />)}</ul> : <p className="text-sm text-muted-foreground">Nothing finished</p>}
            <h4 className="mt-2 text-sm font-semibold">Started this day</h4>
            {lists.thisDay.started.length ? <ul>{lists.thisDay.started.map((t) => <TaskLine key={t.rowId} task={t} ctx={ready[t.dbId]?.ctx} current={false} day={day} today={today} onOpen={open} />)}</ul> : <p className="text-sm text-muted-foreground">Nothing started</p>}
          </section>
        ) : null}
        {lockedNote}
      </div>
    );
  }

  return (
    <div className="rounded-lg border border-border p-3" data-daily-tasks="" data-qv-control="">
      {openable.map((s) => (
        <SourceLoader key={s.databaseId} dbId={s.databaseId} editable={editable} onReady={onReady} />
      ))}
      <div className="mb-2 flex items-center gap-2">
        <h3 className="flex-1 font-semibold">Daily tasks</h3>
        {isDay(pinned) || !journalDate ? <DayButton pinned={isDay(pinned) && pinned <= today ? pinned : null} today={today} writable={writable} setDay={setDay} /> : null}
        <button type="button" className="rounded px-2 py-0.5 text-sm text-muted-foreground hover:bg-hover" onClick={() => setDialog(true)}>
          {sourcesLabel}
        </button>
      </div>
      {content}
      <SourcesDialog
        open={dialog}
        onOpenChange={setDialog}
        chosen={chosen}
        own={own !== null}
        editable={writable}
        contexts={(id) => ready[id]?.ctx}
        onChange={(list) => setSources(JSON.stringify(list))}
        onUseDefault={() => setSources("")}
        onSaveDefault={() => {
          try {
            userDoc.transact(() => setDailyTaskSources(userDoc, chosen), "local");
            toast("Saved as your default");
          } catch (err) {
            toast.error(err instanceof Error ? err.message : String(err));
          }
        }}
      />
    </div>
  );
}

function addDay(day: string, n: number): string {
  const [y, m, d] = day.split("-").map(Number);
  return localDate(new Date(y, m - 1, d + n));
}

function longDate(day: string): string {
  const [y, m, d] = day.split("-").map(Number);
  return new Date(y, m - 1, d).toLocaleDateString(appLocale(), { weekday: "long", month: "long", day: "numeric" });
}

function SourcesDialog({
  open,
  onOpenChange,
  own,
  editable,
  onUseDefault,
  onSaveDefault,
  ...editor
}: SourcesEditorProps & {
  open: boolean;
  onOpenChange(o: boolean): void;
  own: boolean;
  onUseDefault(): void;
  onSaveDefault(): void;
}) {
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-w-md">
        <DialogHeader>
          <DialogTitle>Daily tasks sources</DialogTitle>
          <DialogDescription>The databases whose tasks this block lists. Changes apply at once.</DialogDescription>
        </DialogHeader>
        <SourcesEditor editable={editable} {...editor} />
        <DialogFooter>
          {own ? (
            <Button variant="secondary" disabled={!editable} onClick={onUseDefault}>
              Use my default
            </Button>
          ) : null}
          <Button variant="secondary" onClick={onSaveDefault}>
            Save as my default
          </Button>
          <Button onClick={() => onOpenChange(false)}>Done</Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
