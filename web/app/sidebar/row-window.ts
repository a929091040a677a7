// The window of a long list of rows of one height: which rows are in view
// (plus a margin), found by index arithmetic from the scroll position, with no
// measuring of rows. The list sits somewhere inside its scroller (below other
// sections), so where it starts there is measured too.
import { useCallback, useEffect, useLayoutEffect, useReducer, useRef, type RefObject } from "react";

export interface RowRange {
  /** The first row drawn. */
  first: number;
  /** Just past the last row drawn. */
  last: number;
}

export interface ScrollMetrics {
  /** The scroller's scroll position. */
  scrollTop: number;
  /** The scroller's visible height. */
  viewport: number;
  /** Where the list starts in the scroller's content. */
  margin: number;
}

/** The rows in view and `overscan` more on each side, within [0, count). */
export function rowRange(count: number, m: ScrollMetrics, rowHeight: number, overscan: number): RowRange {
  const top = m.scrollTop - m.margin;
  const first = Math.min(count, Math.max(0, Math.floor(top / rowHeight) - overscan));
  const last = Math.min(count, Math.max(first, Math.ceil((top + m.viewport) / rowHeight) + overscan));
  return { first, last };
}

/** The scroll position that brings a row fully into view, or null when it is already. */
export function scrollFor(index: number, m: ScrollMetrics, rowHeight: number): number | null {
  const top = m.margin + index * rowHeight;
  if (top < m.scrollTop) return top;
  if (top + rowHeight > m.scrollTop + m.viewport) return top + rowHeight - m.viewport;
  return null;
}

export interface RowWindow {
  /** The rows to draw; every row when the window is off. */
  range: RowRange;
  /** Scrolls a row into view. */
  scrollToIndex(index: number): void;
}

/**
 * The window over `count` rows of `rowHeight` in `listRef`, scrolled by
 * `scrollRef`. With `enabled` off every row is drawn, and the metrics are
 * still followed so that a list that grows long draws the right rows at once.
 * The list draws again only when the range in view changes.
 */
export function useRowWindow(options: {
  count: number;
  enabled: boolean;
  scrollRef: RefObject<HTMLElement | null>;
  listRef: RefObject<HTMLElement | null>;
  rowHeight: number;
  overscan: number;
}): RowWindow {
  const { count, enabled, scrollRef, listRef, rowHeight, overscan } = options;
  const metrics = useRef<ScrollMetrics>({ scrollTop: 0, viewport: typeof innerHeight === "number" ? innerHeight : 800, margin: 0 });
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const range = enabled ? rowRange(count, metrics.current, rowHeight, overscan) : { first: 0, last: count };
  const drawn = useRef(range);
  const current = useRef({ count, enabled });
  const measured = useRef(false);
  useLayoutEffect(() => {
    drawn.current = range;
    current.current = { count, enabled };
  });

  /** Reads the metrics again (the margin only when asked: it needs the layout) and draws again when the range moved. */
  const refresh = useCallback(
    (withMargin: boolean) => {
      const scroller = scrollRef.current;
      const list = listRef.current;
      if (!scroller) return;
      const m = metrics.current;
      m.scrollTop = scroller.scrollTop;
      m.viewport = scroller.clientHeight || m.viewport;
      if (withMargin && list) {
        m.margin = list.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
        measured.current = true;
      }
      const { count: n, enabled: on } = current.current;
      if (!on) return;
      const next = rowRange(n, m, rowHeight, overscan);
      if (next.first !== drawn.current.first || next.last !== drawn.current.last) redraw();
    },
    [scrollRef, listRef, rowHeight, overscan],
  );

  // The list element comes and goes with its first row.
  const hasList = count > 0;
  // The scroll position as it changes; the viewport and the list's start
  // whenever the scroller or the list changes size (after layout, so reading
  // them costs nothing). Content above the list can move it without resizing
  // either, so a scroll reads the start again too.
  useEffect(() => {
    const scroller = scrollRef.current;
    if (!scroller) return;
    const onScroll = () => refresh(true);
    scroller.addEventListener("scroll", onScroll, { passive: true });
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(() => refresh(true)) : null;
    observer?.observe(scroller);
    if (listRef.current) observer?.observe(listRef.current);
    return () => {
      scroller.removeEventListener("scroll", onScroll);
      observer?.disconnect();
    };
  }, [scrollRef, listRef, refresh, hasList]);

  // A list that is long from its first drawing has no metrics yet: read them once.
  useLayoutEffect(() => {
    if (enabled && !measured.current) refresh(true);
  }, [enabled, refresh]);

  const scrollToIndex = useCallback(
    (index: number) => {
      const scroller = scrollRef.current;
      if (!scroller) return;
      refresh(true);
      const to = scrollFor(index, metrics.current, rowHeight);
      if (to !== null) scroller.scrollTop = to;
    },
    [scrollRef, refresh, rowHeight],
  );

  return { range, scrollToIndex };
}
