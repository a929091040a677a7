// Keyboard control of the sidebar's rows: what a key does to the focused row.
import { subtreeEnd, type RowSource } from "./visible-rows";

export type KeyOutcome =
  | { kind: "focus"; index: number }
  | { kind: "expand"; id: string }
  | { kind: "collapse"; id: string }
  | { kind: "open"; id: string }
  | { kind: "rename"; id: string }
  | { kind: "trash"; id: string; focusAfter: number | null }
  | null;

/** The outcome of a key on row `index`; null for keys the tree does not handle. */
export function treeKey(rows: RowSource, index: number, key: string): KeyOutcome {
  const row = index >= 0 ? rows.at(index) : undefined;
  if (!row) return rows.length > 0 && (key === "ArrowDown" || key === "Home") ? { kind: "focus", index: 0 } : null;
  switch (key) {
    case "ArrowDown":
      return { kind: "focus", index: Math.min(rows.length - 1, index + 1) };
    case "ArrowUp":
      return { kind: "focus", index: Math.max(0, index - 1) };
    case "Home":
      return { kind: "focus", index: 0 };
    case "End":
      return { kind: "focus", index: rows.length - 1 };
    case "ArrowRight":
      if (!row.hasChildren) return null;
      return row.expanded ? { kind: "focus", index: index + 1 } : { kind: "expand", id: row.id };
    case "ArrowLeft": {
      if (row.expanded) return { kind: "collapse", id: row.id };
      for (let i = index - 1; i >= 0; i--) if (rows.at(i)!.depth < row.depth) return { kind: "focus", index: i };
      return null;
    }
    case "Enter":
      return { kind: "open", id: row.id };
    case "F2":
      return { kind: "rename", id: row.id };
    case "Delete":
    case "Backspace": {
      // Focus goes to the row after the subtree, else the row before; indices
      // are of the rows as they are now.
      const end = subtreeEnd(rows, index);
      const focusAfter = end < rows.length ? end : index > 0 ? index - 1 : null;
      return { kind: "trash", id: row.id, focusAfter };
    }
    default:
      return null;
  }
}

/** Keys with Ctrl, Alt or Meta, during text composition or from a text field are left alone. */
export function ignoresKey(e: { ctrlKey: boolean; altKey: boolean; metaKey: boolean; isComposing?: boolean; target: EventTarget | null }): boolean {
  if (e.ctrlKey || e.altKey || e.metaKey || e.isComposing) return true;
  const el = e.target as HTMLElement | null;
  if (!el || typeof el.closest !== "function") return false;
  return !!el.closest("input, textarea, [contenteditable=''], [contenteditable='true']");
}
