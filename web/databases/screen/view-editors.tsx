// The toolbar's popover editors: filter, sort, group and properties.
import { useEffect, useRef, useState } from "react";
import { ArrowDown, ArrowUp, Eye, EyeOff, X } from "lucide-react";
import { newId } from "@/content/ids";
import { parseNumberText } from "../numbers";
import { STATUS_GROUPS, STATUS_GROUP_LABELS, type Property } from "../types";
import { viewColumns } from "../views/columns";
import { MAX_CONDITIONS, MAX_SORTS, isGroupable } from "../views/ops";
import { OPERATOR_LABELS, PERIODS, PERIOD_LABELS, operatorsFor, valueKind, withOperator, withProperty } from "../views/operators";
import type { Filter, FilterCondition, View } from "../views/record";
import { groupRows } from "../views/group";
import { useDatabase } from "./context";

const field = "rounded border border-input bg-transparent px-1.5 py-0.5 text-sm min-w-0";
const btn = "rounded px-2 py-1 text-sm hover:bg-hover disabled:opacity-50";
const iconBtn = "rounded p-1 hover:bg-hover disabled:opacity-30";
const TEXT_DEBOUNCE_MS = 300;

/**
 * A text value written 300 ms after the last key, on blur or Enter, and
 * flushed to its own condition when the editor goes away.
 */
function DebouncedText({ value, onWrite, label, numeric }: { value: string; onWrite(text: string): void; label: string; numeric?: boolean }) {
  const [text, setText] = useState(value);
  const pending = useRef<{ timer: ReturnType<typeof setTimeout>; text: string } | null>(null);
  const write = useRef(onWrite);
  write.current = onWrite;
  const flush = () => {
    const p = pending.current;
    if (!p) return;
    clearTimeout(p.timer);
    pending.current = null;
    write.current(p.text);
  };
  useEffect(() => () => flush(), []);
  return (
    <input
      aria-label={label}
      className={field + " w-28"}
      inputMode={numeric ? "decimal" : undefined}
      value={text}
      onChange={(e) => {
        const t = e.target.value;
        setText(t);
        if (pending.current) clearTimeout(pending.current.timer);
        pending.current = { text: t, timer: setTimeout(flush, TEXT_DEBOUNCE_MS) };
      }}
      onBlur={flush}
      onKeyDown={(e) => e.key === "Enter" && flush()}
    />
  );
}

/** A unique id filter number: a leading prefix and "-" are ignored. */
export function filterNumber(text: string, locale: string): number | undefined {
  const t = text.trim().replace(/^[A-Za-z][A-Za-z0-9]*-/, "");
  const n = parseNumberText(t, locale);
  return n === null ? undefined : n;
}

function ValueEditor({ cond, property: p, onChange }: { cond: FilterCondition; property: Property; onChange(value: unknown): void }) {
  const ctx = useDatabase();
  const kind = valueKind(p.type, cond.operator);
  switch (kind) {
    case "none":
      return null;
    case "text":
      return <DebouncedText label="Value" value={typeof cond.value === "string" ? cond.value : ""} onWrite={(t) => onChange(t === "" ? undefined : t)} />;
    case "number":
      return <DebouncedText label="Value" numeric value={typeof cond.value === "number" ? String(cond.value) : ""} onWrite={(t) => onChange(filterNumber(t, ctx.locale))} />;
    case "option":
      return (
        <select aria-label="Value" className={field} value={typeof cond.value === "string" ? cond.value : ""} onChange={(e) => onChange(e.target.value || undefined)}>
          <option value="">Choose</option>
          {p.options.map((o) => (
            <option key={o.id} value={o.id}>
              {o.name}
            </option>
          ))}
        </select>
      );
    case "options": {
      const chosen = Array.isArray(cond.value) ? (cond.value as string[]) : [];
      return (
        <details className="relative text-sm">
          <summary className={field + " cursor-pointer list-none"}>{chosen.length ? `${chosen.length} selected` : "Choose"}</summary>
          <div className="absolute z-10 mt-1 rounded border border-border bg-popover p-1 shadow">
            {p.options.map((o) => (
              <label key={o.id} className="flex items-center gap-2 px-1">
                <input
                  type="checkbox"
                  checked={chosen.includes(o.id)}
                  onChange={(e) => {
                    const next = e.target.checked ? [...chosen, o.id] : chosen.filter((x) => x !== o.id);
                    onChange(next.length ? next : undefined);
                  }}
                />
                {o.name}
              </label>
            ))}
          </div>
        </details>
      );
    }
    case "group":
      return (
        <select aria-label="Value" className={field} value={typeof cond.value === "string" ? cond.value : ""} onChange={(e) => onChange(e.target.value || undefined)}>
          <option value="">Choose</option>
          {STATUS_GROUPS.map((g) => (
            <option key={g} value={g}>
              {STATUS_GROUP_LABELS[g]}
            </option>
          ))}
        </select>
      );
    case "person":
      return (
        <select aria-label="Value" className={field} value={typeof cond.value === "string" ? cond.value : ""} onChange={(e) => onChange(e.target.value || undefined)}>
          <option value="">Choose</option>
          <option value="me">Me</option>
          {ctx.people.filter((x) => x.id !== ctx.userId).map((x) => (
            <option key={x.id} value={x.id}>
              {x.name}
            </option>
          ))}
        </select>
      );
    case "date":
      return <input type="date" aria-label="Value" className={field} value={typeof cond.value === "string" ? cond.value.slice(0, 10) : ""} onChange={(e) => onChange(e.target.value || undefined)} />;
    case "period":
      return (
        <select aria-label="Value" className={field} value={typeof cond.value === "string" ? cond.value : ""} onChange={(e) => onChange(e.target.value || undefined)}>
          <option value="">Choose</option>
          {PERIODS.map((x) => (
            <option key={x} value={x}>
              {PERIOD_LABELS[x]}
            </option>
          ))}
        </select>
      );
  }
}

export function FilterEditor({ view, properties }: { view: View; properties: readonly Property[] }) {
  const ctx = useDatabase();
  const { actions } = ctx;
  const filter: Filter = view.filter ?? { op: "and", conditions: [] };
  const write = (conditions: FilterCondition[], op = filter.op) => actions.setFilter(view.id, conditions.length ? { op, conditions } : null);
  const update = (i: number, c: FilterCondition) => write(filter.conditions.map((x, j) => (j === i ? c : x)));
  const first = properties[0];
  return (
    <div className="flex flex-col gap-1.5" data-db-filter-editor="">
      {filter.conditions.length === 0 ? <p className="text-sm text-muted-foreground">No filters. Add one to narrow the rows.</p> : null}
      {filter.conditions.map((c, i) => {
        const p = properties.find((x) => x.id === c.propId);
        return (
          <div key={c.id || i} className="flex flex-wrap items-center gap-1 text-sm" data-db-condition="">
            {i === 0 ? (
              <span className="w-14">Where</span>
            ) : i === 1 ? (
              <select aria-label="Match all or any" className={field + " w-14"} value={filter.op} onChange={(e) => write(filter.conditions, e.target.value === "or" ? "or" : "and")}>
                <option value="and">And</option>
                <option value="or">Or</option>
              </select>
            ) : (
              <span className="w-14">{filter.op === "or" ? "Or" : "And"}</span>
            )}
            <select aria-label="Property" className={field} value={p ? c.propId : ""} onChange={(e) => {
              const np = properties.find((x) => x.id === e.target.value);
              if (np) update(i, withProperty(c, np.id, np.type));
            }}>
              {p ? null : <option value="">Property deleted</option>}
              {properties.map((x) => (
                <option key={x.id} value={x.id}>
                  {x.name}
                </option>
              ))}
            </select>
            {p ? (
              <>
                <select aria-label="Operator" className={field} value={c.operator} onChange={(e) => update(i, withOperator(c, p.type, e.target.value))}>
                  {operatorsFor(p.type).map((o) => (
                    <option key={o} value={o}>
                      {OPERATOR_LABELS[o]}
                    </option>
                  ))}
                </select>
                <ValueEditor
                  key={`${c.id}:${c.propId}:${c.operator}`}
                  cond={c}
                  property={p}
                  onChange={(value) => {
                    // Read the latest stored conditions, so a late write lands on its own condition.
                    const stored = ctx.facade.getView(view.id);
                    const latest = ((stored ? ctx.overrides.apply(stored) : view).filter ?? filter).conditions;
                    const at = latest.findIndex((x) => x.id === c.id);
                    if (at < 0) return;
                    const next = { ...latest[at] };
                    if (value === undefined) delete next.value;
                    else next.value = value;
                    write(latest.map((x, j) => (j === at ? next : x)));
                  }}
                />
              </>
            ) : null}
            <button type="button" aria-label="Remove filter" className={iconBtn} onClick={() => write(filter.conditions.filter((_, j) => j !== i))}>
              <X className="size-4" />
            </button>
          </div>
        );
      })}
      <div className="flex gap-2 pt-1">
        <button
          type="button"
          className={btn}
          disabled={!first || filter.conditions.length >= MAX_CONDITIONS}
          onClick={() => first && write([...filter.conditions, { id: newId(), propId: first.id, operator: operatorsFor(first.type)[0] }])}
        >
          Add filter
        </button>
        {view.filter ? (
          <button type="button" className={btn + " text-destructive"} onClick={() => actions.setFilter(view.id, null)}>
            Delete filter
          </button>
        ) : null}
      </div>
    </div>
  );
}

export function SortEditor({ view, properties }: { view: View; properties: readonly Property[] }) {
  const { actions } = useDatabase();
  const sorts = view.sorts;
  const write = (next: typeof sorts) => actions.setSorts(view.id, next.length ? next : null);
  const free = properties.find((p) => !sorts.some((s) => s.propId === p.id));
  return (
    <div className="flex flex-col gap-1.5" data-db-sort-editor="">
      {sorts.length === 0 ? <p className="text-sm text-muted-foreground">No sorts. Rows follow their manual order.</p> : null}
      {sorts.map((s, i) => (
        <div key={s.propId} className="flex items-center gap-1">
          <select aria-label="Sort property" className={field} value={s.propId} onChange={(e) => write(sorts.map((x, j) => (j === i ? { ...x, propId: e.target.value } : x)))}>
            {properties.filter((p) => p.id === s.propId || !sorts.some((x) => x.propId === p.id)).map((p) => (
              <option key={p.id} value={p.id}>
                {p.name}
              </option>
            ))}
          </select>
          <select aria-label="Sort direction" className={field} value={s.dir} onChange={(e) => write(sorts.map((x, j) => (j === i ? { ...x, dir: e.target.value === "desc" ? "desc" : "asc" } : x)))}>
            <option value="asc">Ascending</option>
            <option value="desc">Descending</option>
          </select>
          <button type="button" aria-label="Move sort up" className={iconBtn} disabled={i === 0} onClick={() => write(swap(sorts, i, i - 1))}>
            <ArrowUp className="size-4" />
          </button>
          <button type="button" aria-label="Move sort down" className={iconBtn} disabled={i === sorts.length - 1} onClick={() => write(swap(sorts, i, i + 1))}>
            <ArrowDown className="size-4" />
          </button>
          <button type="button" aria-label="Remove sort" className={iconBtn} onClick={() => write(sorts.filter((_, j) => j !== i))}>
            <X className="size-4" />
          </button>
        </div>
      ))}
      <div className="flex gap-2 pt-1">
        <button type="button" className={btn} disabled={!free || sorts.length >= MAX_SORTS} onClick={() => free && write([...sorts, { propId: free.id, dir: "asc" }])}>
          Add sort
        </button>
        {sorts.length ? (
          <button type="button" className={btn + " text-destructive"} onClick={() => actions.setSorts(view.id, null)}>
            Delete sort
          </button>
        ) : null}
      </div>
    </div>
  );
}

function swap<T>(list: readonly T[], a: number, b: number): T[] {
  const out = [...list];
  [out[a], out[b]] = [out[b], out[a]];
  return out;
}

export function GroupEditor({ view, properties }: { view: View; properties: readonly Property[] }) {
  const ctx = useDatabase();
  const { actions } = ctx;
  const groupable = properties.filter((p) => isGroupable(p.type));
  const board = view.type === "kanban";
  const current = view.groupBy && groupable.some((p) => p.id === view.groupBy!.propId) ? view.groupBy : undefined;
  if (groupable.length === 0) return <p className="text-sm text-muted-foreground">Add a select, status, checkbox or person property to group rows.</p>;
  const groupProp = current ? groupable.find((p) => p.id === current.propId) : undefined;
  const all = groupProp
    ? groupRows([...ctx.facade.snapshot().rows.values()].filter((r) => r.trashedAt === undefined), groupProp, { order: current!.order ?? [] }, { locale: ctx.locale, userName: ctx.userName })
    : [];
  return (
    <div className="flex flex-col gap-2" data-db-group-editor="">
      <select
        aria-label="Group by"
        className={field}
        value={current?.propId ?? ""}
        onChange={(e) => {
          const id = e.target.value;
          actions.setGroupBy(view.id, id ? { propId: id, ...(current?.hideEmpty ? { hideEmpty: true as const } : {}) } : null);
        }}
      >
        {board ? null : <option value="">None</option>}
        {groupable.map((p) => (
          <option key={p.id} value={p.id}>
            {p.name}
          </option>
        ))}
      </select>
      {current ? (
        <label className="flex items-center gap-2 text-sm">
          <input
            type="checkbox"
            checked={!!current.hideEmpty}
            onChange={(e) => {
              const next = { ...current };
              if (e.target.checked) next.hideEmpty = true;
              else delete next.hideEmpty;
              actions.setGroupBy(view.id, next);
            }}
          />
          Hide empty groups
        </label>
      ) : null}
      {board && current
        ? all.map((g) => (
            <label key={g.key} className="flex items-center gap-2 text-sm">
              <input
                type="checkbox"
                aria-label={`Show ${g.label}`}
                checked={!(current.hidden ?? []).includes(g.key)}
                onChange={(e) => {
                  const hidden = new Set(current.hidden ?? []);
                  if (e.target.checked) hidden.delete(g.key);
                  else hidden.add(g.key);
                  const next = { ...current, hidden: [...hidden] };
                  if (next.hidden.length === 0) delete (next as { hidden?: string[] }).hidden;
                  actions.setGroupBy(view.id, next);
                }}
              />
              <span className="flex-1">{g.label}</span>
              <span className="text-muted-foreground">{g.rowIds.length}</span>
            </label>
          ))
        : null}
    </div>
  );
}

export function PropertiesEditor({ view, properties }: { view: View; properties: readonly Property[] }) {
  const { actions, readOnly } = useDatabase();
  const cols = viewColumns(properties, view);
  const byId = new Map(properties.map((p) => [p.id, p]));
  const title = properties.find((p) => p.type === "title");
  const others = cols.filter((c) => byId.get(c.propId)?.type !== "title");
  return (
    <div className="flex flex-col gap-1" data-db-properties-editor="">
      {title ? (
        <div className="flex items-center gap-2 px-1 text-sm">
          <span className="flex-1 truncate">{title.name}</span>
          <span className="text-xs text-muted-foreground">Always shown</span>
        </div>
      ) : null}
      {others.length === 0 ? <p className="px-1 text-sm text-muted-foreground">No other properties yet.</p> : null}
      {others.map((c, i) => {
        const p = byId.get(c.propId)!;
        return (
          <div key={c.propId} className="flex items-center gap-1 px-1 text-sm">
            <span className="flex-1 truncate">{p.name}</span>
            <button type="button" aria-label={`Move ${p.name} up`} className={iconBtn} disabled={readOnly || i === 0} onClick={() => actions.reorderColumn(view.id, p.id, { before: others[i - 1].propId })}>
              <ArrowUp className="size-4" />
            </button>
            <button type="button" aria-label={`Move ${p.name} down`} className={iconBtn} disabled={readOnly || i === others.length - 1} onClick={() => actions.reorderColumn(view.id, p.id, { after: others[i + 1].propId })}>
              <ArrowDown className="size-4" />
            </button>
            <button type="button" aria-label={`${c.visible ? "Hide" : "Show"} ${p.name}`} className={iconBtn} disabled={readOnly} onClick={() => actions.setColumn(view.id, p.id, { visible: !c.visible })}>
              {c.visible ? <Eye className="size-4" /> : <EyeOff className="size-4" />}
            </button>
          </div>
        );
      })}
    </div>
  );
}
