// One table cell: its display by property type, and its editor while open.
import { memo, type ReactElement } from "react";
import { Popover, PopoverAnchor, PopoverContent } from "@/app/kit/popover";
import { toast } from "@/app/kit/toaster";
import { formatCell, readCell } from "../../cells";
import { formatRowKey } from "../../unique-key";
import { isReadOnlyType, type CellValue, type DateValue, type Property, type SnapshotRow } from "../../types";
import { useDatabase } from "../context";
import { DatePicker, numberEditText, OptionPicker, PersonPicker, TextEditor, type CommitMove } from "../editors";
import { Tag } from "../tag";
import { TRUNCATED_NOTICE } from "../notices";

export interface CellProps {
  property: Property;
  row: SnapshotRow;
  title: string;
  active: boolean;
  editing: { initial?: string } | null;
  wrap: boolean;
  onCommit(move: CommitMove): void;
  onCancel(): void;
}

const isHttp = (s: string): boolean => /^https?:\/\//i.test(s);

function copyKey(key: string): void {
  const done = () => toast(`Copied ${key}`);
  const fail = () => toast.error("Could not copy to clipboard");
  try {
    void navigator.clipboard.writeText(key).then(done, fail);
  } catch {
    fail();
  }
}

export function CellDisplay({ property: p, row, title, wrap }: { property: Property; row: SnapshotRow; title: string; wrap: boolean }) {
  const ctx = useDatabase();
  const value = p.type === "title" ? title : readCell(p, row);
  const text = (s: string) => <span className={wrap ? "whitespace-pre-wrap break-words" : "block truncate"}>{s}</span>;
  switch (p.type) {
    case "title":
    case "text":
      return text(typeof value === "string" ? value : "");
    case "url":
      return typeof value === "string" && isHttp(value) ? (
        <a href={value} target="_blank" rel="noreferrer noopener" className="block truncate text-primary-text underline" data-db-link="">
          {value}
        </a>
      ) : (
        text(typeof value === "string" ? value : "")
      );
    case "select":
    case "status": {
      const o = p.options.find((x) => x.id === value);
      return o ? <Tag name={o.name} color={o.color} /> : null;
    }
    case "multi_select": {
      const ids = Array.isArray(value) ? value : [];
      return (
        <span className={"flex gap-1 " + (wrap ? "flex-wrap" : "overflow-hidden")}>
          {p.options.filter((o) => ids.includes(o.id)).map((o) => (
            <Tag key={o.id} name={o.name} color={o.color} />
          ))}
        </span>
      );
    }
    case "checkbox":
      return (
        <input
          type="checkbox"
          aria-label={p.name}
          checked={value === true}
          disabled={ctx.readOnly}
          data-db-check=""
          className="size-4 accent-primary"
          onChange={(e) => ctx.actions.setCell(row.id, p.id, e.target.checked)}
        />
      );
    case "unique_id": {
      if (typeof row.number === "number") {
        const key = formatRowKey(p.prefix, row.number);
        return (
          <button type="button" className="rounded px-1 font-mono text-xs hover:bg-hover" aria-label={`Copy ${key}`} data-db-link="" onClick={() => copyKey(key)}>
            {key}
          </button>
        );
      }
      return (
        <span className="text-muted-foreground" title="Gets its number when this row syncs">
          {p.prefix ? `${p.prefix}-…` : "…"}
        </span>
      );
    }
    default:
      return text(formatCell(p, value, { locale: ctx.locale, timeZone: ctx.timeZone, userName: ctx.userName }));
  }
}

/** The editor of a cell, opened in place of its display. */
function CellEditor({ property: p, row, title, editing, onCommit, onCancel }: Omit<CellProps, "active" | "wrap"> & { editing: { initial?: string } }) {
  const ctx = useDatabase();
  const { actions } = ctx;
  const value: CellValue | null = p.type === "title" ? title : readCell(p, row);
  if (p.type === "title" || p.type === "text" || p.type === "url" || p.type === "number") {
    const start =
      editing.initial ?? (p.type === "number" ? (typeof value === "number" ? numberEditText(value, ctx.locale) : "") : typeof value === "string" ? value : "");
    return (
      <TextEditor
        property={p}
        start={start}
        locale={ctx.locale}
        onCommit={(v, move, truncated) => {
          if (actions.setCell(row.id, p.id, v) && truncated) toast(TRUNCATED_NOTICE);
          onCommit(move);
        }}
        onCancel={(notice) => {
          if (notice) toast.error(notice);
          onCancel();
        }}
      />
    );
  }
  let body: ReactElement | null = null;
  if (p.type === "select" || p.type === "status" || p.type === "multi_select") {
    const multiple = p.type === "multi_select";
    const selected = Array.isArray(value) ? value : typeof value === "string" ? [value] : [];
    body = (
      <OptionPicker
        property={p}
        selected={selected}
        onClose={onCancel}
        onToggle={(id) => {
          if (multiple) actions.setCell(row.id, p.id, selected.includes(id) ? selected.filter((x) => x !== id) : [...selected, id]);
          else {
            actions.setCell(row.id, p.id, selected.includes(id) ? null : id);
            onCommit(null);
          }
        }}
        onCreate={(name) => {
          const made = actions.createOptionFor(row.id, p.id, name, multiple);
          if (made && !multiple) onCommit(null);
        }}
      />
    );
  } else if (p.type === "person") {
    const selected = Array.isArray(value) ? value : [];
    body = (
      <PersonPicker
        people={ctx.people}
        selected={selected}
        onClose={onCancel}
        onToggle={(id) => actions.setCell(row.id, p.id, selected.includes(id) ? selected.filter((x) => x !== id) : [...selected, id])}
      />
    );
  } else if (p.type === "date") {
    body = <DatePicker value={(value as DateValue | null) ?? null} timeZone={ctx.timeZone} onChange={(v) => actions.setCell(row.id, p.id, v)} />;
  }
  if (!body) return null;
  return (
    <Popover open onOpenChange={(o) => !o && onCommit(null)}>
      <PopoverAnchor asChild>
        <div className="absolute inset-0" />
      </PopoverAnchor>
      <PopoverContent align="start" className="w-auto p-0" onCloseAutoFocus={(e) => e.preventDefault()}>
        {body}
      </PopoverContent>
    </Popover>
  );
}

export const Cell = memo(function Cell(props: CellProps) {
  const { property: p, row, title, editing, wrap } = props;
  const textEditor = editing && (p.type === "title" || p.type === "text" || p.type === "url" || p.type === "number");
  return (
    <>
      {textEditor ? null : <CellDisplay property={p} row={row} title={title} wrap={wrap} />}
      {editing && !isReadOnlyType(p.type) ? (
        <div className={textEditor ? "absolute inset-x-0 top-0 z-10" : ""}>
          <CellEditor {...props} editing={editing} />
        </div>
      ) : null}
    </>
  );
});
