// The commands the palette runs, in the order it lists them.
import type { PaletteCommand } from "@/app/palette/sections";

export const PALETTE_COMMANDS: readonly PaletteCommand[] = [
  { id: "new-page", name: "New page", shortcut: "new-page" },
  { id: "journal", name: "Today's journal", shortcut: "journal" },
  { id: "new-folder", name: "New folder" },
  { id: "toggle-sidebar", name: "Toggle sidebar", shortcut: "toggle-sidebar" },
  { id: "theme-light", name: "Theme: Light" },
  { id: "theme-dark", name: "Theme: Dark" },
  { id: "theme-system", name: "Theme: System" },
  { id: "settings", name: "Open settings" },
  { id: "trash", name: "Open trash" },
  { id: "graph", name: "Open graph" },
  { id: "templates", name: "Open templates" },
  { id: "backup", name: "Download backup" },
  { id: "local-graph", name: "Open local graph", pageOnly: true },
];
