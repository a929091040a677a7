// Row labels fade in and out with the sidebar's width, and are dropped a
// moment after it collapses to the rail.
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { readWidth, SIDEBAR_RAIL_WIDTH, SIDEBAR_WIDTH, SIDEBAR_WIDTH_KEY } from "@/app/shell/local-settings";
import type { SidebarMode } from "@/app/shell/sidebar-controller";
import "./sidebar-labels.css";

export const LABELS_HIDE_MS = 700;
export const LABEL_OPACITY_VAR = "--sidebar-label-opacity";
/** On the sidebar: "hidden" while it is as narrow as the rail. */
export const LABELS_ATTR = "data-labels";
/** On each label; `sidebar-labels.css` hides it under `[data-labels=hidden]`. */
export const LABEL_ATTR = "data-sidebar-label";

/** clamp(((width - 52) / (full - 52) - 0.7) / 0.3, 0, 1) */
export function labelOpacity(width: number, full: number): number {
  if (full <= SIDEBAR_RAIL_WIDTH) return 1;
  const v = ((width - SIDEBAR_RAIL_WIDTH) / (full - SIDEBAR_RAIL_WIDTH) - 0.7) / 0.3;
  return Math.max(0, Math.min(1, v));
}

/**
 * Whether labels are hidden: 700 ms after the sidebar collapsed, at once when
 * it opens. Opening shows them in the same render as the mode change (the
 * reset happens during render, not in an effect that would draw the whole
 * sidebar a second time).
 */
export function useLabelsHidden(mode: SidebarMode): boolean {
  const collapsed = mode === "collapsed";
  const [hidden, setHidden] = useState(collapsed);
  const [wasCollapsed, setWasCollapsed] = useState(collapsed);
  if (wasCollapsed !== collapsed) {
    setWasCollapsed(collapsed);
    if (hidden) setHidden(false);
  }
  useEffect(() => {
    if (!collapsed || hidden) return;
    const t = setTimeout(() => setHidden(true), LABELS_HIDE_MS);
    return () => clearTimeout(t);
  }, [collapsed, hidden]);
  return collapsed && hidden;
}

/**
 * Keeps the labels' opacity on the element in step with its width. A mode
 * change sets it at once from the width the mode gives (before the first
 * layout), so that the observer, which follows the width while it changes,
 * finds it right and leaves the sidebar's style alone. Labels at the rail's
 * width are hidden through the element's `data-labels` attribute, which
 * restyles only the labels; the opacity variable, inherited by the whole
 * sidebar (restyling every element in it), is set only for a width between
 * the rail's and the full one.
 */
export function useLabelFade(ref: RefObject<HTMLElement | null>, mode: SidebarMode): void {
  const shown = useRef<number | null>(null);
  const set = (el: HTMLElement, width: number) => {
    const value = labelOpacity(width, readWidth(SIDEBAR_WIDTH_KEY, SIDEBAR_WIDTH));
    const before = shown.current;
    if (value === before) return;
    shown.current = value;
    if (value === 0) el.setAttribute(LABELS_ATTR, "hidden");
    else if (before === 0 || before === null) el.removeAttribute(LABELS_ATTR);
    const between = (v: number | null) => v !== null && v > 0 && v < 1;
    if (between(value)) el.style.setProperty(LABEL_OPACITY_VAR, String(value));
    else if (between(before)) el.style.removeProperty(LABEL_OPACITY_VAR);
  };
  useLayoutEffect(() => {
    const el = ref.current;
    if (el) set(el, mode === "collapsed" ? SIDEBAR_RAIL_WIDTH : readWidth(SIDEBAR_WIDTH_KEY, SIDEBAR_WIDTH));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [ref, mode]);
  useEffect(() => {
    const el = ref.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => set(el, el.getBoundingClientRect().width));
    observer.observe(el);
    return () => observer.disconnect();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [ref]);
}
