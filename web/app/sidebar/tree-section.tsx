// The sidebar's tree of folders, pages and databases: flattened rows,
// virtualised when long, dragged with the pointer, driven by the keyboard.
import { memo, useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore, type HTMLAttributes, type ReactElement, type ReactNode, type RefObject, type SyntheticEvent } from "react";
import {
  DndContext,
  DragOverlay,
  PointerSensor,
  TouchSensor,
  useDraggable,
  useSensor,
  useSensors,
  type DragEndEvent,
  type DragMoveEvent,
  type DragStartEvent,
} from "@dnd-kit/core";
import type * as Y from "yjs";
import { getNode, nodeTitle, renameNode } from "@/content/index-doc";
import { setExpanded } from "@/content/user-doc";
import { userDocView } from "@/content/user-doc-view";
import type { Observable } from "@/app/kit/observable";
import { useObservable } from "@/app/kit/observable";
import { getIndexView } from "@/app/shell/index-view";
import { useIndexNode, useStructureVersion } from "@/app/shell/use-index-view";
import type { TreeActions } from "@/app/tree/types";
import { dropTarget, isNoOpDrop, ROW_HEIGHT, type DropTarget } from "./drop-target";
import { ancestorsOfShown, carriesMark, revealAncestors } from "./reveal";
import { ignoresKey, treeKey } from "./tree-keys";
import { NodeContextMenuArea } from "./node-menu";
import { rowIndent, TreeRow } from "./tree-row";
import { useRowWindow, type RowRange } from "./row-window";
import { useSidebarMaxDepth } from "./use-user-state";
import { isLeafKind, type VisibleRow } from "./visible-rows";
import { flatRowsOf, type FlatRows } from "./flat-rows";

/**
 * Above this many rows (about what a tall sidebar shows with the margin) only
 * those in view and a margin are drawn: docking the sidebar, or any redraw of
 * the tree, then costs the rows on screen, not every top-level row.
 */
export const VIRTUAL_THRESHOLD = 40;
export const OVERSCAN = 12;
export const HOVER_OPEN_MS = 600;

export interface TreeSectionProps {
  indexDoc: Y.Doc;
  userDoc: Y.Doc;
  actions: TreeActions;
  /** The page or database shown, or null. */
  shownId: string | null;
  compact: boolean;
  renaming: Observable<string | null>;
  scrollRef: RefObject<HTMLElement | null>;
}

function useExpansionVersion(userDoc: Y.Doc): number {
  const r = userDocView(userDoc).expansionVersion;
  return useSyncExternalStore(r.subscribe, r.get, r.get);
}

/** The rows of the tree, read again only when the structure or an expansion changed. */
export function useVisibleRows(indexDoc: Y.Doc, userDoc: Y.Doc, topLevelOnly: boolean): FlatRows {
  const structure = useStructureVersion(indexDoc);
  const expansion = useExpansionVersion(userDoc);
  return useMemo(
    () => flatRowsOf(indexDoc, userDoc, topLevelOnly),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [indexDoc, userDoc, structure, expansion, topLevelOnly],
  );
}

/** The rows drawn: the window's range and the rows kept (indices, -1 for none), in order. */
export function shownIndices(range: RowRange, keep: readonly number[]): number[] {
  const out: number[] = [];
  for (let i = range.first; i < range.last; i++) out.push(i);
  const extra = keep.filter((i) => i >= 0 && (i < range.first || i >= range.last));
  if (extra.length === 0) return out;
  return [...new Set([...out, ...extra])].sort((a, b) => a - b);
}

interface RowItemProps {
  row: VisibleRow;
  indexDoc: Y.Doc;
  userDoc: Y.Doc;
  actions: TreeActions;
  /** The row's node is the one the address shows (a flag, so a page change draws only the two rows it concerns). */
  current: boolean;
  marked: boolean;
  tabbable: boolean;
  renaming: boolean;
  compact: boolean;
  highlighted: boolean;
  dragging: boolean;
  setRowEl(id: string, el: HTMLDivElement | null): void;
  onFocusRow(id: string): void;
  onStartRename(id: string): void;
  onRenameEnd(id: string, refocus: boolean): void;
}

const sameRow = (a: VisibleRow, b: VisibleRow) =>
  a === b || (a.id === b.id && a.parentId === b.parentId && a.depth === b.depth && a.hasChildren === b.hasChildren && a.expanded === b.expanded);

/** Props alike, with a row equal by its fields (flattening makes new row records). */
function sameRowItem(a: RowItemProps, b: RowItemProps): boolean {
  for (const key of Object.keys(a) as (keyof RowItemProps)[]) {
    if (key === "row" ? !sameRow(a.row, b.row) : a[key] !== b[key]) return false;
  }
  return true;
}

/** A row is drawn again only when what it shows changed (the callbacks are stable). */
const RowItem = memo(function RowItem(props: RowItemProps) {
  const { row } = props;
  const node = useIndexNode(props.indexDoc, row.id);
  if (!node) return null;
  return (
    <TreeRow
      node={node}
      depth={row.depth}
      hasChildren={row.hasChildren}
      expanded={row.expanded}
      current={props.current}
      marked={props.marked}
      tabbable={props.tabbable}
      renaming={props.renaming}
      compact={props.compact}
      highlighted={props.highlighted}
      actions={props.actions}
      userDoc={props.userDoc}
      style={props.dragging ? { opacity: 0.5 } : undefined}
      rowRef={(el) => props.setRowEl(row.id, el)}
      onToggle={() => setExpanded(props.userDoc, row.id, !row.expanded)}
      onFocusRow={() => props.onFocusRow(row.id)}
      onStartRename={() => props.onStartRename(row.id)}
      onRenameEnd={(refocus) => props.onRenameEnd(row.id, refocus)}
    />
  );
}, sameRowItem);

const ROWS_DRAG_ID = "sidebar-tree-rows";

/**
 * One drag source for every row (a row costs no drag hooks of its own): a
 * press on a row makes that row the dragged element, and `onPress` tells
 * which row it was, or refuses it (a row being renamed).
 */
function RowsDragSource({ onPress, children }: { onPress(rowId: string): boolean; children(handlers: HTMLAttributes<HTMLElement>): ReactElement }) {
  const { listeners, setNodeRef } = useDraggable({ id: ROWS_DRAG_ID });
  const press = useRef(onPress);
  press.current = onPress;
  const handlers = useMemo(() => {
    const out: Record<string, (e: SyntheticEvent<HTMLElement>) => void> = {};
    for (const [name, listener] of Object.entries(listeners ?? {}) as [string, (e: SyntheticEvent<HTMLElement>) => void][]) {
      out[name] = (e) => {
        const row = e.target instanceof Element ? e.target.closest<HTMLElement>("[data-row-id]") : null;
        if (!row || !e.currentTarget.contains(row) || !press.current(row.dataset.rowId!)) return;
        setNodeRef(row);
        listener(e);
      };
    }
    return out as HTMLAttributes<HTMLElement>;
  }, [listeners, setNodeRef]);
  return children(handlers);
}

/**
 * Under WebDriver (the benchmark), the tree's documents can be changed from
 * the page: folders expanded in one user-document change, a node renamed;
 * and the number of top-level rows read.
 */
function useBenchSeam(indexDoc: Y.Doc, userDoc: Y.Doc): void {
  useEffect(() => {
    const scope = globalThis as { navigator?: { webdriver?: boolean }; __norvaneTest?: Record<string, unknown> };
    if (!scope.navigator?.webdriver) return;
    scope.__norvaneTest = {
      ...scope.__norvaneTest,
      tree: {
        expand: (ids: readonly string[], flag = true) => userDoc.transact(() => ids.forEach((id) => setExpanded(userDoc, id, flag))),
        rename: (id: string, title: string) => renameNode(indexDoc, id, title),
        /** How many top-level rows the tree has (only those in view are drawn). */
        topLevel: () => flatRowsOf(indexDoc, userDoc, true).length,
      },
    };
  }, [indexDoc, userDoc]);
}

export function TreeSection({ indexDoc, userDoc, actions, shownId, compact, renaming, scrollRef }: TreeSectionProps) {
  const rows = useVisibleRows(indexDoc, userDoc, compact);
  const maxDepth = useSidebarMaxDepth(userDoc);
  const renamingId = useObservable(renaming);
  const treeRef = useRef<HTMLDivElement | null>(null);
  const rowEls = useRef(new Map<string, HTMLDivElement>());
  const [focusedId, setFocusedId] = useState<string | null>(null);
  const [draggedId, setDraggedId] = useState<string | null>(null);
  const [target, setTarget] = useState<DropTarget | null>(null);
  const pointer = useRef<{ startX: number; startY: number; dx: number; dy: number } | null>(null);
  const pendingFocus = useRef<string | null>(null);
  const pressedId = useRef<string | null>(null);

  useBenchSeam(indexDoc, userDoc);

  // Open the sidebar down to what is shown.
  useEffect(() => {
    if (shownId && getNode(indexDoc, shownId)) revealAncestors(indexDoc, userDoc, shownId, maxDepth);
  }, [indexDoc, userDoc, shownId, maxDepth]);

  const above = useMemo(
    () => ancestorsOfShown((id) => getIndexView(indexDoc).node(id)?.parentId, shownId),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [indexDoc, shownId, rows],
  );
  const focusedAt = focusedId === null ? -1 : rows.indexOf(focusedId);
  const shownAt = focusedAt < 0 && shownId !== null ? rows.indexOf(shownId) : -1;
  const tabAt = focusedAt >= 0 ? focusedAt : shownAt >= 0 ? shownAt : rows.length > 0 ? 0 : -1;
  const tabId = tabAt >= 0 ? rows.at(tabAt)!.id : null;

  // Only the rows in view are drawn when the tree is long (one row height:
  // the window is index arithmetic); the focused and the dragged rows stay drawn.
  const virtual = rows.length > VIRTUAL_THRESHOLD;
  const { range, scrollToIndex } = useRowWindow({ count: rows.length, enabled: virtual, scrollRef, listRef: treeRef, rowHeight: ROW_HEIGHT, overscan: OVERSCAN });
  const shown = shownIndices(range, [tabAt, draggedId === null ? -1 : rows.indexOf(draggedId)]);

  const focusRow = useCallback(
    (id: string) => {
      setFocusedId(id);
      const el = rowEls.current.get(id);
      if (el) el.focus();
      else {
        pendingFocus.current = id;
        const i = rows.indexOf(id);
        if (i >= 0) scrollToIndex(i);
      }
    },
    [rows, scrollToIndex],
  );
  const setRowEl = useCallback((id: string, el: HTMLDivElement | null) => {
    if (el) {
      rowEls.current.set(id, el);
      if (pendingFocus.current === id) {
        pendingFocus.current = null;
        el.focus();
      }
    } else rowEls.current.delete(id);
  }, []);

  const focusRowNow = useRef(focusRow);
  focusRowNow.current = focusRow;
  const startRename = useCallback((id: string) => renaming.set(id), [renaming]);
  const endRename = useCallback(
    (id: string, refocus: boolean) => {
      if (renaming.get() === id) renaming.set(null);
      if (refocus) focusRowNow.current(id);
    },
    [renaming],
  );

  const onKeyDown = (e: React.KeyboardEvent) => {
    if (ignoresKey(e.nativeEvent)) return;
    const outcome = treeKey(rows, tabAt, e.key);
    if (!outcome) return;
    e.preventDefault();
    switch (outcome.kind) {
      case "focus":
        focusRow(rows.at(outcome.index)!.id);
        break;
      case "expand":
      case "collapse":
        setExpanded(userDoc, outcome.id, outcome.kind === "expand");
        break;
      case "open":
        actions.openNode(outcome.id);
        break;
      case "rename":
        renaming.set(outcome.id);
        break;
      case "trash": {
        const next = outcome.focusAfter === null ? null : rows.at(outcome.focusAfter)!.id;
        actions.trash(outcome.id);
        if (next) focusRow(next);
        break;
      }
    }
  };

  // Drag and drop.
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 4 } }),
    useSensor(TouchSensor, { activationConstraint: { delay: 250, tolerance: 5 } }),
  );
  const recompute = useCallback(() => {
    const p = pointer.current;
    const tree = treeRef.current;
    if (!p || !tree || draggedId === null) return;
    const draggedIndex = rows.indexOf(draggedId);
    const dragged = getNode(indexDoc, draggedId);
    setTarget(
      dropTarget({
        rows: rows.toArray(),
        draggedIndex,
        y: p.startY + p.dy - tree.getBoundingClientRect().top,
        dx: p.dx,
        isLeaf: (id) => isLeafKind(getIndexView(indexDoc).node(id)?.kind),
        draggedIsPlainPage: dragged?.kind === "page" && !dragged.journalDate,
      }),
    );
  }, [draggedId, indexDoc, rows]);
  useEffect(() => {
    const scroller = scrollRef.current;
    if (draggedId === null || !scroller) return;
    scroller.addEventListener("scroll", recompute);
    return () => scroller.removeEventListener("scroll", recompute);
  }, [draggedId, recompute, scrollRef]);
  // A closed row hovered "inside" opens after a moment.
  const insideId = target?.kind === "inside" ? target.parentId : null;
  useEffect(() => {
    if (insideId === null) return;
    const row = rows.at(rows.indexOf(insideId));
    if (!row || !row.hasChildren || row.expanded) return;
    const t = setTimeout(() => setExpanded(userDoc, insideId, true), HOVER_OPEN_MS);
    return () => clearTimeout(t);
  }, [insideId, rows, userDoc]);

  // A press on a row readies it for dragging, unless it is being renamed.
  const onPress = (rowId: string) => {
    if (renaming.get() === rowId) return false;
    pressedId.current = rowId;
    return true;
  };
  const onDragStart = (e: DragStartEvent) => {
    const ev = e.activatorEvent as PointerEvent | TouchEvent;
    const point = "touches" in ev && ev.touches.length ? ev.touches[0] : (ev as PointerEvent);
    pointer.current = { startX: point.clientX ?? 0, startY: point.clientY ?? 0, dx: 0, dy: 0 };
    setDraggedId(pressedId.current);
  };
  const onDragMove = (e: DragMoveEvent) => {
    if (pointer.current) {
      pointer.current.dx = e.delta.x;
      pointer.current.dy = e.delta.y;
    }
    recompute();
  };
  const endDrag = () => {
    pointer.current = null;
    setDraggedId(null);
    setTarget(null);
  };
  const onDragEnd = (_e: DragEndEvent) => {
    const id = draggedId;
    const t = target;
    endDrag();
    if (!id || !t) return;
    const node = getNode(indexDoc, id);
    if (!node) return;
    const parentId = t.parentId;
    const at = t.kind === "line" ? t.at : {};
    if (isNoOpDrop(node, getIndexView(indexDoc).children(parentId), id, parentId, at)) return;
    actions.dropMove(id, parentId, at);
  };

  // Rows sit in the normal flow (no positioned box per row, which the engine
  // pays for on every update), with a spacer for each run of rows not drawn.
  const drawn: ReactNode[] = [];
  let nextIndex = 0;
  for (const i of shown) {
    if (i > nextIndex) drawn.push(<div key={`gap:${i}`} aria-hidden style={{ height: (i - nextIndex) * ROW_HEIGHT }} />);
    nextIndex = i + 1;
    const row = rows.at(i)!;
    drawn.push(
      <RowItem
        key={row.id}
        row={row}
        indexDoc={indexDoc}
        userDoc={userDoc}
        actions={actions}
        current={row.id === shownId}
        marked={carriesMark(row, above, maxDepth)}
        tabbable={row.id === tabId}
        renaming={renamingId === row.id}
        compact={compact}
        highlighted={insideId === row.id}
        dragging={draggedId === row.id}
        setRowEl={setRowEl}
        onFocusRow={setFocusedId}
        onStartRename={startRename}
        onRenameEnd={endRename}
      />,
    );
  }

  const draggedNode = draggedId ? getIndexView(indexDoc).node(draggedId) : null;
  if (rows.length === 0) {
    return <p className="px-3 py-2 text-xs text-muted-foreground">No folders yet. Use + to add one.</p>;
  }
  return (
    <DndContext sensors={sensors} onDragStart={onDragStart} onDragMove={onDragMove} onDragEnd={onDragEnd} onDragCancel={endDrag} autoScroll>
      <RowsDragSource onPress={onPress}>
        {(dragHandlers) => (
          <NodeContextMenuArea indexDoc={indexDoc} actions={actions} surface="sidebar" onRename={startRename}>
            <div
              ref={treeRef}
              role="tree"
              aria-label="Folders"
              className="relative"
              style={{ height: rows.length * ROW_HEIGHT }}
              onKeyDown={onKeyDown}
              {...dragHandlers}
            >
              {drawn}
              {target?.kind === "line" ? (
                <div
                  aria-hidden
                  data-testid="drop-line"
                  className="pointer-events-none absolute right-1 h-0.5 rounded-full bg-primary"
                  style={{ top: target.index * ROW_HEIGHT - 1, left: rowIndent(target.depth) }}
                />
              ) : null}
            </div>
          </NodeContextMenuArea>
        )}
      </RowsDragSource>
      <DragOverlay dropAnimation={null}>
        {draggedNode ? (
          <div className="rounded-md bg-popover px-2 py-1 text-sm shadow-(--shadow-popover)">{nodeTitle(draggedNode)}</div>
        ) : null}
      </DragOverlay>
    </DndContext>
  );
}
