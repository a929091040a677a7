// In-place editors of a cell: text, option, person and date pickers. Each
// calls back with the value to write; the table writes it through the action layer.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { Check } from "lucide-react";
import { Calendar } from "@/app/kit/calendar";
import { foldText } from "../text";
import { parseCellText } from "../cells";
import { dayIn, utcDay, dayToUtc, wallTimeToUtc } from "../dates";
import { STATUS_GROUPS, STATUS_GROUP_LABELS, type DateValue, type Property } from "../types";
import { Tag } from "./tag";
import type { Person } from "./context";

export type CommitMove = "down" | "next" | "prev" | null;

/** The text a number cell starts editing with: the locale's digits without grouping. */
export function numberEditText(n: number, locale: string): string {
  return new Intl.NumberFormat(locale, { useGrouping: false, maximumFractionDigits: 20 }).format(n);
}

export const NOT_A_NUMBER = "That is not a number";
export const NUMBER_KEPT = "That is not a number. The old value was kept.";

export interface TextEditorProps {
  property: Property;
  start: string;
  locale: string;
  onCommit(value: unknown, move: CommitMove, truncated: boolean): void;
  onCancel(notice?: string): void;
}

/** Title, text, URL and number cells. */
export function TextEditor({ property, start, locale, onCommit, onCancel }: TextEditorProps) {
  const [text, setText] = useState(start);
  const [invalid, setInvalid] = useState(false);
  const done = useRef(false);
  const ref = useRef<HTMLTextAreaElement & HTMLInputElement>(null);
  const multiline = property.type === "text";
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    el.focus();
    el.setSelectionRange(el.value.length, el.value.length);
  }, []);
  useEffect(() => {
    const el = ref.current;
    if (!el || !multiline) return;
    el.style.height = "auto";
    el.style.height = `${Math.min(212, el.scrollHeight)}px`;
  }, [text, multiline]);

  /** The value to write, or null when the text is not a number. */
  const read = (): { value: unknown; truncated: boolean } | null => {
    const r = parseCellText(property, text, { locale });
    if (!r.ok) return null;
    return { value: r.value, truncated: !!r.truncated };
  };
  const commit = (move: CommitMove) => {
    const r = read();
    if (!r) {
      setInvalid(true);
      return;
    }
    done.current = true;
    onCommit(r.value, move, r.truncated);
  };
  const onKeyDown = (e: KeyboardEvent) => {
    e.stopPropagation();
    if (e.key === "Escape") {
      e.preventDefault();
      done.current = true;
      onCancel();
    } else if (e.key === "Enter" && !(multiline && e.shiftKey)) {
      e.preventDefault();
      commit("down");
    } else if (e.key === "Tab") {
      e.preventDefault();
      commit(e.shiftKey ? "prev" : "next");
    }
  };
  const onBlur = () => {
    if (done.current) return;
    if (!read()) {
      done.current = true;
      onCancel(property.type === "number" ? NUMBER_KEPT : undefined);
      return;
    }
    commit(null);
  };
  const common = {
    ref,
    value: text,
    "aria-label": property.name,
    "aria-invalid": invalid || undefined,
    title: invalid ? NOT_A_NUMBER : undefined,
    onKeyDown,
    onBlur,
    className:
      "block w-full resize-none rounded-sm bg-popover px-2 py-1.5 text-sm outline-none ring-2 " + (invalid ? "ring-destructive" : "ring-ring"),
    "data-db-editor": "",
  };
  return multiline ? (
    <textarea {...common} rows={1} onChange={(e) => setText(e.target.value)} />
  ) : (
    <input
      {...common}
      inputMode={property.type === "number" ? "decimal" : undefined}
      onChange={(e) => {
        setInvalid(false);
        setText(e.target.value.replace(/\r\n|[\r\n]/g, " "));
      }}
    />
  );
}

export interface OptionPickerProps {
  property: Property;
  selected: readonly string[];
  onToggle(optionId: string): void;
  onCreate(name: string): void;
  onClose(): void;
}

/** Select, status and multi-select cells. */
export function OptionPicker({ property, selected, onToggle, onCreate, onClose }: OptionPickerProps) {
  const [text, setText] = useState("");
  const folded = foldText(text.trim());
  const shown = property.options.filter((o) => foldText(o.name).includes(folded));
  const exact = property.options.some((o) => o.name.toLowerCase() === text.trim().toLowerCase());
  const sections =
    property.type === "status"
      ? STATUS_GROUPS.map((g) => ({ label: STATUS_GROUP_LABELS[g], options: shown.filter((o) => (o.group ?? "todo") === g) }))
      : [{ label: "", options: shown }];
  const item = "flex w-full items-center gap-2 rounded px-2 py-1 text-left text-sm hover:bg-hover focus:bg-hover outline-none";
  return (
    <div className="w-64 p-1" data-db-picker="" onKeyDown={(e) => { e.stopPropagation(); if (e.key === "Escape") onClose(); }}>
      <input
        autoFocus
        className="mb-1 w-full rounded border border-input bg-transparent px-2 py-1 text-sm outline-none"
        placeholder="Search or create an option"
        aria-label="Search or create an option"
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key !== "Enter") return;
          e.preventDefault();
          if (text.trim() && !exact) onCreate(text.trim());
          else if (shown[0]) onToggle(shown[0].id);
        }}
      />
      {property.options.length === 0 && !text.trim() ? <p className="px-2 py-1 text-sm text-muted-foreground">Type to create an option.</p> : null}
      <div className="max-h-64 overflow-y-auto" role="listbox">
        {sections.map((s) =>
          s.options.length === 0 ? null : (
            <div key={s.label}>
              {s.label ? <div className="px-2 pt-1 text-xs text-muted-foreground">{s.label}</div> : null}
              {s.options.map((o) => (
                <button key={o.id} type="button" role="option" aria-selected={selected.includes(o.id)} className={item} onClick={() => onToggle(o.id)}>
                  <Tag name={o.name} color={o.color} />
                  <span className="flex-1" />
                  {selected.includes(o.id) ? <Check className="size-4" /> : null}
                </button>
              ))}
            </div>
          ),
        )}
        {text.trim() && !exact ? (
          <button type="button" className={item} onClick={() => onCreate(text.trim())}>
            Create “{text.trim()}”
          </button>
        ) : null}
      </div>
    </div>
  );
}

export interface PersonPickerProps {
  people: readonly Person[];
  selected: readonly string[];
  onToggle(id: string): void;
  onClose(): void;
}

export function PersonPicker({ people, selected, onToggle, onClose }: PersonPickerProps) {
  const [text, setText] = useState("");
  const all = useMemo(() => {
    const list = [...people];
    for (const id of selected) if (!list.some((p) => p.id === id)) list.push({ id, name: "Unknown user" });
    return list;
  }, [people, selected]);
  const shown = all.filter((p) => foldText(p.name).includes(foldText(text.trim())));
  return (
    <div className="w-60 p-1" onKeyDown={(e) => { e.stopPropagation(); if (e.key === "Escape") onClose(); }}>
      <input
        autoFocus
        className="mb-1 w-full rounded border border-input bg-transparent px-2 py-1 text-sm outline-none"
        placeholder="Search people"
        aria-label="Search people"
        value={text}
        onChange={(e) => setText(e.target.value)}
      />
      {shown.length === 0 ? <p className="px-2 py-1 text-sm text-muted-foreground">No one found.</p> : null}
      {shown.map((p) => (
        <button key={p.id} type="button" className="flex w-full items-center gap-2 rounded px-2 py-1 text-left text-sm hover:bg-hover" onClick={() => onToggle(p.id)}>
          <span className="flex-1 truncate">{p.name}</span>
          {selected.includes(p.id) ? <Check className="size-4" /> : null}
        </button>
      ))}
    </div>
  );
}

const TIME = /^(\d{2}):(\d{2})$/;

/** The wall-clock "HH:MM" of an instant in the zone. */
export function wallTime(end: string, timeZone: string): string {
  const parts = new Intl.DateTimeFormat("en-GB", { timeZone, hour: "2-digit", minute: "2-digit", hourCycle: "h23" }).formatToParts(Date.parse(end));
  const h = parts.find((p) => p.type === "hour")?.value ?? "00";
  const m = parts.find((p) => p.type === "minute")?.value ?? "00";
  return `${h}:${m}`;
}

/** A stored date end from a day and an optional "HH:MM" in the zone. */
export function dateEnd(day: string, time: string | null, timeZone: string): string {
  if (time === null) return day;
  const m = TIME.exec(time);
  const [h, min] = m ? [Number(m[1]), Number(m[2])] : [9, 0];
  const ms = wallTimeToUtc(dayToUtc(day) + (h * 60 + min) * 60000, timeZone);
  return new Date(Number.isNaN(ms) ? dayToUtc(day) : ms).toISOString();
}

const asDate = (day: string): Date => {
  const [y, m, d] = day.split("-").map(Number);
  return new Date(y, m - 1, d);
};
const fromDate = (d: Date): string => utcDay(Date.UTC(d.getFullYear(), d.getMonth(), d.getDate()));

export interface DatePickerProps {
  value: DateValue | null;
  timeZone: string;
  onChange(value: DateValue | null): void;
}

export function DatePicker({ value, timeZone, onChange }: DatePickerProps) {
  const startDay = value ? dayIn(value.start, timeZone) : null;
  const endDay = value?.end ? dayIn(value.end, timeZone) : null;
  const hasTime = !!value && value.start.length > 10;
  const startTime = hasTime && value ? wallTime(value.start, timeZone) : null;
  const endTime = hasTime && value?.end ? wallTime(value.end, timeZone) : startTime;
  const write = (s: string, e: string | null, st: string | null, et: string | null) => {
    const v: DateValue = { start: dateEnd(s, st, timeZone) };
    if (e) v.end = dateEnd(e, et, timeZone);
    onChange(v);
  };
  const today = fromDate(new Date());
  const btn = "rounded px-2 py-1 text-left text-sm hover:bg-hover disabled:opacity-50";
  return (
    <div className="flex flex-col p-1" data-db-date-picker="">
      {value?.end !== undefined ? (
        <Calendar
          mode="range"
          selected={{ from: asDate(startDay!), to: asDate(endDay ?? startDay!) }}
          defaultMonth={asDate(startDay!)}
          onSelect={(r) => {
            if (!r?.from) return;
            write(fromDate(r.from), fromDate(r.to ?? r.from), startTime, endTime);
          }}
        />
      ) : (
        <Calendar
          mode="single"
          selected={startDay ? asDate(startDay) : undefined}
          defaultMonth={asDate(startDay ?? today)}
          onSelect={(d) => d && write(fromDate(d), null, startTime, null)}
        />
      )}
      {hasTime && startDay ? (
        <div className="flex gap-2 px-2 pb-1">
          <input type="time" aria-label="Start time" className="rounded border border-input bg-transparent px-1 text-sm" value={startTime ?? ""} onChange={(e) => write(startDay, endDay, e.target.value, endTime)} />
          {endDay ? <input type="time" aria-label="End time" className="rounded border border-input bg-transparent px-1 text-sm" value={endTime ?? ""} onChange={(e) => write(startDay, endDay, startTime, e.target.value)} /> : null}
        </div>
      ) : null}
      <button type="button" className={btn} disabled={!startDay} onClick={() => startDay && write(startDay, endDay ? null : startDay, startTime, endDay ? null : startTime)}>
        {endDay ? "Remove end date" : "End date"}
      </button>
      <button type="button" className={btn} disabled={!startDay} onClick={() => startDay && write(startDay, endDay, hasTime ? null : "09:00", hasTime ? null : "09:00")}>
        {hasTime ? "Remove time" : "Include time"}
      </button>
      <button type="button" className={btn} disabled={!value} onClick={() => onChange(null)}>
        Clear
      </button>
    </div>
  );
}
