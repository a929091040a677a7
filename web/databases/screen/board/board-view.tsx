// The board body of a board view: one column per group, cards dragged
// between and within columns by pointer, touch or keyboard, columns dragged
// to reorder them, with a preview while dragging and a short drop animation.
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import {
  DndContext,
  DragOverlay,
  KeyboardSensor,
  PointerSensor,
  TouchSensor,
  useSensor,
  useSensors,
  type DragEndEvent,
  type DragOverEvent,
  type DragStartEvent,
  type DropAnimation,
} from "@dnd-kit/core";
import { horizontalListSortingStrategy, SortableContext, sortableKeyboardCoordinates } from "@dnd-kit/sortable";
import { EyeOff } from "lucide-react";
import { Popover, PopoverContent, PopoverTrigger } from "@/app/kit/popover";
import { readCell } from "../../cells";
import type { DatabaseSnapshot } from "../../snapshot";
import type { Property } from "../../types";
import { viewColumns } from "../../views/columns";
import type { Group } from "../../views/group";
import { isGroupable } from "../../views/ops";
import type { QueryResult } from "../../views/query";
import type { View } from "../../views/record";
import { useDatabase } from "../context";
import { BoardColumn, CardBody, PAGE_SIZE } from "./board-column";
import { boardCollision, dropAnchor, dropIndex, reorderedKeys, type DragData } from "./collision";
import { boardMove } from "./drop";

export { PAGE_SIZE } from "./board-column";

export interface BoardViewProps {
  view: View;
  result: QueryResult;
  snapshot: DatabaseSnapshot;
  onNewRow(cells?: Record<string, unknown>): void;
  focusRowId: string | null;
  onFocused(): void;
}

const POINTER = { activationConstraint: { distance: 5 } };
const TOUCH = { activationConstraint: { delay: 250, tolerance: 5 } };
const KEYBOARD = { coordinateGetter: sortableKeyboardCoordinates };
const DROP_ANIMATION: DropAnimation = { duration: 160, easing: "cubic-bezier(0.2, 0, 0, 1)" };

const reducedMotion = () => typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;
const isTextField = (el: EventTarget | null) => el instanceof HTMLElement && !!el.closest("input,textarea,select,[contenteditable=true]");

/** A card shown in another column while it is dragged there. */
interface Preview {
  rowId: string;
  fromKey: string;
  toKey: string;
  index: number;
}

export function BoardView({ view, result, snapshot, onNewRow, focusRowId, onFocused }: BoardViewProps) {
  const ctx = useDatabase();
  const { actions, readOnly } = ctx;
  const groupProp = view.groupBy ? snapshot.properties.find((p) => p.id === view.groupBy!.propId) : undefined;
  const groups = useMemo(() => result.groups ?? [], [result.groups]);
  const sensors = useSensors(useSensor(PointerSensor, POINTER), useSensor(TouchSensor, TOUCH), useSensor(KeyboardSensor, KEYBOARD));
  const shown = useMemo(() => {
    const byId = new Map(snapshot.properties.map((p) => [p.id, p]));
    return viewColumns(snapshot.properties, view)
      .filter((c) => c.visible)
      .map((c) => byId.get(c.propId)!)
      .filter((p) => p && p.type !== "title" && p.id !== groupProp?.id);
  }, [snapshot.properties, view, groupProp]);
  const [editingTitle, setEditingTitle] = useState<string | null>(null);
  const [limits, setLimits] = useState<Record<string, number>>({});
  const [dragging, setDragging] = useState<{ kind: "card" | "column"; id: string; groupKey: string } | null>(null);
  const [preview, setPreview] = useState<Preview | null>(null);
  const scrollRef = useRef<HTMLDivElement>(null);

  // The lists as drawn: a card dragged over another column shows there.
  const lists = useMemo(() => {
    const out = new Map<string, string[]>();
    for (const g of groups) out.set(g.key, g.rowIds);
    if (preview) {
      const from = out.get(preview.fromKey);
      const to = out.get(preview.toKey);
      if (from && to) {
        out.set(preview.fromKey, from.filter((id) => id !== preview.rowId));
        const t = to.filter((id) => id !== preview.rowId);
        t.splice(Math.min(preview.index, t.length), 0, preview.rowId);
        out.set(preview.toKey, t);
      }
    }
    return out;
  }, [groups, preview]);

  // A row to focus: its column draws enough cards, scrolls to it, opens its title.
  useEffect(() => {
    if (!focusRowId) return;
    const g = groups.find((x) => x.rowIds.includes(focusRowId));
    if (g) {
      const need = Math.ceil((g.rowIds.indexOf(focusRowId) + 1) / PAGE_SIZE) * PAGE_SIZE;
      if ((limits[g.key] ?? PAGE_SIZE) < need) {
        setLimits((l) => ({ ...l, [g.key]: need }));
        return;
      }
    }
    const el = scrollRef.current?.querySelector(`[data-db-card="${CSS.escape(focusRowId)}"]`);
    if (!el) return;
    el.scrollIntoView?.({ block: "nearest", inline: "nearest" });
    if (!readOnly) setEditingTitle(focusRowId);
    onFocused();
  }, [focusRowId, onFocused, readOnly, groups, limits]);

  const hiddenKeys = view.groupBy?.hidden ?? [];
  const hiddenGroups = result.hiddenGroups ?? [];

  const groupOfCard = useCallback((rowId: string): string | undefined => [...lists].find(([, ids]) => ids.includes(rowId))?.[0], [lists]);

  const usable = groupProp && isGroupable(groupProp.type);
  if (!usable || (groups.length === 0 && hiddenKeys.length === 0)) return <GroupPrompt view={view} properties={snapshot.properties} lost={!!view.groupBy && !usable} />;

  const dataOf = (d: unknown) => d as DragData | undefined;
  const onDragStart = (e: DragStartEvent) => {
    const data = dataOf(e.active.data.current);
    if (data) setDragging({ kind: data.kind, id: String(e.active.id), groupKey: data.groupKey });
  };
  const isBelow = (e: DragOverEvent | DragEndEvent) => {
    const a = e.active.rect.current.translated;
    const o = e.over?.rect;
    return !!a && !!o && a.top + a.height / 2 > o.top + o.height / 2;
  };
  const onDragOver = (e: DragOverEvent) => {
    const over = dataOf(e.over?.data.current);
    // The card's own column as it was when the drag started: the drawn card moves with the preview.
    if (dragging?.kind !== "card" || !over) return;
    const rowId = dragging.id;
    const fromKey = dragging.groupKey;
    const toKey = over.groupKey;
    if (toKey === fromKey) {
      if (preview) setPreview(null);
      return;
    }
    const list = (groups.find((g) => g.key === toKey)?.rowIds ?? []).filter((id) => id !== rowId);
    const index = dropIndex(list, over.kind === "card" ? String(e.over!.id) : null, isBelow(e));
    if (!preview || preview.toKey !== toKey || preview.index !== index) setPreview({ rowId, fromKey, toKey, index });
  };
  const endDrag = () => {
    setDragging(null);
    setPreview(null);
  };
  const onDragEnd = (e: DragEndEvent) => {
    const data = dragging;
    const over = dataOf(e.over?.data.current);
    const shownPreview = preview;
    endDrag();
    if (!data || !over || readOnly || !view.groupBy) return;
    if (data.kind === "column") {
      if (over.kind !== "column" || over.groupKey === data.groupKey) return;
      const order = reorderedKeys(groups.map((g) => g.key), hiddenKeys, data.groupKey, over.groupKey);
      actions.setGroupBy(view.id, { ...view.groupBy, order });
      return;
    }
    const rowId = data.id;
    const fromKey = data.groupKey;
    let toKey = over.groupKey;
    let index: number;
    const original = (key: string) => (groups.find((g) => g.key === key)?.rowIds ?? []).filter((id) => id !== rowId);
    if (toKey === fromKey) {
      // Within its own column: the card takes the place of the card it is over.
      const ids = groups.find((g) => g.key === fromKey)?.rowIds ?? [];
      const overId = over.kind === "card" ? String(e.over!.id) : null;
      if (overId === null || overId === rowId) return;
      index = ids.indexOf(overId);
      if (index < 0 || index === ids.indexOf(rowId)) return;
    } else {
      if (shownPreview && shownPreview.toKey === toKey) index = shownPreview.index;
      else index = dropIndex(original(toKey), over.kind === "card" ? String(e.over!.id) : null, isBelow(e));
      toKey = over.groupKey;
    }
    const anchor = dropAnchor(original(toKey), index);
    const row = snapshot.rows.get(rowId);
    const move = boardMove(groupProp, row ? readCell(groupProp, row) : null, { rowId, fromKey, toKey, ...anchor }, view.sorts.length > 0);
    if (move) actions.moveCard(rowId, view.id, move);
  };

  const onKeyDown = (e: KeyboardEvent) => {
    if (!(e.ctrlKey || e.metaKey) || e.altKey || e.key.toLowerCase() !== "z" || isTextField(e.target)) return;
    e.preventDefault();
    if (e.shiftKey) actions.redo();
    else actions.undo();
  };

  const draggedRow = dragging?.kind === "card" ? snapshot.rows.get(dragging.id) : undefined;
  const draggedGroup = dragging?.kind === "column" ? groups.find((g) => g.key === dragging.groupKey) : undefined;
  const cardHint = view.sorts.length ? "Remove sorts to reorder within a column" : null;
  return (
    <DndContext sensors={sensors} collisionDetection={boardCollision} onDragStart={onDragStart} onDragOver={onDragOver} onDragEnd={onDragEnd} onDragCancel={endDrag}>
      <div ref={scrollRef} className="flex min-h-0 flex-1 gap-3 overflow-auto p-3" data-db-board={view.id} onKeyDown={onKeyDown}>
        <SortableContext items={groups.map((g) => `col:${g.key}`)} strategy={horizontalListSortingStrategy}>
          {groups.map((g, i) => (
            <BoardColumn
              key={g.key}
              group={g}
              ids={lists.get(g.key) ?? g.rowIds}
              position={i}
              property={groupProp}
              view={view}
              snapshot={snapshot}
              shown={shown}
              onNewRow={onNewRow}
              editingTitle={editingTitle}
              onEditTitle={setEditingTitle}
              limit={limits[g.key] ?? PAGE_SIZE}
              onMore={() => setLimits((l) => ({ ...l, [g.key]: (l[g.key] ?? PAGE_SIZE) + PAGE_SIZE }))}
              scrollRoot={scrollRef}
              highlighted={dragging?.kind === "card" && (preview?.toKey ?? groupOfCard(dragging.id)) === g.key && preview !== null}
            />
          ))}
        </SortableContext>
        {hiddenGroups.length ? <HiddenGroups view={view} groups={hiddenGroups} /> : null}
      </div>
      <DragOverlay dropAnimation={reducedMotion() ? null : DROP_ANIMATION}>
        {draggedRow ? (
          <div className="w-60 rotate-1 cursor-grabbing rounded-md border border-border bg-background p-2 text-sm shadow-lg">
            <CardBody row={draggedRow} shown={shown} />
            {cardHint ? <div className="mt-1 text-xs text-muted-foreground">{cardHint}</div> : null}
          </div>
        ) : draggedGroup ? (
          <div className="w-64 rounded-lg bg-muted p-2 text-sm font-medium shadow-lg">
            {draggedGroup.label} <span className="text-muted-foreground">{draggedGroup.rowIds.length}</span>
          </div>
        ) : null}
      </DragOverlay>
    </DndContext>
  );
}

function HiddenGroups({ view, groups }: { view: View; groups: readonly Group[] }) {
  const { actions, readOnly } = useDatabase();
  const show = (key: string) => view.groupBy && actions.setGroupBy(view.id, { ...view.groupBy, hidden: (view.groupBy.hidden ?? []).filter((k) => k !== key) });
  return (
    <section className="w-48 shrink-0" data-db-hidden-groups="">
      <Popover>
        <PopoverTrigger asChild>
          <button type="button" className="flex items-center gap-1.5 rounded px-2 py-1 text-sm text-muted-foreground hover:bg-hover">
            <EyeOff className="size-4" /> Hidden groups <span>{groups.length}</span>
          </button>
        </PopoverTrigger>
        <PopoverContent align="start" className="w-56 p-1">
          {groups.map((g) => (
            <button
              key={g.key}
              type="button"
              disabled={readOnly && !view.groupBy}
              className="flex w-full items-center justify-between gap-2 rounded px-2 py-1 text-left text-sm hover:bg-hover"
              onClick={() => show(g.key)}
            >
              <span className="truncate">Show {g.label}</span>
              <span className="text-muted-foreground">{g.rowIds.length}</span>
            </button>
          ))}
        </PopoverContent>
      </Popover>
    </section>
  );
}

/** Shown instead of columns when the board has no usable grouping property. */
function GroupPrompt({ view, properties, lost }: { view: View; properties: readonly Property[]; lost: boolean }) {
  const { actions, readOnly, readOnlyHint } = useDatabase();
  const groupable = properties.filter((p) => isGroupable(p.type));
  return (
    <div className="flex flex-col items-start gap-3 p-6 text-sm text-muted-foreground" data-db-board={view.id}>
      <p>{lost ? "The property this board was grouped by is gone. Pick another to see your cards in columns." : "Pick a property to group this board by."}</p>
      {groupable.length ? (
        <select
          aria-label="Group by"
          className="rounded border border-border bg-background px-2 py-1 text-foreground"
          value=""
          onChange={(e) => e.target.value && actions.setGroupBy(view.id, { propId: e.target.value })}
        >
          <option value="" disabled>
            Group by…
          </option>
          {groupable.map((p) => (
            <option key={p.id} value={p.id}>
              {p.name}
            </option>
          ))}
        </select>
      ) : (
        <button
          type="button"
          className="rounded border border-border px-2 py-1 text-foreground hover:bg-hover disabled:opacity-50"
          disabled={readOnly}
          title={readOnly ? readOnlyHint : undefined}
          onClick={() => actions.createGroupProperty(view.id)}
        >
          Create a Status property
        </button>
      )}
    </div>
  );
}
