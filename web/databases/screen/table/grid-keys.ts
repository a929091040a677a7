// What a key does on the table when no editor is open.
import type { PropertyType } from "../../types";
import { isReadOnlyType } from "../../types";

export interface CellRef {
  rowId: string;
  propId: string;
}

export interface KeyLike {
  key: string;
  ctrlKey?: boolean;
  metaKey?: boolean;
  altKey?: boolean;
  shiftKey?: boolean;
}

export interface GridShape {
  rows: readonly string[];
  columns: readonly { propId: string; type: PropertyType }[];
  active: CellRef | null;
  writable: boolean;
}

export type GridCommand =
  | { kind: "undo" }
  | { kind: "redo" }
  | { kind: "clear-selection" }
  | { kind: "move"; to: CellRef }
  | { kind: "toggle" }
  | { kind: "edit"; initial?: string }
  | { kind: "open-row" }
  | { kind: "clear-cell" }
  | { kind: "none" };

const NONE: GridCommand = { kind: "none" };

/** The command for a key; "none" when the table leaves the key alone. Copy and paste go through clipboard events. */
export function gridKey(e: KeyLike, g: GridShape): GridCommand {
  const mod = !!(e.ctrlKey || e.metaKey);
  const k = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  if (mod && !e.altKey && k === "z") return g.writable ? { kind: e.shiftKey ? "redo" : "undo" } : NONE;
  if (mod && !e.altKey && k === "y") return g.writable ? { kind: "redo" } : NONE;
  if (e.key === "Escape") return { kind: "clear-selection" };
  if (g.rows.length === 0 || g.columns.length === 0) return NONE;
  const arrows = ["ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight"];
  if (!g.active) {
    if (arrows.includes(e.key) || e.key === "Enter") return { kind: "move", to: { rowId: g.rows[0], propId: g.columns[0].propId } };
    return NONE;
  }
  const r = g.rows.indexOf(g.active.rowId);
  const c = g.columns.findIndex((col) => col.propId === g.active!.propId);
  if (r < 0 || c < 0) return NONE;
  const at = (ri: number, ci: number): GridCommand => ({ kind: "move", to: { rowId: g.rows[ri], propId: g.columns[ci].propId } });
  const lastR = g.rows.length - 1;
  const lastC = g.columns.length - 1;
  switch (e.key) {
    case "ArrowUp":
      return at(Math.max(0, r - 1), c);
    case "ArrowDown":
      return at(Math.min(lastR, r + 1), c);
    case "ArrowLeft":
      return at(r, Math.max(0, c - 1));
    case "ArrowRight":
      return at(r, Math.min(lastC, c + 1));
    case "Tab":
      if (e.shiftKey) {
        if (c > 0) return at(r, c - 1);
        return r > 0 ? at(r - 1, lastC) : at(r, c);
      }
      if (c < lastC) return at(r, c + 1);
      return r < lastR ? at(r + 1, 0) : at(r, c);
  }
  const type = g.columns[c].type;
  const editable = g.writable && !isReadOnlyType(type);
  if (mod || e.altKey) return NONE;
  switch (e.key) {
    case "Enter":
      if (!editable) return NONE;
      return type === "checkbox" ? { kind: "toggle" } : { kind: "edit" };
    case " ":
      if (type === "title") return { kind: "open-row" };
      if (!editable) return NONE;
      return type === "checkbox" ? { kind: "toggle" } : { kind: "edit", initial: " " };
    case "Delete":
    case "Backspace":
      return editable ? { kind: "clear-cell" } : NONE;
  }
  if ([...e.key].length === 1 && editable && type !== "checkbox") return { kind: "edit", initial: e.key };
  return NONE;
}
