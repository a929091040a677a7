// Where the caret is in the block tree: inside a table, inside a column layout.
import type { EditorState } from "@tiptap/pm/state";
import { CellSelection } from "@tiptap/pm/tables";

/** Whether the caret (or a cell selection) is inside a table. */
export function caretInTable(state: EditorState): boolean {
  if (state.selection instanceof CellSelection) return true;
  const $from = state.selection.$from;
  for (let d = $from.depth; d > 0; d--) if ($from.node(d).type.name === "table") return true;
  return false;
}

/** Whether the caret is inside a multi-column layout. */
export function caretInColumns(state: EditorState): boolean {
  const $from = state.selection.$from;
  for (let d = $from.depth; d > 0; d--) {
    const node = $from.node(d);
    if (node.type.name === "blockContainer" && node.firstChild?.type.name === "column") return true;
  }
  return false;
}

/** The nearest ancestor of `el` that scrolls vertically. */
export function scrollParent(el: HTMLElement): HTMLElement | null {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const o = getComputedStyle(p).overflowY;
    if (o === "auto" || o === "scroll") return p;
  }
  return null;
}
