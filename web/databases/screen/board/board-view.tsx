// The board body of a board view: one column per group, cards dragged
// between and within columns by pointer, touch or keyboard.
import { useEffect, useMemo, useRef, useState } from "react";
import { DndContext, KeyboardSensor, PointerSensor, TouchSensor, closestCorners, useDroppable, useSensor, useSensors, type DragEndEvent } from "@dnd-kit/core";
import { SortableContext, sortableKeyboardCoordinates, useSortable, verticalListSortingStrategy } from "@dnd-kit/sortable";
import { Plus } from "lucide-react";
import { getNode } from "@/content/index-doc";
import { readCell } from "../../cells";
import type { DatabaseSnapshot } from "../../snapshot";
import type { Property } from "../../types";
import { viewColumns } from "../../views/columns";
import { NONE_GROUP, type Group } from "../../views/group";
import type { QueryResult } from "../../views/query";
import type { View } from "../../views/record";
import { useDatabase } from "../context";
import { groupCells } from "../group-cells";
import { Tag } from "../tag";
import { CellDisplay } from "../table/cell";
import { boardMove } from "./drop";

export const PAGE_SIZE = 50;

export interface BoardViewProps {
  view: View;
  result: QueryResult;
  snapshot: DatabaseSnapshot;
  onNewRow(cells?: Record<string, unknown>): void;
  focusRowId: string | null;
  onFocused(): void;
}

export function BoardView({ view, result, snapshot, onNewRow, focusRowId, onFocused }: BoardViewProps) {
  const ctx = useDatabase();
  const groupProp = view.groupBy ? snapshot.properties.find((p) => p.id === view.groupBy!.propId) : undefined;
  const groups = result.groups ?? [];
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 5 } }),
    useSensor(TouchSensor, { activationConstraint: { delay: 200, tolerance: 8 } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }),
  );
  const shown = useMemo(() => {
    const byId = new Map(snapshot.properties.map((p) => [p.id, p]));
    return viewColumns(snapshot.properties, view)
      .filter((c) => c.visible)
      .map((c) => byId.get(c.propId)!)
      .filter((p) => p && p.type !== "title" && p.id !== groupProp?.id);
  }, [snapshot.properties, view, groupProp]);
  const [editingTitle, setEditingTitle] = useState<string | null>(null);

  useEffect(() => {
    if (!focusRowId) return;
    const el = document.querySelector(`[data-db-card="${CSS.escape(focusRowId)}"]`);
    if (!el) return;
    el.scrollIntoView?.({ block: "nearest", inline: "nearest" });
    if (!ctx.readOnly) setEditingTitle(focusRowId);
    onFocused();
  }, [focusRowId, onFocused, ctx.readOnly, result]);

  if (!groupProp) {
    return (
      <div className="p-6 text-sm text-muted-foreground">
        Group this board by a select, status, checkbox or person property.{" "}
        {ctx.readOnly ? null : (
          <button type="button" className="text-primary-text underline" onClick={() => ctx.actions.createGroupProperty(view.id)}>
            Add a Status property
          </button>
        )}
      </div>
    );
  }

  const groupOf = (rowId: string, hint?: string): string | undefined =>
    hint ?? groups.find((g) => g.rowIds.includes(rowId))?.key;
  const onDragEnd = (e: DragEndEvent) => {
    if (!e.over || ctx.readOnly) return;
    const rowId = String(e.active.id);
    const fromKey = (e.active.data.current as { groupKey?: string } | undefined)?.groupKey ?? groupOf(rowId);
    const overId = String(e.over.id);
    const overData = e.over.data.current as { groupKey?: string; column?: boolean } | undefined;
    const toKey = overData?.groupKey;
    if (fromKey === undefined || toKey === undefined) return;
    const target = groups.find((g) => g.key === toKey);
    let before: string | undefined;
    let after: string | undefined;
    if (!overData?.column && overId !== rowId) {
      const ids = target?.rowIds ?? [];
      const from = ids.indexOf(rowId);
      const at = ids.indexOf(overId);
      if (from >= 0 && from < at) after = overId;
      else before = overId;
    } else if (overData?.column && target && target.rowIds.length && fromKey !== toKey) {
      after = target.rowIds[target.rowIds.length - 1];
    }
    const row = snapshot.rows.get(rowId);
    const move = boardMove(groupProp, row ? readCell(groupProp, row) : null, { rowId, fromKey, toKey, ...(before ? { before } : {}), ...(after ? { after } : {}) }, view.sorts.length > 0);
    if (move) ctx.actions.moveCard(rowId, view.id, move);
  };

  const hidden = view.groupBy?.hidden ?? [];
  return (
    <DndContext sensors={sensors} collisionDetection={closestCorners} onDragEnd={onDragEnd}>
      <div className="flex min-h-0 flex-1 gap-3 overflow-x-auto p-3" data-db-board={view.id}>
        {groups.map((g) => (
          <BoardColumn key={g.key} group={g} view={view} snapshot={snapshot} shown={shown} onNewRow={onNewRow} editingTitle={editingTitle} onEditTitle={setEditingTitle} />
        ))}
        {hidden.length ? (
          <div className="w-48 shrink-0 text-sm text-muted-foreground" data-db-hidden-groups="">
            <div className="mb-1 font-medium">Hidden groups</div>
            {hidden.map((k) => (
              <button
                key={k}
                type="button"
                className="block w-full truncate rounded px-2 py-1 text-left hover:bg-hover"
                onClick={() => view.groupBy && ctx.actions.setGroupBy(view.id, { ...view.groupBy, hidden: hidden.filter((x) => x !== k) })}
              >
                {groupLabel(groupProp, k)}
              </button>
            ))}
          </div>
        ) : null}
      </div>
    </DndContext>
  );
}

function groupLabel(p: Property, key: string): string {
  if (key === NONE_GROUP) return `No ${p.name}`;
  if (p.type === "checkbox") return key === "checked" ? "Checked" : "Unchecked";
  return p.options.find((o) => o.id === key)?.name ?? key;
}

function BoardColumn({
  group: g,
  view,
  snapshot,
  shown,
  onNewRow,
  editingTitle,
  onEditTitle,
}: {
  group: Group;
  view: View;
  snapshot: DatabaseSnapshot;
  shown: readonly Property[];
  onNewRow(cells?: Record<string, unknown>): void;
  editingTitle: string | null;
  onEditTitle(id: string | null): void;
}) {
  const ctx = useDatabase();
  const [limit, setLimit] = useState(PAGE_SIZE);
  const drop = useDroppable({ id: `col:${g.key}`, data: { groupKey: g.key, column: true } });
  const ids = g.rowIds.slice(0, limit);
  return (
    <div ref={drop.setNodeRef} className="flex w-64 shrink-0 flex-col rounded-lg bg-muted/50 p-2" data-db-column-key={g.key} aria-label={g.label}>
      <div className="mb-2 flex items-center gap-2 text-sm">
        {g.color && g.key !== NONE_GROUP ? <Tag name={g.label} color={g.color} /> : <span className="font-medium">{g.label}</span>}
        <span className="text-muted-foreground">{g.rowIds.length}</span>
      </div>
      <SortableContext items={ids} strategy={verticalListSortingStrategy}>
        <div className="flex min-h-8 flex-col gap-2">
          {ids.map((id) => {
            const row = snapshot.rows.get(id);
            return row ? <Card key={id} rowId={id} groupKey={g.key} shown={shown} row={row} editing={editingTitle === id} onEditTitle={onEditTitle} /> : null;
          })}
        </div>
      </SortableContext>
      {g.rowIds.length > limit ? (
        <button type="button" className="mt-2 rounded px-2 py-1 text-sm text-muted-foreground hover:bg-hover" onClick={() => setLimit((n) => n + PAGE_SIZE)}>
          Load more ({g.rowIds.length - limit} more)
        </button>
      ) : null}
      {ctx.readOnly ? null : (
        <button type="button" className="mt-2 flex items-center gap-1 rounded px-2 py-1 text-sm text-muted-foreground hover:bg-hover" onClick={() => onNewRow(groupCells(snapshot.properties, view, g))}>
          <Plus className="size-4" /> New
        </button>
      )}
    </div>
  );
}

function Card({ rowId, groupKey, shown, row, editing, onEditTitle }: { rowId: string; groupKey: string; shown: readonly Property[]; row: import("../../types").SnapshotRow; editing: boolean; onEditTitle(id: string | null): void }) {
  const ctx = useDatabase();
  const sortable = useSortable({ id: rowId, data: { groupKey }, disabled: ctx.readOnly });
  const title = getNode(ctx.index, rowId)?.title ?? "";
  const [text, setText] = useState(title);
  const inputRef = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (editing) {
      setText(title);
      inputRef.current?.focus();
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [editing]);
  const style = sortable.transform ? { transform: `translate(${sortable.transform.x}px, ${sortable.transform.y}px)`, zIndex: 10 } : undefined;
  const titleProp = ctx.facade.snapshot().properties.find((p) => p.type === "title");
  return (
    <div
      ref={sortable.setNodeRef}
      style={style}
      data-db-card={rowId}
      className="cursor-pointer rounded-md border border-border bg-background p-2 text-sm shadow-sm hover:bg-hover"
      {...sortable.attributes}
      {...sortable.listeners}
      onClick={(e) => {
        if ((e.target as HTMLElement).closest("input,a,button")) return;
        ctx.openRow(rowId);
      }}
      onKeyDown={(e) => {
        sortable.listeners?.onKeyDown?.(e);
        if (e.defaultPrevented) return;
        if (e.key === "Enter" && e.target === e.currentTarget) ctx.openRow(rowId);
      }}
    >
      {editing && titleProp ? (
        <input
          ref={inputRef}
          aria-label="Title"
          className="w-full bg-transparent font-medium outline-none"
          value={text}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => {
            e.stopPropagation();
            if (e.key === "Enter" || e.key === "Escape") (e.target as HTMLInputElement).blur();
          }}
          onBlur={() => {
            if (text !== title) ctx.actions.setCell(rowId, titleProp.id, text);
            onEditTitle(null);
          }}
        />
      ) : (
        <div className="font-medium">{title || "Untitled"}</div>
      )}
      {shown.map((p) => {
        const v = readCell(p, row);
        if (v === null || (Array.isArray(v) && v.length === 0)) return null;
        return (
          <div key={p.id} className="mt-1 truncate text-muted-foreground" onClick={(e) => p.type === "checkbox" && e.stopPropagation()}>
            <CellDisplay property={p} row={row} title="" wrap={false} />
          </div>
        );
      })}
    </div>
  );
}
