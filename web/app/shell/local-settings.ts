// Device-only layout choices kept in local storage. Reads fall back to the
// default for missing, unreadable or out-of-range values; failed writes are
// ignored.

export const SIDEBAR_WIDTH_KEY = "qv:sidebar-width";
export const SIDEBAR_COLLAPSED_KEY = "qv:sidebar-collapsed";
export const AI_PANE_WIDTH_KEY = "norvane:ai-pane-width";

export interface WidthRange {
  min: number;
  max: number;
  fallback: number;
}

export const SIDEBAR_WIDTH: WidthRange = { min: 200, max: 360, fallback: 240 };
export const AI_PANE_WIDTH: WidthRange = { min: 300, max: 560, fallback: 380 };
/** Width of the collapsed sidebar (the rail). */
export const SIDEBAR_RAIL_WIDTH = 52;

export function readLocal(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeLocal(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // Storage full or refused: the choice lasts for this session only.
  }
}

/** A stored width, or the default when it is missing, not a number or outside the range. */
export function readWidth(key: string, range: WidthRange): number {
  const raw = readLocal(key);
  if (raw === null || raw.trim() === "") return range.fallback;
  const n = Number(raw);
  if (!Number.isFinite(n) || n < range.min || n > range.max) return range.fallback;
  return Math.round(n);
}

/** Rounds and clamps a width into its range. */
export function clampWidth(value: number, range: WidthRange): number {
  if (!Number.isFinite(value)) return range.fallback;
  return Math.min(range.max, Math.max(range.min, Math.round(value)));
}

/** The sidebar starts collapsed unless "0" says it was docked. */
export function readSidebarCollapsed(): boolean {
  return readLocal(SIDEBAR_COLLAPSED_KEY) !== "0";
}
