// The application's rebindable shortcuts, with their defaults per platform.

export type ShortcutId =
  | "palette"
  | "new-page"
  | "journal"
  | "toggle-sidebar"
  | "full-width"
  | "cycle-theme"
  | "page-canvas"
  | "move-to"
  | "pin-tabs";

export interface ShortcutDef {
  id: ShortcutId;
  label: string;
  web: string;
  desktop: string;
  /** A fixed shortcut keeps its default keys; it can only be turned off. */
  fixed?: boolean;
}

export const SHORTCUTS: readonly ShortcutDef[] = [
  { id: "palette", label: "Search and commands", web: "Mod+KeyK", desktop: "Mod+KeyK" },
  { id: "new-page", label: "New page", web: "Alt+KeyN", desktop: "Mod+KeyN" },
  { id: "journal", label: "Today's journal", web: "Mod+KeyJ", desktop: "Mod+KeyJ" },
  { id: "toggle-sidebar", label: "Show or hide the sidebar", web: "Mod+Backslash", desktop: "Mod+Backslash" },
  { id: "full-width", label: "Full width (open page)", web: "Mod+Shift+KeyF", desktop: "Mod+Shift+KeyF" },
  { id: "cycle-theme", label: "Switch theme", web: "Mod+Shift+KeyL", desktop: "Mod+Shift+KeyL" },
  { id: "page-canvas", label: "Page ↔ Canvas (open page)", web: "Mod+Alt+KeyC", desktop: "Mod+Alt+KeyC" },
  { id: "move-to", label: "Move to… (open page)", web: "Mod+Shift+KeyM", desktop: "Mod+Shift+KeyM" },
  { id: "pin-tabs", label: "Open pinned tab 1–9", web: "Mod+Alt+Digit1", desktop: "Mod+Digit1", fixed: true },
];

export const SHORTCUT_IDS: ReadonlySet<string> = new Set(SHORTCUTS.map((s) => s.id));

export function shortcutDef(id: ShortcutId): ShortcutDef {
  return SHORTCUTS.find((s) => s.id === id)!;
}

/** What the shortcuts depend on: the desktop defaults and reservations, and the Mac's keys. */
export interface ShortcutPlatform {
  desktop: boolean;
  /** The web platform (a browser), whose own keys are reserved. */
  web: boolean;
  isMac: boolean;
}
