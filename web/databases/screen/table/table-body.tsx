// The drawn lines of a table: the virtualizer lives here, so a scroll frame
// redraws only this list, and each row line is memoised on plain values so
// only lines that enter the window (or whose row changed) render again.
import { memo, useCallback, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type MutableRefObject, type PointerEvent as ReactPointerEvent, type RefObject } from "react";
import { flushSync } from "react-dom";
import { observeElementRect, useVirtualizer, type VirtualItem, type Virtualizer } from "@tanstack/react-virtual";
import { SortableContext, useSortable, verticalListSortingStrategy } from "@dnd-kit/sortable";
import { ChevronDown, ChevronRight, GripVertical, Maximize2, Plus } from "lucide-react";
import { toast } from "@/app/kit/toaster";
import { cn } from "@/app/kit/cn";
import type { Property, SnapshotRow } from "../../types";
import { NONE_GROUP, type Group } from "../../views/group";
import { Tag } from "../tag";
import { Cell } from "./cell";
import { assignSlots } from "./row-slots";
import type { CellRef } from "./grid-keys";

export const GUTTER = 56;
/** Where the first column sticks on narrow layouts (after the gutter, GUTTER px). Elsewhere it is not offset:
 * the title cell and its header are positioned there too (for the "Open" button and the resize handle). */
export const FIRST_COLUMN_LEFT = "max-md:left-[56px]";
export const ADD_COLUMN = 40;
export const ROW_HEIGHT = 33;
export const GROUP_HEIGHT = 36;
const FALLBACK_RECT = { width: 1200, height: 800 };
/**
 * Lines drawn beyond each edge of the window: about one wheel step. The engine
 * paints a composited scroller's tiles ahead of the scroll, drawn rows out of
 * sight included, so every extra row is paint work on each frame that scrolls.
 */
const OVERSCAN = 3;
const NO_ITEMS: string[] = [];
const GRIP_RESIZE = { disabled: true };

const observeWithFallback: typeof observeElementRect = (instance, report) =>
  observeElementRect(instance, (rect) => report(rect.height > 0 ? rect : FALLBACK_RECT));

export type Line = { kind: "group"; group: Group } | { kind: "row"; rowId: string; groupKey?: string } | { kind: "footer" };

export interface TableColumn {
  propId: string;
  property: Property;
}

/** What the lines call back into the table; one stable object for the table's life. */
export interface LineHandlers {
  cellClick(cell: CellRef, e: React.MouseEvent): void;
  cellDoubleClick(cell: CellRef): void;
  select(rowId: string, on: boolean): void;
  openRow(rowId: string): void;
  commit(move: "down" | "next" | "prev" | null): void;
  cancel(): void;
  toggleGroup(key: string): void;
  newRowInGroup(group: Group): void;
  newRow(): void;
}

export interface TableBodyProps {
  lines: readonly Line[];
  rows: ReadonlyMap<string, SnapshotRow>;
  titleOf(rowId: string): string;
  columns: readonly TableColumn[];
  width: number;
  wrap: boolean;
  active: CellRef | null;
  editing: { initial?: string } | null;
  selected: ReadonlySet<string>;
  collapsed: ReadonlySet<string>;
  rowHint: string | null;
  /** Whether a row is being dragged: every drawn row then takes part (moves aside, can be dropped on). */
  rowDragging: boolean;
  readOnly: boolean;
  readOnlyHint: string;
  scrollRef: RefObject<HTMLDivElement | null>;
  virtualizerRef: MutableRefObject<Virtualizer<HTMLDivElement, Element> | null>;
  handlers: LineHandlers;
}

export const TableBody = memo(function TableBody(p: TableBodyProps) {
  const { lines, columns, width, wrap, active, editing, selected, collapsed, rowHint, rowDragging, handlers } = p;
  // Stable callbacks: the virtualizer recomputes every line's place when they change.
  const estimateSize = useCallback((i: number) => (lines[i]?.kind === "group" ? GROUP_HEIGHT : ROW_HEIGHT), [lines]);
  const getItemKey = useCallback(
    (i: number) => {
      const l = lines[i];
      return l.kind === "row" ? `r:${l.groupKey ?? ""}:${l.rowId}` : l.kind === "group" ? `g:${l.group.key}` : "footer";
    },
    [lines],
  );
  const virtualizer = useVirtualizer({
    count: lines.length,
    getScrollElement: useCallback(() => p.scrollRef.current, [p.scrollRef]),
    estimateSize,
    overscan: OVERSCAN,
    initialRect: FALLBACK_RECT,
    observeElementRect: observeWithFallback,
    getItemKey,
    // Rendering inside the scroll event blocks the frame that scrolls.
    useFlushSync: false,
  });
  p.virtualizerRef.current = virtualizer;

  const items = virtualizer.getVirtualItems();
  // The sortable list is every row, not the drawn ones: it changes only with the
  // lines, so a scroll frame re-renders the entering rows' handles and no other.
  // Only drawn rows register as drop targets.
  // An edit that leaves the order as it was keeps the list itself, so the drawn handles do not re-render.
  const rowIdsRef = useRef<string[]>(NO_ITEMS);
  const rowIds = useMemo(() => {
    const next = lines.flatMap((l) => (l.kind === "row" ? [l.rowId] : []));
    const prev = rowIdsRef.current;
    return next.length === prev.length && next.every((id, i) => id === prev[i]) ? prev : (rowIdsRef.current = next);
  }, [lines]);
  const measure = wrap ? virtualizer.measureElement : undefined;

  // Rows pass their elements on as the window moves (see row-slots.ts). The active row keeps
  // its own (its editor and outline stay with it), and so does every row where heights are
  // measured (wrapped cells: the measuring follows an element's row).
  const slotsRef = useRef<ReadonlyMap<string, number>>(new Map());
  const slotKeys = wrap
    ? NO_ITEMS
    : items.flatMap((it) => {
        const l = lines[it.index];
        return l.kind === "row" && l.rowId !== active?.rowId ? [String(it.key)] : [];
      });
  const slots = (slotsRef.current = assignSlots(slotsRef.current, slotKeys));
  const slotOf = (it: VirtualItem) => slots.get(String(it.key)) ?? Number.MAX_SAFE_INTEGER;
  const drawn = wrap ? items : [...items].sort((a, b) => slotOf(a) - slotOf(b));
  const ordinals = useMemo(() => {
    const out = new Int32Array(lines.length);
    let n = 0;
    lines.forEach((l, i) => (out[i] = l.kind === "row" ? n++ : -1));
    return out;
  }, [lines]);

  return (
    <SortableContext items={rowHint ? NO_ITEMS : rowIds} strategy={verticalListSortingStrategy}>
      <div className="relative" style={{ height: virtualizer.getTotalSize() }}>
        {drawn.map((it) => {
          const line = lines[it.index];
          if (line.kind === "group") {
            return (
              <GroupLine
                key={it.key}
                index={it.index}
                start={it.start}
                width={width}
                group={line.group}
                open={!collapsed.has(line.group.key)}
                measure={virtualizer.measureElement}
                handlers={handlers}
              />
            );
          }
          if (line.kind === "footer") {
            return (
              <div key={it.key} data-index={it.index} style={{ position: "absolute", top: it.start, left: 0, width, height: ROW_HEIGHT }} className="flex items-center">
                <button
                  type="button"
                  className="flex h-full items-center gap-2 px-3 text-sm text-muted-foreground hover:bg-hover disabled:opacity-50"
                  style={{ marginLeft: GUTTER - 24 }}
                  disabled={p.readOnly}
                  title={p.readOnly ? p.readOnlyHint : undefined}
                  onClick={handlers.newRow}
                >
                  <Plus className="size-4" /> New page
                </button>
              </div>
            );
          }
          const row = p.rows.get(line.rowId);
          if (!row) return null;
          const isActiveRow = active?.rowId === line.rowId;
          return (
            <RowLine
              key={slots.has(String(it.key)) ? `slot:${slots.get(String(it.key))}` : it.key}
              index={it.index}
              rowIndex={ordinals[it.index] + 2}
              start={it.start}
              width={width}
              measure={measure}
              row={row}
              title={p.titleOf(line.rowId)}
              columns={columns}
              wrap={wrap}
              activePropId={isActiveRow ? active.propId : null}
              editing={isActiveRow ? editing : null}
              dragHint={rowHint}
              dragging={rowDragging}
              selected={selected.has(line.rowId)}
              anySelected={selected.size > 0}
              handlers={handlers}
            />
          );
        })}
      </div>
    </SortableContext>
  );
});

const GroupLine = memo(function GroupLine({
  index,
  start,
  width,
  group: g,
  open,
  measure,
  handlers,
}: {
  index: number;
  start: number;
  width: number;
  group: Group;
  open: boolean;
  measure(el: Element | null): void;
  handlers: LineHandlers;
}) {
  return (
    <div data-index={index} ref={measure} style={{ position: "absolute", top: start, left: 0, width, height: GROUP_HEIGHT }} className="flex items-center border-b border-border text-sm">
      <div className="sticky left-0 flex items-center gap-2 px-2">
        <button
          type="button"
          aria-expanded={open}
          aria-label={`${g.label}, ${g.rowIds.length} ${g.rowIds.length === 1 ? "row" : "rows"}`}
          className="flex items-center gap-1 rounded px-1 hover:bg-hover"
          onClick={() => handlers.toggleGroup(g.key)}
        >
          {open ? <ChevronDown className="size-4" /> : <ChevronRight className="size-4" />}
          {g.color && g.key !== NONE_GROUP ? <Tag name={g.label} color={g.color} /> : <span>{g.label}</span>}
          <span className="text-muted-foreground">{g.rowIds.length}</span>
        </button>
        <button type="button" aria-label={`New row in ${g.label}`} className="rounded p-0.5 text-muted-foreground hover:bg-hover" onClick={() => handlers.newRowInGroup(g)}>
          <Plus className="size-4" />
        </button>
      </div>
    </div>
  );
});

interface RowLineProps {
  index: number;
  /** Its place among the grid's rows, counting the header row as 1 (rows are drawn in slot order). */
  rowIndex: number;
  start: number;
  width: number;
  measure: ((el: Element | null) => void) | undefined;
  row: SnapshotRow;
  title: string;
  columns: readonly TableColumn[];
  wrap: boolean;
  /** The active cell's property when this row holds it. */
  activePropId: string | null;
  editing: { initial?: string } | null;
  dragHint: string | null;
  dragging: boolean;
  selected: boolean;
  /** Whether any row is selected: the boxes then stay in sight. */
  anySelected: boolean;
  handlers: LineHandlers;
}

const RowLine = memo(function RowLine({ index, rowIndex, start, width, measure, row, title, columns, wrap, activePropId, editing, dragHint, dragging, selected, anySelected, handlers }: RowLineProps) {
  const rowId = row.id;
  // A slot that now shows another row lets go of the focus it held for the one before.
  const element = useRef<HTMLDivElement | null>(null);
  const ref = useCallback(
    (el: HTMLDivElement | null) => {
      element.current = el;
      measure?.(el);
    },
    [measure],
  );
  const shown = useRef(rowId);
  useLayoutEffect(() => {
    if (shown.current === rowId) return;
    shown.current = rowId;
    const focused = document.activeElement;
    if (focused instanceof HTMLElement && element.current?.contains(focused)) focused.blur();
  }, [rowId]);
  const style: CSSProperties = { position: "absolute", top: start, left: 0, width, ...(wrap ? { minHeight: ROW_HEIGHT } : { height: ROW_HEIGHT }) };
  return (
    <div
      ref={ref}
      role="row"
      aria-rowindex={rowIndex}
      data-index={index}
      data-row-id={rowId}
      aria-selected={selected}
      className={cn("group/row flex border-b border-border", selected && "bg-selection")}
      style={style}
    >
      <Gutter rowId={rowId} hint={dragHint} active={activePropId !== null} dragging={dragging} selected={selected} anySelected={anySelected} handlers={handlers} />
      {columns.map((c, ci) => {
        const isActive = activePropId === c.propId;
        const cell = { rowId, propId: c.propId };
        return (
          <div
            key={c.propId}
            role="gridcell"
            data-prop-id={c.propId}
            aria-selected={isActive}
            className={cn(
              // Each positioned or stacked box is a layer of its own in this engine, and every
              // scroll frame pays for the drawn ones: only the active cell (its editor sits over
              // it) and the hovered or focused title cell (its "Open" button) are positioned, and
              // the stacking order is needed only where the first column sticks (narrow layouts).
              "group/cell flex shrink-0 items-center border-r border-border px-2 text-sm",
              ci === 0 && "bg-background max-md:sticky max-md:z-[1] max-md:max-w-[45vw]",
              ci === 0 && FIRST_COLUMN_LEFT,
              c.property.type === "title" && (ci === 0 ? "md:hover:relative md:focus-within:relative" : "hover:relative focus-within:relative"),
              isActive && "relative z-[2] outline outline-2 -outline-offset-2 outline-ring",
            )}
            style={{ width: `var(--w-${c.propId})` }}
            onClick={(e) => handlers.cellClick(cell, e)}
            onDoubleClick={() => handlers.cellDoubleClick(cell)}
          >
            <Cell
              property={c.property}
              row={row}
              title={c.property.type === "title" ? title : ""}
              active={isActive}
              editing={isActive ? editing : null}
              wrap={wrap}
              onCommit={handlers.commit}
              onCancel={handlers.cancel}
            />
            {c.property.type === "title" ? (
              <button
                type="button"
                data-db-open=""
                className="absolute right-1 top-1/2 hidden -translate-y-1/2 items-center gap-1 rounded border border-border bg-background px-1.5 text-xs group-hover/cell:flex focus-visible:flex"
                onClick={() => handlers.openRow(rowId)}
              >
                <Maximize2 className="size-3" /> Open
              </button>
            ) : null}
          </div>
        );
      })}
    </div>
  );
});

let touchScreen: boolean | undefined;
const isTouchScreen = () => (touchScreen ??= typeof matchMedia === "function" && matchMedia("(hover: none)").matches);

/**
 * The row's gutter: its drag handle and selection box. The handle takes part in
 * dragging (dnd-kit's sortable, which registers the row with the drag context)
 * only while it can be used: the pointer is over the gutter, the handle has the
 * focus, the row holds the active cell (the keyboard's way in), a drag runs (the
 * other rows then move aside and take the drop), and always on touch screens.
 * Elsewhere it is a plain button, so rows that scroll into the window register
 * nothing and wake no other row.
 */
const Gutter = memo(function Gutter({
  rowId,
  hint,
  active,
  dragging,
  selected,
  anySelected,
  handlers,
}: {
  rowId: string;
  hint: string | null;
  active: boolean;
  dragging: boolean;
  selected: boolean;
  anySelected: boolean;
  handlers: LineHandlers;
}) {
  // Held for a row id: a gutter whose slot passes on to another row starts afresh.
  const [pointerOn, setPointerOn] = useState<string | null>(null);
  const [focusOn, setFocusOn] = useState<string | null>(null);
  const live = pointerOn === rowId || focusOn === rowId || active || dragging || isTouchScreen();
  const enter = (e: ReactPointerEvent) => {
    // A touch or pen press follows its enter at once: take part before it lands.
    if (e.pointerType === "mouse") setPointerOn(rowId);
    else flushSync(() => setPointerOn(rowId));
  };
  // A press that leaves the gutter may still become a drag: stay until the next leave without one.
  const leave = (e: ReactPointerEvent) => e.buttons === 0 && setPointerOn(null);
  const gripProps = { hint, shown: active };
  return (
    <div
      className="left-0 flex shrink-0 items-center justify-end gap-1 bg-background pr-2 max-md:sticky max-md:z-[1]"
      style={{ width: GUTTER }}
      onPointerEnter={enter}
      onPointerLeave={leave}
      onFocus={() => setFocusOn(rowId)}
      onBlur={() => setFocusOn(null)}
    >
      {live ? <SortableGrip rowId={rowId} {...gripProps} /> : <PlainGrip {...gripProps} />}
      <input
        type="checkbox"
        aria-label="Select row"
        checked={selected}
        // Drawn while the row is hovered or holds the active cell, while any row is selected, and always
        // on touch screens: a check box on every line is the costliest thing a scroll frame draws here.
        className={cn(!(selected || anySelected || active) && "invisible group-hover/row:visible [@media(hover:none)]:visible")}
        onChange={(e) => handlers.select(rowId, e.target.checked)}
      />
    </div>
  );
});

// Drawn on hover, on touch screens, and on the row that holds the active cell, so the keyboard reaches it.
const gripClass = (shown: boolean) =>
  cn("cursor-grab rounded text-muted-foreground", !shown && "invisible group-hover/row:visible focus-visible:visible [@media(hover:none)]:visible");

/** The handle of a row that cannot be dragged right now; out of the tab order, as it would be replaced on focus. */
function PlainGrip({ hint, shown }: { hint: string | null; shown: boolean }) {
  return (
    <button type="button" tabIndex={-1} aria-label="Drag to reorder" title={hint ?? "Drag to reorder"} className={gripClass(shown)} aria-disabled={hint !== null} onClick={() => hint && toast(hint)}>
      <GripVertical className="size-4" />
    </button>
  );
}

/**
 * The handle that drags its row. The sortable hook lives here, not in the row,
 * so the drag machinery's updates redraw a small button rather than the row's
 * cells; the row element is the node that moves. It is found from the handle:
 * the row's own ref is attached only after this child's layout effects ran.
 */
function SortableGrip({ rowId, hint, shown }: { rowId: string; hint: string | null; shown: boolean }) {
  const handle = useRef<HTMLButtonElement>(null);
  const row = () => handle.current?.closest<HTMLElement>("[role=row]") ?? null;
  // Rows keep their height while a row is dragged; re-measuring every later row of a long table on a resize is not needed.
  const sortable = useSortable({ id: rowId, disabled: hint !== null, resizeObserverConfig: GRIP_RESIZE });
  const { setNodeRef, transform } = sortable;
  useLayoutEffect(() => {
    setNodeRef(row());
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [setNodeRef]);
  const y = transform?.y ?? 0;
  useLayoutEffect(() => {
    const el = row();
    if (!el || !y) return;
    el.style.transform = `translateY(${y}px)`;
    el.style.zIndex = "5";
    // A drop ends the drag and this handle in one commit: the row must not keep the shift.
    return () => {
      el.style.transform = "";
      el.style.zIndex = "";
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [y]);
  return (
    <button
      ref={handle}
      type="button"
      aria-label="Drag to reorder"
      title={hint ?? "Drag to reorder"}
      className={gripClass(shown)}
      {...sortable.attributes}
      {...sortable.listeners}
      aria-disabled={hint !== null}
      onClick={() => hint && toast(hint)}
    >
      <GripVertical className="size-4" />
    </button>
  );
}
