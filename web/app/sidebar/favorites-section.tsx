// The Favorites list: favorite nodes that exist and are not in the trash,
// reordered by dragging.
import { useRef, useState, useSyncExternalStore } from "react";
import { DndContext, PointerSensor, TouchSensor, useDraggable, useSensor, useSensors, type DragMoveEvent, type DragStartEvent } from "@dnd-kit/core";
import type * as Y from "yjs";
import { userDocView } from "@/content/user-doc-view";
import { useIndexNode, useStructureVersion } from "@/app/shell/use-index-view";
import { getIndexView } from "@/app/shell/index-view";
import type { TreeActions } from "@/app/tree/types";
import { ROW_HEIGHT } from "./drop-target";
import { ignoresKey } from "./tree-keys";
import { NodeContextMenuArea } from "./node-menu";
import { TreeRow } from "./tree-row";

export function useFavoriteIds(userDoc: Y.Doc): readonly string[] {
  const r = userDocView(userDoc).favorites;
  return useSyncExternalStore(r.subscribe, r.get, r.get);
}

/** The favorites as shown: nodes that exist and have no `trashedAt`. */
export function shownFavorites(ids: readonly string[], node: (id: string) => { trashedAt?: number } | null): string[] {
  return ids.filter((id) => {
    const n = node(id);
    return !!n && n.trashedAt === undefined;
  });
}

function FavoriteRow(props: {
  id: string;
  indexDoc: Y.Doc;
  userDoc: Y.Doc;
  actions: TreeActions;
  current: boolean;
  tabbable: boolean;
  compact: boolean;
  onFocusRow(): void;
  setEl(el: HTMLDivElement | null): void;
}) {
  const node = useIndexNode(props.indexDoc, props.id);
  const { listeners, setNodeRef, isDragging } = useDraggable({ id: `fav:${props.id}` });
  if (!node) return null;
  return (
    <TreeRow
      node={node}
      depth={0}
      hasChildren={false}
      expanded={false}
      current={props.current}
      marked={false}
      tabbable={props.tabbable}
      renaming={false}
      compact={props.compact}
      actions={props.actions}
      userDoc={props.userDoc}
      style={isDragging ? { opacity: 0.5 } : undefined}
      dragProps={listeners}
      rowRef={(el) => {
        setNodeRef(el);
        props.setEl(el);
      }}
      onToggle={() => {}}
      onFocusRow={props.onFocusRow}
      onStartRename={() => {}}
      onRenameEnd={() => {}}
    />
  );
}

export function FavoritesList({ indexDoc, userDoc, actions, shownId, compact }: { indexDoc: Y.Doc; userDoc: Y.Doc; actions: TreeActions; shownId: string | null; compact: boolean }) {
  const all = useFavoriteIds(userDoc);
  useStructureVersion(indexDoc); // re-read when a favorite goes to or comes back from the trash
  const view = getIndexView(indexDoc);
  const ids = shownFavorites(all, (id) => view.node(id));
  const listRef = useRef<HTMLDivElement | null>(null);
  const els = useRef(new Map<string, HTMLDivElement>());
  const [focused, setFocused] = useState<string | null>(null);
  const [drag, setDrag] = useState<{ id: string; startY: number; over: number } | null>(null);
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 4 } }),
    useSensor(TouchSensor, { activationConstraint: { delay: 250, tolerance: 5 } }),
  );
  const tabId = focused && ids.includes(focused) ? focused : shownId && ids.includes(shownId) ? shownId : (ids[0] ?? null);
  if (ids.length === 0) return null;

  const onStart = (e: DragStartEvent) => {
    const ev = e.activatorEvent as PointerEvent;
    setDrag({ id: String(e.active.id).slice(4), startY: ev.clientY ?? 0, over: -1 });
  };
  const onMove = (e: DragMoveEvent) => {
    const top = listRef.current?.getBoundingClientRect().top ?? 0;
    setDrag((d) => (d ? { ...d, over: Math.max(0, Math.min(ids.length - 1, Math.floor((d.startY + e.delta.y - top) / ROW_HEIGHT))) } : d));
  };
  const onEnd = () => {
    const d = drag;
    setDrag(null);
    if (!d || d.over < 0) return;
    const from = ids.indexOf(d.id);
    if (from === d.over) return;
    // The position among all favorites of the row dropped on.
    actions.moveFavorite(d.id, all.indexOf(ids[d.over]));
  };
  const onKeyDown = (e: React.KeyboardEvent) => {
    if (ignoresKey(e.nativeEvent) || tabId === null) return;
    const i = ids.indexOf(tabId);
    const next =
      e.key === "ArrowDown" ? Math.min(ids.length - 1, i + 1) : e.key === "ArrowUp" ? Math.max(0, i - 1) : e.key === "Home" ? 0 : e.key === "End" ? ids.length - 1 : null;
    if (next !== null) {
      e.preventDefault();
      setFocused(ids[next]);
      els.current.get(ids[next])?.focus();
    } else if (e.key === "Enter") {
      e.preventDefault();
      actions.openNode(tabId);
    }
  };
  return (
    <DndContext sensors={sensors} onDragStart={onStart} onDragMove={onMove} onDragEnd={onEnd} onDragCancel={() => setDrag(null)}>
      <NodeContextMenuArea indexDoc={indexDoc} actions={actions} surface="sidebar">
        <div ref={listRef} role="tree" aria-label="Favorites" className="relative" style={{ height: ids.length * ROW_HEIGHT }} onKeyDown={onKeyDown}>
          {ids.map((id) => (
            <FavoriteRow
              key={id}
              id={id}
              indexDoc={indexDoc}
              userDoc={userDoc}
              actions={actions}
              current={shownId === id}
              tabbable={tabId === id}
              compact={compact}
              onFocusRow={() => setFocused(id)}
              setEl={(el) => (el ? els.current.set(id, el) : els.current.delete(id))}
            />
          ))}
          {drag && drag.over >= 0 && drag.over !== ids.indexOf(drag.id) ? (
            <div
              aria-hidden
              className="pointer-events-none absolute right-1 left-2 h-0.5 rounded-full bg-primary"
              style={{ top: (drag.over > ids.indexOf(drag.id) ? drag.over + 1 : drag.over) * ROW_HEIGHT - 1 }}
            />
          ) : null}
        </div>
      </NodeContextMenuArea>
    </DndContext>
  );
}
