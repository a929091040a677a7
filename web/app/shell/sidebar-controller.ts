// The sidebar's mode: docked beside the content, collapsed to the rail, or
// opened over the content while the pointer or focus is in it.
import { createObservable, type Observable } from "@/app/kit/observable";
import { readSidebarCollapsed, SIDEBAR_COLLAPSED_KEY, writeLocal } from "@/app/shell/local-settings";

export type SidebarMode = "docked" | "collapsed" | "hover-expanded";

export interface SidebarController {
  readonly mode: Observable<SidebarMode>;
  dock(): void;
  collapse(): void;
  /** Toggles between docked and collapsed. */
  toggle(): void;
  /** Opens the collapsed sidebar over the content (no effect when docked). */
  hoverExpand(): void;
  /** Ends a hover expansion (no effect when docked). */
  hoverCollapse(): void;
}

export function createSidebarController(): SidebarController {
  const mode = createObservable<SidebarMode>(readSidebarCollapsed() ? "collapsed" : "docked");
  const setDocked = (docked: boolean) => {
    mode.set(docked ? "docked" : "collapsed");
    writeLocal(SIDEBAR_COLLAPSED_KEY, docked ? "0" : "1");
  };
  return {
    mode,
    dock: () => setDocked(true),
    collapse: () => setDocked(false),
    toggle: () => setDocked(mode.get() !== "docked"),
    hoverExpand: () => {
      if (mode.get() === "collapsed") mode.set("hover-expanded");
    },
    hoverCollapse: () => {
      if (mode.get() === "hover-expanded") mode.set("collapsed");
    },
  };
}
