// Parts of the daily tasks block: the day button and its menu, a status
// task's option picker, and a chosen source's settings in the sources dialog.
import { useState } from "react";
import { Calendar } from "@/app/kit/calendar";
import { Popover, PopoverContent, PopoverTrigger } from "@/app/kit/popover";
import { localDate } from "@/content/ids";
import type { DailyTaskSource } from "@/content/user-doc";
import type { DailyTaskItem } from "@/databases/daily-tasks";
import { findTaskProperty } from "@/databases/task-stage";
import { appLocale, type DatabaseContextValue } from "@/databases/screen/context";
import { OptionPicker } from "@/databases/screen/editors";
import { Tag } from "@/databases/screen/tag";

const parseDay = (day: string): Date => {
  const [y, m, d] = day.split("-").map(Number);
  return new Date(y, m - 1, d);
};

/** A day as the block's notes write it: the weekday within the last 6 days, else a short date. */
export function sinceText(day: string, today: string): string {
  const days = Math.round((parseDay(today).getTime() - parseDay(day).getTime()) / 86_400_000);
  return parseDay(day).toLocaleDateString(appLocale(), days > 6 ? { month: "short", day: "numeric" } : { weekday: "long" });
}

/** The day button: the pinned day or "Today"; its menu follows today again or pins a day up to today. */
export function DayButton({ pinned, today, writable, setDay }: { pinned: string | null; today: string; writable: boolean; setDay(day: string): void }) {
  const [open, setOpen] = useState(false);
  const [picking, setPicking] = useState(false);
  const label = pinned ? parseDay(pinned).toLocaleDateString(appLocale(), { month: "short", day: "numeric", year: "numeric" }) : "Today";
  const cls = "rounded px-2 py-0.5 text-sm text-muted-foreground hover:bg-hover";
  if (!writable) return <span className={cls}>{label}</span>;
  return (
    <Popover
      open={open}
      onOpenChange={(o) => {
        setOpen(o);
        setPicking(false);
      }}
    >
      <PopoverTrigger asChild>
        <button type="button" className={cls} aria-label={`Day: ${label}`}>
          {label}
        </button>
      </PopoverTrigger>
      <PopoverContent align="end" className="w-auto p-1" aria-label="Day">
        <div className="px-2 py-1 text-xs text-muted-foreground">Day</div>
        <button
          type="button"
          className="block w-full rounded px-2 py-1 text-left text-sm hover:bg-hover"
          onClick={() => {
            setDay("");
            setOpen(false);
          }}
        >
          Follow today
        </button>
        <button type="button" className="block w-full rounded px-2 py-1 text-left text-sm hover:bg-hover" aria-expanded={picking} onClick={() => setPicking((p) => !p)}>
          Pin to date
        </button>
        {picking ? (
          <Calendar
            mode="single"
            selected={pinned ? parseDay(pinned) : undefined}
            defaultMonth={parseDay(pinned ?? today)}
            disabled={{ after: parseDay(today) }}
            onSelect={(d) => {
              if (!d) return;
              setDay(localDate(d));
              setOpen(false);
            }}
          />
        ) : null}
      </PopoverContent>
    </Popover>
  );
}

/** A status task's tag as a button that opens the option picker. */
export function TaskStatusButton({ task, ctx }: { task: DailyTaskItem; ctx: DatabaseContextValue | undefined }) {
  const [open, setOpen] = useState(false);
  const option = task.option;
  if (!option) return null;
  const snap = ctx?.facade.snapshot();
  const property = snap ? findTaskProperty(snap.properties, snap.taskPropId) : undefined;
  if (!ctx || ctx.readOnly || property?.type !== "status") return <Tag name={option.name} color={option.color} />;
  return (
    <Popover open={open} onOpenChange={setOpen}>
      <PopoverTrigger asChild>
        <button type="button" aria-label={`Status of ${task.title || "Untitled"}: ${option.name}`} className="rounded hover:opacity-80">
          <Tag name={option.name} color={option.color} />
        </button>
      </PopoverTrigger>
      <PopoverContent align="start" className="w-auto p-0">
        <OptionPicker
          property={property}
          selected={[option.id]}
          onClose={() => setOpen(false)}
          onToggle={(id) => {
            ctx.actions.setTaskStatus(task.rowId, id);
            setOpen(false);
          }}
          onCreate={(name) => {
            if (ctx.actions.createOptionFor(task.rowId, property.id, name, false)) setOpen(false);
          }}
        />
      </PopoverContent>
    </Popover>
  );
}

/** A chosen source's view, its task property, and its missing date columns. */
export function SourceSettings({ source, ctx, editable, onView }: { source: DailyTaskSource; ctx: DatabaseContextValue | undefined; editable: boolean; onView(viewId: string | null): void }) {
  if (!ctx) return null;
  const snap = ctx.facade.snapshot();
  const task = findTaskProperty(snap.properties, snap.taskPropId);
  const candidates = snap.properties.filter((p) => p.type === "status" || p.type === "checkbox");
  const select = "rounded border border-input bg-transparent px-1 py-0.5 text-xs";
  const writable = editable && !ctx.readOnly;
  return (
    <div className="mb-1 ml-6 flex flex-col gap-1 text-xs" data-daily-source-settings={source.databaseId}>
      <label className="flex items-center gap-2">
        <span className="w-24 text-muted-foreground">View</span>
        <select aria-label="View" className={select} disabled={!editable} value={source.viewId ?? ""} onChange={(e) => onView(e.target.value || null)}>
          <option value="">All rows</option>
          {snap.views.map((v) => (
            <option key={v.id} value={v.id}>
              {v.name || "Untitled view"}
            </option>
          ))}
        </select>
      </label>
      {candidates.length ? (
        <label className="flex items-center gap-2">
          <span className="w-24 text-muted-foreground">Status property</span>
          <select aria-label="Status property" className={select} disabled={!writable} value={task?.id ?? ""} onChange={(e) => e.target.value && ctx.actions.setTaskProperty(e.target.value)}>
            {candidates.map((p) => (
              <option key={p.id} value={p.id}>
                {p.name}
              </option>
            ))}
          </select>
        </label>
      ) : null}
      {task?.type === "checkbox" ? <p className="text-muted-foreground">Only Completed on (a checkbox has no In progress)</p> : null}
      {writable && task && ctx.actions.lacksDateColumns() ? (
        <div className="flex items-center gap-2">
          <button type="button" className="rounded border border-border px-2 py-0.5 hover:bg-hover" onClick={() => ctx.actions.addDateColumns()}>
            Add date columns
          </button>
          <span className="text-muted-foreground">Shows Started on and Completed on in the table</span>
        </div>
      ) : null}
    </div>
  );
}
