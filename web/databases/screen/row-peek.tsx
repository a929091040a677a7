// The row peek: one row's properties and body beside the database (or
// centred over it), moving through the view's rows with Mod+[ and Mod+].
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { ChevronDown, ChevronUp, Maximize2, PanelRight, Square, Trash2, X } from "lucide-react";
import { Popover, PopoverContent, PopoverTrigger } from "@/app/kit/popover";
import { cn } from "@/app/kit/cn";
import { getNode } from "@/content/index-doc";
import { readCell } from "../cells";
import type { Cover } from "@/content/index-doc";
import type { DatabaseSnapshot } from "../snapshot";
import { TYPE_LABELS, isReadOnlyType, type Property, type PropertyType } from "../types";
import { viewColumns } from "../views/columns";
import type { View } from "../views/record";
import { useDatabase } from "./context";
import { Cell, CellDisplay } from "./table/cell";
import { AddPropertyButton } from "./table/column-menu";
import { PropertyTypeIcon } from "./type-icon";

export const PEEK_MODE_KEY = "norvane:peek-mode";
export type PeekMode = "side" | "center";
const TITLE_DEBOUNCE_MS = 400;

export function readPeekMode(): PeekMode {
  try {
    return localStorage.getItem(PEEK_MODE_KEY) === "center" ? "center" : "side";
  } catch {
    return "side";
  }
}

/** The peek mode of this device, kept current across windows. */
export function usePeekMode(): [PeekMode, (m: PeekMode) => void] {
  const [mode, setMode] = useState<PeekMode>(readPeekMode);
  useEffect(() => {
    const onStorage = (e: StorageEvent) => {
      if (e.key === PEEK_MODE_KEY || e.key === null) setMode(readPeekMode());
    };
    window.addEventListener("storage", onStorage);
    return () => window.removeEventListener("storage", onStorage);
  }, []);
  const set = useCallback((m: PeekMode) => {
    try {
      localStorage.setItem(PEEK_MODE_KEY, m === "center" ? "center" : "side");
    } catch {
      // A device setting that cannot be stored still applies here.
    }
    setMode(m);
  }, []);
  return [mode, set];
}

/** The row before or after `rowId` in the view's order, or null at the ends. */
export function neighbourRow(order: readonly string[], rowId: string, step: -1 | 1): string | null {
  const i = order.indexOf(rowId);
  if (i < 0) return null;
  return order[i + step] ?? null;
}

/** A title typed in the peek: written 400 ms after the last change, on leaving, and flushed to its own row. */
function TitleField({ rowId, titlePropId, onEnter, autoFocus }: { rowId: string; titlePropId: string; onEnter(): void; autoFocus: boolean }) {
  const ctx = useDatabase();
  const stored = getNode(ctx.index, rowId)?.title ?? "";
  const [text, setText] = useState(stored);
  const pending = useRef<{ timer: ReturnType<typeof setTimeout>; text: string } | null>(null);
  const write = useRef(ctx.actions.setCell);
  write.current = ctx.actions.setCell;
  const flush = useCallback(() => {
    const p = pending.current;
    if (!p) return;
    clearTimeout(p.timer);
    pending.current = null;
    write.current(rowId, titlePropId, p.text);
  }, [rowId, titlePropId]);
  // The row this field was made for gets what was typed, even when the peek moves on.
  useEffect(() => () => flush(), [flush]);
  useEffect(() => {
    if (!pending.current) setText(stored);
  }, [stored]);
  return (
    <input
      aria-label="Row title"
      placeholder="Untitled"
      autoFocus={autoFocus}
      readOnly={ctx.readOnly}
      className="w-full bg-transparent text-2xl font-bold outline-none placeholder:text-muted-foreground"
      value={text}
      onChange={(e) => {
        const t = e.target.value.replace(/\r\n|[\r\n]/g, " ");
        setText(t);
        if (pending.current) clearTimeout(pending.current.timer);
        pending.current = { text: t, timer: setTimeout(flush, TITLE_DEBOUNCE_MS) };
      }}
      onBlur={flush}
      onKeyDown={(e) => {
        if (e.key === "Enter" || (e.key === "ArrowDown" && !e.shiftKey && !e.ctrlKey && !e.metaKey && !e.altKey)) {
          e.preventDefault();
          flush();
          onEnter();
        }
      }}
    />
  );
}

export function PropertyLine({ property: p, rowId, snapshot }: { property: Property; rowId: string; snapshot: DatabaseSnapshot }) {
  const ctx = useDatabase();
  const [editing, setEditing] = useState(false);
  const row = snapshot.rows.get(rowId);
  if (!row) return null;
  const editable = !ctx.readOnly && !isReadOnlyType(p.type);
  const open = () => {
    if (!editable) return;
    if (p.type === "checkbox") ctx.actions.setCell(rowId, p.id, readCell(p, row) !== true);
    else setEditing(true);
  };
  return (
    <div className="flex min-h-8 items-start gap-2 text-sm" data-db-peek-property={p.name}>
      <div className="flex w-40 shrink-0 items-center gap-1.5 pt-1.5 text-muted-foreground">
        <PropertyTypeIcon type={p.type} />
        <span className="truncate">{p.name}</span>
      </div>
      <div
        role="button"
        tabIndex={0}
        aria-label={p.name}
        className="relative min-h-8 min-w-0 flex-1 rounded px-2 py-1.5 hover:bg-hover"
        onClick={(e) => {
          if ((e.target as HTMLElement).closest("a,input,[data-db-link]")) return;
          if (!editing) open();
        }}
        onKeyDown={(e) => {
          if (editing || e.target !== e.currentTarget) return;
          if (e.key === "Enter" || e.key === " ") {
            e.preventDefault();
            open();
          }
        }}
      >
        {editing ? (
          <Cell property={p} row={row} title="" active editing={{}} wrap onCommit={() => setEditing(false)} onCancel={() => setEditing(false)} />
        ) : (
          <CellDisplay property={p} row={row} title="" wrap />
        )}
      </div>
    </div>
  );
}

/** The properties heading a row: the view's visible non-title columns, the hidden ones behind a button. */
export function RowProperties({ rowId, view, snapshot }: { rowId: string; view: View; snapshot: DatabaseSnapshot }) {
  const [showHidden, setShowHidden] = useState(false);
  const byId = new Map(snapshot.properties.map((p) => [p.id, p]));
  const cols = viewColumns(snapshot.properties, view).filter((c) => byId.get(c.propId)?.type !== "title");
  const shown = cols.filter((c) => c.visible).map((c) => byId.get(c.propId)!);
  const hidden = cols.filter((c) => !c.visible).map((c) => byId.get(c.propId)!);
  return (
    <div className="flex flex-col gap-0.5" data-db-row-properties="">
      {shown.map((p) => (
        <PropertyLine key={p.id} property={p} rowId={rowId} snapshot={snapshot} />
      ))}
      {showHidden ? hidden.map((p) => <PropertyLine key={p.id} property={p} rowId={rowId} snapshot={snapshot} />) : null}
      {hidden.length ? (
        <button type="button" className="self-start rounded px-2 py-1 text-sm text-muted-foreground hover:bg-hover" onClick={() => setShowHidden((s) => !s)}>
          {showHidden ? "Hide extra properties" : `${hidden.length} more ${hidden.length === 1 ? "property" : "properties"}`}
        </button>
      ) : null}
    </div>
  );
}

export interface RowPeekProps {
  rowId: string;
  view: View;
  snapshot: DatabaseSnapshot;
  /** The view's rows, each once, in order. */
  order: readonly string[];
  onMove(rowId: string): void;
  onClose(): void;
  onOpenPage(rowId: string): void;
  /** The row's body: the block editor on its page. */
  body: (rowId: string) => ReactNode;
  /** Draws the row's cover and icon around its title. */
  art?: (p: RowArtProps) => ReactNode;
  /** The top line's host tools for the row: the people present on it and its pin. */
  tools?: (rowId: string) => ReactNode;
  onEditTemplate?: (templateId: string) => void;
}

/** What the host draws as a row's cover and icon; `children` is the title field. */
export interface RowArtProps {
  icon?: string | undefined;
  cover?: Cover | undefined;
  editable: boolean;
  iconSize: number;
  onChange(fields: { icon?: string | null; cover?: Cover | null }): void;
  children: ReactNode;
}

export function RowPeek({ rowId, view, snapshot, order, onMove, onClose, onOpenPage, body, art, tools, onEditTemplate }: RowPeekProps) {
  const ctx = useDatabase();
  const [mode, setMode] = usePeekMode();
  const [showHidden, setShowHidden] = useState(false);
  const panel = useRef<HTMLDivElement>(null);
  const row = snapshot.rows.get(rowId);
  const exists = !!row && row.trashedAt === undefined && !!getNode(ctx.index, rowId);

  useEffect(() => {
    if (!exists) onClose();
  }, [exists, onClose]);

  const props = useMemo(() => {
    const byId = new Map(snapshot.properties.map((p) => [p.id, p]));
    const cols = viewColumns(snapshot.properties, view).filter((c) => byId.get(c.propId)?.type !== "title");
    return {
      shown: cols.filter((c) => c.visible).map((c) => byId.get(c.propId)!),
      hidden: cols.filter((c) => !c.visible).map((c) => byId.get(c.propId)!),
    };
  }, [snapshot.properties, view]);
  const titleProp = snapshot.properties.find((p) => p.type === "title");
  const prev = neighbourRow(order, rowId, -1);
  const next = neighbourRow(order, rowId, 1);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const mod = e.ctrlKey || e.metaKey;
      if (mod && e.key === "[" && prev) {
        e.preventDefault();
        onMove(prev);
      } else if (mod && e.key === "]" && next) {
        e.preventDefault();
        onMove(next);
      } else if (e.key === "Escape" && !e.defaultPrevented) {
        const t = e.target as HTMLElement | null;
        if (t?.closest("[data-db-peek-property] input, [data-db-peek-property] textarea, [role=dialog]:not([data-db-peek]), [data-radix-popper-content-wrapper]")) return;
        if (document.querySelector("[data-radix-popper-content-wrapper]")) return;
        onClose();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [prev, next, onMove, onClose]);

  if (!exists || !titleProp) return null;
  const title = getNode(ctx.index, rowId)?.title ?? "";
  const addProperty = (type: PropertyType) => {
    const last = viewColumns(snapshot.properties, view).filter((c) => c.visible).at(-1)?.propId;
    ctx.actions.insertProperty({ type, name: TYPE_LABELS[type], viewId: view.id, ...(last ? { afterPropId: last } : {}) });
  };
  const tool = "rounded p-1 text-muted-foreground hover:bg-hover disabled:opacity-30";

  return (
    <>
      <div className="fixed inset-0 z-(--z-overlay,40) bg-overlay/30" aria-hidden onClick={onClose} />
      <div
        ref={panel}
        role="dialog"
        aria-modal="false"
        aria-label="Row"
        aria-description="The row's properties and its page. Escape closes it."
        data-db-peek={rowId}
        data-mode={mode}
        tabIndex={-1}
        className={cn(
          "fixed z-(--z-overlay,40) flex flex-col overflow-hidden bg-background shadow-xl outline-none",
          mode === "center"
            ? "left-1/2 top-1/2 max-h-[85vh] w-[min(880px,95vw)] -translate-x-1/2 -translate-y-1/2 rounded-xl"
            : "bottom-0 right-0 top-0 w-[min(680px,100vw)] border-l border-border",
        )}
      >
        <div className="flex items-center gap-1 border-b border-border px-3 py-1.5">
          <button type="button" aria-label="Close" className={tool} onClick={onClose}>
            <X className="size-4" />
          </button>
          <button type="button" aria-label="Open as page" title="Open as page" className={tool} onClick={() => onOpenPage(rowId)}>
            <Maximize2 className="size-4" />
          </button>
          <Popover>
            <PopoverTrigger asChild>
              <button type="button" aria-label="Peek options" title="Open rows in…" className={tool}>
                {mode === "center" ? <Square className="size-4" /> : <PanelRight className="size-4" />}
              </button>
            </PopoverTrigger>
            <PopoverContent align="start" className="w-44 p-1">
              <div className="px-2 py-1 text-xs text-muted-foreground">Open rows in…</div>
              {(
                [
                  ["side", "Side peek"],
                  ["center", "Center peek"],
                ] as const
              ).map(([m, label]) => (
                <button key={m} type="button" role="menuitemradio" aria-checked={mode === m} className="block w-full rounded px-2 py-1 text-left text-sm hover:bg-hover" onClick={() => setMode(m)}>
                  {label}
                </button>
              ))}
              <button type="button" className="block w-full rounded px-2 py-1 text-left text-sm hover:bg-hover" onClick={() => onOpenPage(rowId)}>
                Full page
              </button>
            </PopoverContent>
          </Popover>
          <button type="button" aria-label="Previous row" className={tool} disabled={!prev} onClick={() => prev && onMove(prev)}>
            <ChevronUp className="size-4" />
          </button>
          <button type="button" aria-label="Next row" className={tool} disabled={!next} onClick={() => next && onMove(next)}>
            <ChevronDown className="size-4" />
          </button>
          <span className="flex-1" />
          {tools?.(rowId)}
          {ctx.readOnly ? null : (
            <button type="button" className="rounded px-2 py-1 text-sm text-muted-foreground hover:bg-hover" onClick={() => void ctx.actions.saveAsTemplate(rowId, onEditTemplate)}>
              Save as template
            </button>
          )}
          {ctx.readOnly ? null : (
            <button
              type="button"
              aria-label="Delete row"
              className={tool}
              onClick={() => {
                if (ctx.actions.trashRows([rowId])) onClose();
              }}
            >
              <Trash2 className="size-4" />
            </button>
          )}
        </div>
        <div className="min-h-0 flex-1 overflow-y-auto px-8 py-6">
          {(() => {
            const field = <TitleField key={rowId} rowId={rowId} titlePropId={titleProp.id} autoFocus={!ctx.readOnly && title === ""} onEnter={() => panel.current?.querySelector<HTMLElement>(".ProseMirror")?.focus()} />;
            if (!art) return field;
            const node = getNode(ctx.index, rowId);
            return art({
              icon: node?.icon,
              cover: node?.cover,
              editable: !ctx.readOnly,
              iconSize: 48,
              onChange: (c) => {
                if (c.icon !== undefined) ctx.actions.setRowIcon(rowId, c.icon);
                if (c.cover !== undefined) ctx.actions.setRowCover(rowId, c.cover);
              },
              children: field,
            });
          })()}
          <div className="mt-4 flex flex-col gap-0.5" data-db-peek-properties="">
            {props.shown.map((p) => (
              <PropertyLine key={p.id} property={p} rowId={rowId} snapshot={snapshot} />
            ))}
            {showHidden ? props.hidden.map((p) => <PropertyLine key={p.id} property={p} rowId={rowId} snapshot={snapshot} />) : null}
            {props.hidden.length ? (
              <button type="button" className="self-start rounded px-2 py-1 text-sm text-muted-foreground hover:bg-hover" onClick={() => setShowHidden((s) => !s)}>
                {showHidden ? "Hide extra properties" : `${props.hidden.length} more ${props.hidden.length === 1 ? "property" : "properties"}`}
              </button>
            ) : null}
            {ctx.readOnly ? null : (
              <div className="h-8 w-40">
                <AddPropertyButton properties={snapshot.properties} onAdded={addProperty} />
              </div>
            )}
          </div>
          <div className="mt-6 border-t border-border pt-4" data-db-peek-body="">
            {body(rowId)}
          </div>
        </div>
      </div>
    </>
  );
}
