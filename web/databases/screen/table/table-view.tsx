// The table body of a table view: only the lines in sight are drawn, with
// an active cell, in-place editors, copy and paste, selection, groups,
// column menus, resizing and row and column drags.
import { useCallback, useEffect, useMemo, useRef, useState, type CSSProperties, type KeyboardEvent, type PointerEvent as ReactPointerEvent } from "react";
import type { Virtualizer } from "@tanstack/react-virtual";
import { DndContext, KeyboardSensor, PointerSensor, closestCenter, useSensor, useSensors, type DragEndEvent } from "@dnd-kit/core";
import { SortableContext, horizontalListSortingStrategy, sortableKeyboardCoordinates, useSortable } from "@dnd-kit/sortable";
import { GripVertical } from "lucide-react";
import { toast } from "@/app/kit/toaster";
import { cn } from "@/app/kit/cn";
import { getNode } from "@/content/index-doc";
import { formatCell, readCell } from "../../cells";
import type { DatabaseSnapshot } from "../../snapshot";
import { isReadOnlyType, type Property, type PropertyType, TYPE_LABELS } from "../../types";
import { viewColumns } from "../../views/columns";
import type { QueryResult } from "../../views/query";
import type { View } from "../../views/record";
import type { Group } from "../../views/group";
import { useDatabase } from "../context";
import { PropertyTypeIcon } from "../type-icon";
import { groupCells } from "../group-cells";
import { AddPropertyButton, ColumnMenu } from "./column-menu";
import { gridKey, type CellRef } from "./grid-keys";
import { pasteOutcome } from "./paste";
import { ADD_COLUMN, FIRST_COLUMN_LEFT, GUTTER, TableBody, type Line, type LineHandlers } from "./table-body";

export { ADD_COLUMN, GROUP_HEIGHT, GUTTER, ROW_HEIGHT } from "./table-body";
export const MIN_WIDTH = 80;
const POINTER_OPTIONS = { activationConstraint: { distance: 5 } };
const KEYBOARD_OPTIONS = { coordinateGetter: sortableKeyboardCoordinates };

export const columnWidth = (type: PropertyType, stored: number | undefined): number =>
  Math.max(MIN_WIDTH, stored ?? (type === "title" ? 280 : 180));


export interface TableViewProps {
  view: View;
  result: QueryResult;
  snapshot: DatabaseSnapshot;
  onNewRow(cells?: Record<string, unknown>): void;
  focusRowId: string | null;
  onFocused(): void;
  inline?: boolean;
  onFilterBy(propId: string): void;
}

function reorderHint(view: View, readOnly: boolean): string | null {
  if (readOnly) return "Read-only";
  if (view.sorts.length) return "Remove sorts to reorder";
  if (view.groupBy) return "Remove grouping to reorder";
  return null;
}

export function TableView({ view, result, snapshot, onNewRow, focusRowId, onFocused, inline, onFilterBy }: TableViewProps) {
  const ctx = useDatabase();
  const { actions, readOnly } = ctx;
  const scrollRef = useRef<HTMLDivElement>(null);
  const rootRef = useRef<HTMLDivElement>(null);
  const [active, setActive] = useState<CellRef | null>(null);
  const [editing, setEditing] = useState<{ initial?: string } | null>(null);
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(new Set());
  const [menuFor, setMenuFor] = useState<{ propId: string; focusName: boolean } | null>(null);
  const [liveWidth, setLiveWidth] = useState<{ propId: string; width: number } | null>(null);

  const props = snapshot.properties;
  const byId = useMemo(() => new Map(props.map((p) => [p.id, p])), [props]);
  const columns = useMemo(() => {
    const cols = viewColumns(props, view).filter((c) => c.visible);
    const title = cols.filter((c) => byId.get(c.propId)?.type === "title");
    return [...title, ...cols.filter((c) => byId.get(c.propId)?.type !== "title")]
      .map((c) => ({ ...c, property: byId.get(c.propId)! }))
      .filter((c) => c.property);
  }, [props, view, byId]);
  const widthOf = (c: (typeof columns)[number]) =>
    liveWidth?.propId === c.propId ? liveWidth.width : columnWidth(c.property.type, c.width);
  const tableWidth = GUTTER + columns.reduce((s, c) => s + widthOf(c), 0) + ADD_COLUMN;
  const widthStyle = useMemo(() => {
    const s: Record<string, string> = {};
    for (const c of columns) s[`--w-${c.propId}`] = `${widthOf(c)}px`;
    return s as CSSProperties;
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [columns, liveWidth]);

  const lines = useMemo<Line[]>(() => {
    const out: Line[] = [];
    if (result.groups) {
      for (const g of result.groups) {
        out.push({ kind: "group", group: g });
        if (!collapsed.has(g.key)) for (const id of g.rowIds) out.push({ kind: "row", rowId: id, groupKey: g.key });
      }
    } else for (const id of result.rows) out.push({ kind: "row", rowId: id });
    out.push({ kind: "footer" });
    return out;
  }, [result, collapsed]);
  const navRows = useMemo(() => {
    const seen = new Set<string>();
    const ids: string[] = [];
    for (const l of lines) if (l.kind === "row" && !seen.has(l.rowId)) (seen.add(l.rowId), ids.push(l.rowId));
    return ids;
  }, [lines]);

  // Rows that leave the result leave the selection; a vanished active cell goes.
  useEffect(() => {
    const live = new Set(navRows);
    setSelected((s) => ([...s].every((id) => live.has(id)) ? s : new Set([...s].filter((id) => live.has(id)))));
    setActive((a) => (a && (!live.has(a.rowId) || !byId.has(a.propId)) ? null : a));
  }, [navRows, byId]);

  const virtualizerRef = useRef<Virtualizer<HTMLDivElement, Element> | null>(null);
  const reveal = useCallback(
    (cell: CellRef) => {
      const i = lines.findIndex((l) => l.kind === "row" && l.rowId === cell.rowId);
      if (i >= 0) virtualizerRef.current?.scrollToIndex(i, { align: "auto" });
      requestAnimationFrame(() => {
        const el = rootRef.current?.querySelector(`[data-row-id="${CSS.escape(cell.rowId)}"] [data-prop-id="${CSS.escape(cell.propId)}"]`);
        (el as HTMLElement | null)?.scrollIntoView?.({ block: "nearest", inline: "nearest" });
      });
    },
    [lines],
  );

  const activate = useCallback(
    (cell: CellRef | null) => {
      setActive(cell);
      setEditing(null);
      if (cell) reveal(cell);
    },
    [reveal],
  );

  // A new row from the container: cursor on its title, editor open when writable.
  useEffect(() => {
    if (!focusRowId || !navRows.includes(focusRowId)) return;
    const title = columns[0]?.propId;
    if (!title) return;
    activate({ rowId: focusRowId, propId: title });
    if (!readOnly) setEditing({});
    onFocused();
  }, [focusRowId, navRows, columns, activate, readOnly, onFocused]);

  const titleOf = useCallback((rowId: string) => getNode(ctx.index, rowId)?.title ?? "", [ctx.index]);
  const focusGrid = () => rootRef.current?.focus({ preventScroll: true });

  const commit = (move: "down" | "next" | "prev" | null) => {
    setEditing(null);
    focusGrid();
    if (!active || !move) return;
    const cmd = gridKey({ key: move === "down" ? "ArrowDown" : "Tab", shiftKey: move === "prev" }, {
      rows: navRows,
      columns: columns.map((c) => ({ propId: c.propId, type: c.property.type })),
      active,
      writable: !readOnly,
    });
    if (cmd.kind === "move") activate(cmd.to);
  };

  const onKeyDown = (e: KeyboardEvent) => {
    if (editing || e.target !== rootRef.current) return;
    const cmd = gridKey(e, { rows: navRows, columns: columns.map((c) => ({ propId: c.propId, type: c.property.type })), active, writable: !readOnly });
    const p = active ? byId.get(active.propId) : undefined;
    switch (cmd.kind) {
      case "none":
        if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "c" && active) {
          // Runs the copy event below even when nothing is selected.
          document.execCommand?.("copy");
        }
        return;
      case "undo":
        actions.undo();
        break;
      case "redo":
        actions.redo();
        break;
      case "clear-selection":
        setSelected(new Set());
        break;
      case "move":
        activate(cmd.to);
        break;
      case "toggle":
        if (active && p) actions.setCell(active.rowId, p.id, !(readCell(p, snapshot.rows.get(active.rowId)!) === true));
        break;
      case "edit":
        setEditing(cmd.initial !== undefined ? { initial: cmd.initial } : {});
        break;
      case "open-row":
        if (active) ctx.openRow(active.rowId);
        break;
      case "clear-cell":
        if (active) actions.setCell(active.rowId, active.propId, null);
        break;
    }
    e.preventDefault();
  };

  const onCopy = (e: React.ClipboardEvent) => {
    if (!active || editing) return;
    const p = byId.get(active.propId);
    const row = snapshot.rows.get(active.rowId);
    if (!p || !row) return;
    const value = p.type === "title" ? titleOf(row.id) : readCell(p, row);
    e.clipboardData.setData("text/plain", formatCell(p, value, { locale: ctx.locale, timeZone: ctx.timeZone, userName: ctx.userName }));
    e.preventDefault();
  };
  const onPaste = (e: React.ClipboardEvent) => {
    if (!active || editing || readOnly) return;
    const p = byId.get(active.propId);
    if (!p || isReadOnlyType(p.type)) return;
    e.preventDefault();
    const out = pasteOutcome(p, e.clipboardData.getData("text/plain"), ctx.locale, ctx.people);
    if (!out.ok) {
      toast.error(out.notice);
      return;
    }
    if (actions.setCell(active.rowId, p.id, out.value) && out.notice) toast(out.notice);
  };

  const onCellClick = (cell: CellRef, e: React.MouseEvent) => {
    const target = e.target as HTMLElement;
    if (target.closest("a,input[type=checkbox],[data-db-open],[data-db-link]")) return;
    const p = byId.get(cell.propId);
    const same = active && active.rowId === cell.rowId && active.propId === cell.propId;
    if (same && !editing && p && p.type !== "checkbox" && !isReadOnlyType(p.type) && !readOnly) setEditing({});
    else if (!same) {
      setActive(cell);
      setEditing(null);
      focusGrid();
    }
  };
  const onCellDoubleClick = (cell: CellRef) => {
    const p = byId.get(cell.propId);
    if (!p || p.type === "checkbox" || isReadOnlyType(p.type) || readOnly) return;
    setActive(cell);
    setEditing({});
  };

  // Column resizing: live while dragging, written when the drag ends.
  const startResize = (propId: string, type: PropertyType, stored: number | undefined, e: ReactPointerEvent) => {
    e.preventDefault();
    e.stopPropagation();
    const x0 = e.clientX;
    const w0 = columnWidth(type, stored);
    let w = w0;
    const move = (ev: PointerEvent) => {
      w = Math.max(MIN_WIDTH, Math.round(w0 + ev.clientX - x0));
      setLiveWidth({ propId, width: w });
    };
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      setLiveWidth(null);
      if (w !== w0) actions.setColumn(view.id, propId, { width: w });
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };
  const resizeKey = (propId: string, type: PropertyType, stored: number | undefined, e: KeyboardEvent) => {
    if (e.key !== "ArrowLeft" && e.key !== "ArrowRight") return;
    e.preventDefault();
    e.stopPropagation();
    const step = (e.shiftKey ? 40 : 10) * (e.key === "ArrowLeft" ? -1 : 1);
    actions.setColumn(view.id, propId, { width: Math.max(MIN_WIDTH, columnWidth(type, stored) + step) });
  };

  const sensors = useSensors(useSensor(PointerSensor, POINTER_OPTIONS), useSensor(KeyboardSensor, KEYBOARD_OPTIONS));
  const rowHint = reorderHint(view, readOnly);
  const [rowDragging, setRowDragging] = useState(false);
  const onRowDragEnd = (e: DragEndEvent) => {
    setRowDragging(false);
    const from = String(e.active.id);
    const to = e.over ? String(e.over.id) : null;
    if (!to || to === from) return;
    const a = navRows.indexOf(from);
    const b = navRows.indexOf(to);
    actions.moveRow(from, a < b ? { after: to } : { before: to });
  };
  const onColumnDragEnd = (e: DragEndEvent) => {
    const from = String(e.active.id).slice(4);
    const to = e.over ? String(e.over.id).slice(4) : null;
    if (!to || to === from) return;
    const ids = columns.map((c) => c.propId);
    actions.reorderColumn(view.id, from, ids.indexOf(from) < ids.indexOf(to) ? { after: to } : { before: to });
  };

  const allSelected = useMemo(() => navRows.length > 0 && navRows.every((id) => selected.has(id)), [navRows, selected]);
  const someSelected = useMemo(() => !allSelected && navRows.some((id) => selected.has(id)), [allSelected, navRows, selected]);
  const columnIds = useMemo(() => columns.map((c) => `col:${c.propId}`), [columns]);

  // The lines' callbacks, one object for the table's life, reading the latest state.
  const latest = { onCellClick, onCellDoubleClick, commit, onNewRow, props, view, ctx };
  const latestRef = useRef(latest);
  latestRef.current = latest;
  const handlers = useMemo<LineHandlers>(
    () => ({
      cellClick: (cell, e) => latestRef.current.onCellClick(cell, e),
      cellDoubleClick: (cell) => latestRef.current.onCellDoubleClick(cell),
      select: (rowId, on) =>
        setSelected((s) => {
          const n = new Set(s);
          if (on) n.add(rowId);
          else n.delete(rowId);
          return n;
        }),
      openRow: (rowId) => latestRef.current.ctx.openRow(rowId),
      commit: (move) => latestRef.current.commit(move),
      cancel: () => {
        setEditing(null);
        rootRef.current?.focus({ preventScroll: true });
      },
      toggleGroup: (key) =>
        setCollapsed((s) => {
          const n = new Set(s);
          if (n.has(key)) n.delete(key);
          else n.add(key);
          return n;
        }),
      newRowInGroup: (g: Group) => {
        const { onNewRow, props, view, ctx } = latestRef.current;
        onNewRow(groupCells(props, view, g, ctx.userId));
      },
      newRow: () => latestRef.current.onNewRow(),
    }),
    [],
  );

  const addProperty = (type: PropertyType) => {
    const last = columns[columns.length - 1]?.propId;
    const id = actions.insertProperty({ type, name: TYPE_LABELS[type], viewId: view.id, ...(last ? { afterPropId: last } : {}) });
    if (id) setMenuFor({ propId: id, focusName: true });
  };

  return (
    <div className="relative flex min-h-0 flex-1 flex-col" data-db-table={view.id}>
      {selected.size > 0 && !readOnly ? (
        <div className="flex items-center gap-2 border-b border-border bg-muted px-3 py-1 text-sm" role="toolbar" aria-label="Selected rows">
          <span>{selected.size} selected</span>
          <button type="button" className="rounded px-2 py-0.5 hover:bg-hover" onClick={() => (actions.duplicateRows([...selected]), setSelected(new Set()))}>
            Duplicate
          </button>
          <button type="button" className="rounded px-2 py-0.5 text-destructive hover:bg-hover" onClick={() => (actions.trashRows([...selected]), setSelected(new Set()))}>
            Delete
          </button>
          <button type="button" className="rounded px-2 py-0.5 hover:bg-hover" onClick={() => setSelected(new Set())}>
            Clear
          </button>
        </div>
      ) : null}
      <div ref={scrollRef} className={cn("min-h-0 flex-1 overflow-auto", inline && "max-h-[720px] min-h-[120px]")} data-db-scroll="">
        <div
          ref={rootRef}
          role="grid"
          aria-label={view.name || "Table"}
          aria-rowcount={navRows.length + 1}
          tabIndex={0}
          className="relative outline-none"
          style={{ ...widthStyle, width: tableWidth, minWidth: "100%" }}
          onKeyDown={onKeyDown}
          onCopy={onCopy}
          onPaste={onPaste}
        >
          <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={onColumnDragEnd}>
            <SortableContext items={columnIds} strategy={horizontalListSortingStrategy}>
              <div role="row" className="sticky top-0 z-20 flex h-[33px] border-b border-border bg-background text-sm text-muted-foreground">
                <div className="left-0 z-10 flex shrink-0 items-center justify-end bg-background pr-2 max-md:sticky" style={{ width: GUTTER }}>
                  <input
                    type="checkbox"
                    aria-label="Select all rows"
                    checked={allSelected}
                    ref={(el) => {
                      if (el) el.indeterminate = someSelected;
                    }}
                    onChange={() => setSelected(allSelected ? new Set() : new Set(navRows))}
                  />
                </div>
                {columns.map((c, i) => (
                  <HeaderCell
                    key={c.propId}
                    property={c.property}
                    view={view}
                    properties={props}
                    sticky={i === 0}
                    dir={view.sorts.find((s) => s.propId === c.propId)?.dir}
                    menuOpen={menuFor?.propId === c.propId}
                    focusName={menuFor?.propId === c.propId && menuFor.focusName}
                    onMenu={(o) => setMenuFor(o ? { propId: c.propId, focusName: false } : null)}
                    onFilter={onFilterBy}
                    onInserted={(id) => setMenuFor({ propId: id, focusName: true })}
                    onResizeStart={(e) => startResize(c.propId, c.property.type, c.width, e)}
                    onResizeKey={(e) => resizeKey(c.propId, c.property.type, c.width, e)}
                    readOnly={readOnly}
                  />
                ))}
                <div className="shrink-0" style={{ width: ADD_COLUMN }}>
                  <AddPropertyButton properties={props} onAdded={addProperty} disabled={readOnly} {...(readOnly ? { title: ctx.readOnlyHint } : {})} />
                </div>
              </div>
            </SortableContext>
          </DndContext>
          <DndContext
            sensors={sensors}
            collisionDetection={closestCenter}
            onDragStart={() => setRowDragging(true)}
            onDragEnd={onRowDragEnd}
            onDragCancel={() => setRowDragging(false)}
          >
            <TableBody
              lines={lines}
              rows={snapshot.rows}
              titleOf={titleOf}
              columns={columns}
              width={tableWidth}
              wrap={!!view.wrap}
              active={active}
              editing={editing}
              selected={selected}
              collapsed={collapsed}
              rowHint={rowHint}
              rowDragging={rowDragging}
              readOnly={readOnly}
              readOnlyHint={ctx.readOnlyHint}
              scrollRef={scrollRef}
              virtualizerRef={virtualizerRef}
              handlers={handlers}
            />
          </DndContext>
        </div>
      </div>
    </div>
  );
}

function HeaderCell({
  property: p,
  view,
  properties,
  sticky,
  dir,
  menuOpen,
  focusName,
  onMenu,
  onFilter,
  onInserted,
  onResizeStart,
  onResizeKey,
  readOnly,
}: {
  property: Property;
  view: View;
  properties: readonly Property[];
  sticky: boolean;
  dir: "asc" | "desc" | undefined;
  menuOpen: boolean;
  focusName: boolean;
  onMenu(open: boolean): void;
  onFilter(propId: string): void;
  onInserted(propId: string): void;
  onResizeStart(e: ReactPointerEvent): void;
  onResizeKey(e: KeyboardEvent): void;
  readOnly: boolean;
}) {
  const sortable = useSortable({ id: `col:${p.id}`, disabled: p.type === "title" || readOnly });
  const moved: CSSProperties = sortable.transform ? { transform: `translateX(${sortable.transform.x}px)`, zIndex: 5 } : {};
  return (
    <div
      ref={sortable.setNodeRef}
      role="columnheader"
      data-prop-id={p.id}
      className={cn("group/head relative flex shrink-0 items-center border-r border-border bg-background", sticky && "z-10 max-md:sticky max-md:max-w-[45vw]", sticky && FIRST_COLUMN_LEFT)}
      style={{ width: `var(--w-${p.id})`, ...moved }}
    >
      {p.type !== "title" && !readOnly ? (
        <button type="button" aria-label={`Reorder ${p.name}`} className="invisible absolute left-0 cursor-grab text-muted-foreground group-hover/head:visible" {...sortable.attributes} {...sortable.listeners}>
          <GripVertical className="size-3" />
        </button>
      ) : null}
      <ColumnMenu property={p} properties={properties} view={view} open={menuOpen} onOpenChange={onMenu} focusName={focusName} onFilter={onFilter} onInserted={onInserted}>
        <button type="button" className="flex h-full min-w-0 flex-1 items-center gap-1.5 px-2 text-left hover:bg-hover" data-db-column={p.name}>
          <PropertyTypeIcon type={p.type} />
          <span className="truncate">{p.name}</span>
          {dir ? <span aria-label={dir === "asc" ? "Sorted ascending" : "Sorted descending"}>{dir === "asc" ? "↑" : "↓"}</span> : null}
        </button>
      </ColumnMenu>
      <div
        role="separator"
        aria-orientation="vertical"
        aria-label={`Resize ${p.name}`}
        tabIndex={readOnly ? -1 : 0}
        className="absolute -right-1 top-0 z-10 h-full w-2 cursor-col-resize hover:bg-ring/40 focus-visible:bg-ring/40"
        onPointerDown={readOnly ? undefined : onResizeStart}
        onKeyDown={readOnly ? undefined : onResizeKey}
      />
    </div>
  );
}
