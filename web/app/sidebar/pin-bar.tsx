// The pin bar: pinned pages as tabs along the bottom edge of the window.
import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { X } from "lucide-react";
import type * as Y from "yjs";
import { isInTrash, nodeTitle } from "@/content/index-doc";
import { userDocView } from "@/content/user-doc-view";
import { cn } from "@/app/kit/cn";
import { requestScrollRestore } from "@/app/page/scroll-memory";
import { getIndexView } from "@/app/shell/index-view";
import { useIndexNode, useStructureVersion } from "@/app/shell/use-index-view";
import type { TreeActions } from "@/app/tree/types";
import { useShortcutDisplay } from "@/app/shortcuts/use-shortcut";
import { NodeIcon } from "./node-icon";

/** Pixels of pointer travel before a tab drag starts. */
export const PIN_DRAG_PX = 4;

/** The digit of a tab's shortcut: 1 to 8 for the first eight, 9 for the last of more than eight. */
export function pinTabDigit(index: number, count: number): number | null {
  if (index < 8) return index + 1;
  return count > 8 && index === count - 1 ? 9 : null;
}

/** The pin a shortcut digit opens, or null. */
export function pinForDigit(pins: readonly string[], digit: number): string | null {
  if (digit >= 1 && digit <= 8) return pins[digit - 1] ?? null;
  if (digit === 9 && pins.length > 8) return pins[pins.length - 1];
  return null;
}

/** Opens the pinned tab of a shortcut digit, restoring its scroll; false when there is none. */
export function openPinDigit(workspaceId: string, pins: readonly string[], digit: number, actions: Pick<TreeActions, "openNode">): boolean {
  const id = pinForDigit(pins, digit);
  if (!id) return false;
  requestScrollRestore(workspaceId, id);
  actions.openNode(id);
  return true;
}

export function usePinnedIds(indexDoc: Y.Doc, userDoc: Y.Doc): string[] {
  const r = userDocView(userDoc).pins;
  const ids = useSyncExternalStore(r.subscribe, r.get, r.get);
  useStructureVersion(indexDoc); // pins leave and come back with the trash
  const view = getIndexView(indexDoc);
  return ids.filter((id) => view.node(id) !== null && !isInTrash(indexDoc, id));
}

function PinTab(props: {
  id: string;
  index: number;
  count: number;
  indexDoc: Y.Doc;
  selected: boolean;
  tabbable: boolean;
  /** The pin shortcut's keys with "1–9" for the digit, or null when it is off. */
  pinKeys: string | null;
  setEl(el: HTMLDivElement | null): void;
  onOpen(): void;
  onUnpin(): void;
  onKey(e: React.KeyboardEvent): void;
  onDragStart(e: React.PointerEvent): void;
}) {
  const node = useIndexNode(props.indexDoc, props.id);
  if (!node) return null;
  const title = nodeTitle(node);
  const digit = pinTabDigit(props.index, props.count);
  return (
    <div
      ref={props.setEl}
      role="tab"
      aria-selected={props.selected}
      tabIndex={props.tabbable ? 0 : -1}
      data-pin-id={props.id}
      title={digit === null || !props.pinKeys ? title : `${title} (${props.pinKeys.replace("1–9", String(digit))})`}
      className={cn(
        "group/tab flex h-full min-w-[120px] max-w-[200px] shrink-0 cursor-pointer select-none items-center gap-1.5 border-r border-border px-2 text-[13px] outline-none",
        "hover:bg-hover focus-visible:ring-2 focus-visible:ring-ring aria-selected:bg-active aria-selected:font-medium",
      )}
      onClick={props.onOpen}
      onAuxClick={(e) => {
        if (e.button === 1) {
          e.preventDefault();
          props.onUnpin();
        }
      }}
      onMouseDown={(e) => {
        if (e.button === 1) e.preventDefault();
      }}
      onKeyDown={props.onKey}
      onPointerDown={props.onDragStart}
    >
      <NodeIcon node={node} size={14} />
      <span className={cn("min-w-0 flex-1 truncate", !node.title && !node.journalDate && "text-muted-foreground")}>{title}</span>
      <button
        type="button"
        tabIndex={-1}
        title="Unpin"
        aria-label="Unpin"
        className="invisible inline-flex size-4 shrink-0 items-center justify-center rounded-sm hover:bg-active group-hover/tab:visible group-aria-selected/tab:visible"
        onPointerDown={(e) => e.stopPropagation()}
        onClick={(e) => {
          e.stopPropagation();
          props.onUnpin();
        }}
      >
        <X className="size-3" />
      </button>
    </div>
  );
}

export function PinBar(props: { workspaceId: string; indexDoc: Y.Doc; userDoc: Y.Doc; actions: TreeActions; shownId: string | null }) {
  const { workspaceId, indexDoc, actions, shownId } = props;
  const pins = usePinnedIds(indexDoc, props.userDoc);
  const pinKeys = useShortcutDisplay("pin-tabs");
  const stripRef = useRef<HTMLDivElement | null>(null);
  const els = useRef(new Map<string, HTMLDivElement>());
  const [focused, setFocused] = useState<number>(-1);
  const [fade, setFade] = useState({ left: false, right: false });
  const drag = useRef<{ id: string; x: number; started: boolean } | null>(null);
  const [dragging, setDragging] = useState<string | null>(null);

  const measure = () => {
    const el = stripRef.current;
    if (!el) return;
    setFade({ left: el.scrollLeft > 0, right: el.scrollLeft + el.clientWidth < el.scrollWidth - 1 });
  };
  useEffect(measure, [pins.length]);
  // A vertical wheel scrolls the strip sideways.
  useEffect(() => {
    const el = stripRef.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      if (Math.abs(e.deltaY) <= Math.abs(e.deltaX)) return;
      el.scrollLeft += e.deltaY;
      e.preventDefault();
      measure();
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
  }, [pins.length > 0]);

  if (pins.length === 0) return null;
  const tabIndex = focused >= 0 && focused < pins.length ? focused : Math.max(0, shownId ? pins.indexOf(shownId) : 0);
  const focusAt = (i: number) => {
    const id = pins[Math.max(0, Math.min(pins.length - 1, i))];
    setFocused(pins.indexOf(id));
    els.current.get(id)?.focus();
  };
  const open = (id: string) => {
    requestScrollRestore(workspaceId, id);
    actions.openNode(id);
  };
  const unpin = (i: number) => {
    actions.togglePin(pins[i]);
    // Focus stays at the same position: the tab that took this one's place.
    const next = pins.filter((_p, k) => k !== i);
    if (next.length > 0) {
      const id = next[Math.min(i, next.length - 1)];
      setFocused(Math.min(i, next.length - 1));
      requestAnimationFrame(() => els.current.get(id)?.focus());
    }
  };
  const onKey = (i: number) => (e: React.KeyboardEvent) => {
    if (e.ctrlKey || e.altKey || e.metaKey) return;
    if (e.key === "ArrowRight" || e.key === "ArrowLeft") {
      e.preventDefault();
      focusAt(i + (e.key === "ArrowRight" ? 1 : -1));
    } else if (e.key === "Home" || e.key === "End") {
      e.preventDefault();
      focusAt(e.key === "Home" ? 0 : pins.length - 1);
    } else if (e.key === "Delete" || e.key === "Backspace") {
      e.preventDefault();
      unpin(i);
    } else if (e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      open(pins[i]);
    }
  };
  const onDragStart = (id: string) => (e: React.PointerEvent) => {
    if (e.button !== 0) return;
    drag.current = { id, x: e.clientX, started: false };
    const move = (ev: PointerEvent) => {
      const d = drag.current;
      if (!d) return;
      if (!d.started && Math.abs(ev.clientX - d.x) >= PIN_DRAG_PX) {
        d.started = true;
        setDragging(d.id);
      }
    };
    const up = (ev: PointerEvent) => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      const d = drag.current;
      drag.current = null;
      setDragging(null);
      if (!d?.started) return;
      const over = (document.elementFromPoint?.(ev.clientX, ev.clientY) as HTMLElement | null)?.closest?.("[data-pin-id]") as HTMLElement | null;
      const target = over?.dataset.pinId;
      if (!target || target === d.id) return;
      // Dragged rightwards it goes after the tab, leftwards before it.
      actions.movePin(d.id, pins.indexOf(target) > pins.indexOf(d.id) ? { after: target } : { before: target });
      // The click that ends a drag does not open the tab.
      window.addEventListener("click", (c) => c.stopPropagation(), { capture: true, once: true });
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  return (
    <div className="pointer-events-none absolute bottom-0 left-0 z-20 flex max-w-[min(60vw,100%)]" data-testid="pin-bar">
      <div
        ref={stripRef}
        role="tablist"
        aria-label="Pinned"
        onScroll={measure}
        className={cn(
          "pointer-events-auto flex h-8 overflow-x-auto overflow-y-hidden rounded-tr-md border-t border-r border-border bg-background [scrollbar-width:none]",
          dragging && "cursor-grabbing",
        )}
        style={{
          maskImage: fade.left || fade.right
            ? `linear-gradient(to right, ${fade.left ? "transparent" : "black"}, black 24px, black calc(100% - 24px), ${fade.right ? "transparent" : "black"})`
            : undefined,
        }}
      >
        {pins.map((id, i) => (
          <PinTab
            key={id}
            id={id}
            index={i}
            pinKeys={pinKeys}
            count={pins.length}
            indexDoc={indexDoc}
            selected={shownId === id}
            tabbable={i === tabIndex}
            setEl={(el) => (el ? els.current.set(id, el) : els.current.delete(id))}
            onOpen={() => open(id)}
            onUnpin={() => unpin(i)}
            onKey={onKey(i)}
            onDragStart={onDragStart(id)}
          />
        ))}
      </div>
    </div>
  );
}
