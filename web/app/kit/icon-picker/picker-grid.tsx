// The picker's grid: 32-pixel cells, as many per row as fit, sections with
// headings, only the visible rows (plus a margin) drawn, and arrow-key
// movement with Enter to pick.

import { forwardRef, useEffect, useImperativeHandle, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { observeElementRect, useVirtualizer } from "@tanstack/react-virtual";
import { cn } from "../cn";

export const CELL = 32;
const HEADER = 28;
// The size assumed until the grid has one (it may be laid out later, or never, as in tests).
const FALLBACK_RECT = { width: 404, height: 300 };

export interface GridSection<T> {
  id: string;
  title?: string;
  items: readonly T[];
}

type Row = { kind: "header"; section: number; title: string } | { kind: "cells"; section: number; start: number; count: number };

export interface PickerGridHandle {
  /** Scrolls to a section's heading. */
  scrollToSection(id: string): void;
  /** Moves focus into the grid, highlighting the first cell. */
  focus(): void;
  /** Picks the highlighted cell (the first when none is). */
  pickHighlighted(): boolean;
}

export interface PickerGridProps<T> {
  sections: readonly GridSection<T>[];
  label: string;
  itemKey(item: T): string;
  itemLabel(item: T): string;
  renderItem(item: T): ReactNode;
  onPick(item: T): void;
  /** Up from the first row leaves the grid. */
  onLeave?(): void;
  className?: string;
}

function PickerGridInner<T>(props: PickerGridProps<T>, ref: React.ForwardedRef<PickerGridHandle>) {
  const { sections, label, itemKey, itemLabel, renderItem, onPick, onLeave, className } = props;
  const scrollRef = useRef<HTMLDivElement>(null);
  const [columns, setColumns] = useState(12);
  const [highlight, setHighlight] = useState(-1);

  useLayoutEffect(() => {
    const el = scrollRef.current;
    if (!el) return;
    const measure = () => {
      const width = el.clientWidth;
      if (width > 0) setColumns(Math.max(1, Math.floor(width / CELL)));
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  // Flat positions of every cell, and the rows that hold them.
  const { rows, flat, rowOf, sectionRow } = useMemo(() => {
    const rows: Row[] = [];
    const flat: { item: T; row: number; col: number }[] = [];
    const sectionRow = new Map<string, number>();
    sections.forEach((section, s) => {
      if (section.items.length === 0) return;
      sectionRow.set(section.id, rows.length);
      if (section.title) rows.push({ kind: "header", section: s, title: section.title });
      for (let i = 0; i < section.items.length; i += columns) {
        const count = Math.min(columns, section.items.length - i);
        const row = rows.length;
        rows.push({ kind: "cells", section: s, start: flat.length, count });
        for (let c = 0; c < count; c++) flat.push({ item: section.items[i + c], row, col: c });
      }
    });
    const rowOf = (index: number) => flat[index]?.row ?? -1;
    return { rows, flat, rowOf, sectionRow };
  }, [sections, columns]);

  useEffect(() => setHighlight(-1), [sections]);

  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: (i) => (rows[i]?.kind === "header" ? HEADER : CELL),
    overscan: 4,
    initialRect: FALLBACK_RECT,
    observeElementRect: (instance, report) =>
      observeElementRect(instance, (rect) => report(rect.height > 0 ? rect : FALLBACK_RECT)),
  });

  const move = (index: number) => {
    if (index < 0 || index >= flat.length) return;
    setHighlight(index);
    virtualizer.scrollToIndex(rowOf(index), { align: "auto" });
  };

  const cellRowIndex = (row: number, dir: 1 | -1): number => {
    for (let r = row + dir; r >= 0 && r < rows.length; r += dir) if (rows[r].kind === "cells") return r;
    return -1;
  };

  const onKeyDown = (event: React.KeyboardEvent) => {
    const current = highlight < 0 ? 0 : highlight;
    const here = flat[current];
    if (!here) return;
    let next: number | null = null;
    switch (event.key) {
      case "ArrowRight":
        next = Math.min(flat.length - 1, current + 1);
        break;
      case "ArrowLeft":
        next = Math.max(0, current - 1);
        break;
      case "ArrowDown":
      case "ArrowUp": {
        const target = cellRowIndex(here.row, event.key === "ArrowDown" ? 1 : -1);
        if (target < 0) {
          if (event.key === "ArrowUp" && onLeave) {
            event.preventDefault();
            setHighlight(-1);
            onLeave();
          }
          return;
        }
        const row = rows[target] as Extract<Row, { kind: "cells" }>;
        next = row.start + Math.min(here.col, row.count - 1);
        break;
      }
      case "Enter":
        event.preventDefault();
        onPick(here.item);
        return;
      default:
        return;
    }
    event.preventDefault();
    move(next);
  };

  useImperativeHandle(ref, () => ({
    scrollToSection(id) {
      const row = sectionRow.get(id);
      if (row !== undefined) virtualizer.scrollToIndex(row, { align: "start" });
    },
    focus() {
      scrollRef.current?.focus();
      move(0);
    },
    pickHighlighted() {
      const entry = flat[highlight < 0 ? 0 : highlight];
      if (!entry) return false;
      onPick(entry.item);
      return true;
    },
  }));

  return (
    <div
      ref={scrollRef}
      role="grid"
      aria-label={label}
      tabIndex={0}
      onKeyDown={onKeyDown}
      className={cn("relative min-h-0 flex-1 overflow-y-auto outline-none", className)}
    >
      <div style={{ height: virtualizer.getTotalSize(), position: "relative" }}>
        {virtualizer.getVirtualItems().map((v) => {
          const row = rows[v.index];
          return (
            <div
              key={v.key}
              role={row.kind === "header" ? "presentation" : "row"}
              className="absolute inset-x-0 flex"
              style={{ top: v.start, height: v.size }}
            >
              {row.kind === "header" ? (
                <div className="flex items-end px-1 pb-1 text-xs font-medium text-muted-foreground">{row.title}</div>
              ) : (
                Array.from({ length: row.count }, (_, c) => {
                  const index = row.start + c;
                  const item = flat[index].item;
                  return (
                    <button
                      key={itemKey(item) + ":" + index}
                      type="button"
                      role="gridcell"
                      tabIndex={-1}
                      aria-label={itemLabel(item)}
                      aria-selected={index === highlight}
                      title={itemLabel(item)}
                      data-highlighted={index === highlight ? "" : undefined}
                      onClick={() => onPick(item)}
                      onMouseMove={() => index !== highlight && setHighlight(index)}
                      className="flex size-8 shrink-0 items-center justify-center rounded-md text-[22px] leading-none outline-none hover:bg-hover data-[highlighted]:bg-active"
                    >
                      {renderItem(item)}
                    </button>
                  );
                })
              )}
            </div>
          );
        })}
      </div>
    </div>
  );
}

export const PickerGrid = forwardRef(PickerGridInner) as <T>(
  props: PickerGridProps<T> & { ref?: React.Ref<PickerGridHandle> },
) => ReturnType<typeof PickerGridInner>;
