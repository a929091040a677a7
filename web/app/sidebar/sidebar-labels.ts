// Row labels fade in and out with the sidebar's width, and are dropped a
// moment after it collapses to the rail.
import { useEffect, useState, type RefObject } from "react";
import { readWidth, SIDEBAR_RAIL_WIDTH, SIDEBAR_WIDTH, SIDEBAR_WIDTH_KEY } from "@/app/shell/local-settings";
import type { SidebarMode } from "@/app/shell/sidebar-controller";

export const LABELS_HIDE_MS = 700;
export const LABEL_OPACITY_VAR = "--sidebar-label-opacity";

/** clamp(((width - 52) / (full - 52) - 0.7) / 0.3, 0, 1) */
export function labelOpacity(width: number, full: number): number {
  if (full <= SIDEBAR_RAIL_WIDTH) return 1;
  const v = ((width - SIDEBAR_RAIL_WIDTH) / (full - SIDEBAR_RAIL_WIDTH) - 0.7) / 0.3;
  return Math.max(0, Math.min(1, v));
}

/** Whether labels are hidden: 700 ms after the sidebar collapsed, at once when it opens. */
export function useLabelsHidden(mode: SidebarMode): boolean {
  const collapsed = mode === "collapsed";
  const [hidden, setHidden] = useState(collapsed);
  useEffect(() => {
    if (!collapsed) {
      setHidden(false);
      return;
    }
    const t = setTimeout(() => setHidden(true), LABELS_HIDE_MS);
    return () => clearTimeout(t);
  }, [collapsed]);
  return hidden;
}

/** Keeps the label opacity variable on the element in step with its width. */
export function useLabelFade(ref: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    const el = ref.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => {
      const full = readWidth(SIDEBAR_WIDTH_KEY, SIDEBAR_WIDTH);
      el.style.setProperty(LABEL_OPACITY_VAR, String(labelOpacity(el.getBoundingClientRect().width, full)));
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, [ref]);
}
