// Where a dragged tree row would land, from the pointer's position over the
// rows and the horizontal distance dragged.
import type { Placement } from "@/content/index-doc";
import { subtreeEnd, type VisibleRow } from "./visible-rows";

export const ROW_HEIGHT = 29;
export const INDENT = 20;

export type DropTarget =
  /** Into the hovered row, as its last child. */
  | { kind: "inside"; rowIndex: number; parentId: string }
  /** Between rows: a line at the boundary above row `index`, at `depth`. */
  | { kind: "line"; index: number; depth: number; parentId: string | null; at: Placement };

export interface DropInput {
  rows: readonly VisibleRow[];
  draggedIndex: number;
  /** Pointer position relative to the tree's top. */
  y: number;
  /** Horizontal distance dragged, in pixels. */
  dx: number;
  /** Whether a row takes no children (a database). */
  isLeaf(id: string): boolean;
  /** Whether the dragged node is a page that is not a journal day (it may become a database row). */
  draggedIsPlainPage: boolean;
}

export function dropTarget(input: DropInput): DropTarget | null {
  const { rows, draggedIndex } = input;
  if (rows.length === 0 || draggedIndex < 0 || draggedIndex >= rows.length) return null;
  let hovered = Math.floor(input.y / ROW_HEIGHT);
  let zone: "before" | "inside" | "after";
  if (hovered >= rows.length) {
    hovered = rows.length - 1;
    zone = "after";
  } else {
    if (hovered < 0) hovered = 0;
    const frac = (input.y - hovered * ROW_HEIGHT) / ROW_HEIGHT;
    zone = frac < 0.25 ? "before" : frac > 0.75 ? "after" : "inside";
  }
  const dragged = rows[draggedIndex];
  const end = subtreeEnd(rows, draggedIndex);
  if (hovered >= draggedIndex && hovered < end) return null;

  if (zone === "inside") {
    const row = rows[hovered];
    if (input.isLeaf(row.id) && !input.draggedIsPlainPage) return null;
    return { kind: "inside", rowIndex: hovered, parentId: row.id };
  }

  const insertion = zone === "after" ? hovered + 1 : hovered;
  if (insertion > draggedIndex && insertion < end) return null;
  const rest = [...rows.slice(0, draggedIndex), ...rows.slice(end)];
  const at = insertion >= end ? insertion - (end - draggedIndex) : insertion;
  const above = rest[at - 1];
  const below = rest[at];
  const takesChildren = (r: VisibleRow) => !input.isLeaf(r.id) && !(r.hasChildren && !r.expanded);
  const highest = above ? above.depth + (takesChildren(above) ? 1 : 0) : 0;
  const lowest = Math.min(below ? below.depth : 0, highest);
  const wanted = dragged.depth + Math.round(input.dx / INDENT);
  const depth = Math.max(lowest, Math.min(highest, wanted));

  let parentId: string | null = null;
  if (above && depth > above.depth) parentId = above.id;
  else if (depth > 0) {
    for (let i = at - 1; i >= 0; i--) {
      if (rest[i].depth === depth - 1) {
        parentId = rest[i].id;
        break;
      }
    }
  }
  let placement: Placement = {};
  for (let i = at - 1; i >= 0; i--) {
    if (rest[i].depth < depth) break;
    if (rest[i].depth === depth) {
      placement = { after: rest[i].id };
      break;
    }
  }
  if (!placement.after && below && below.depth === depth) placement = { before: below.id };
  return { kind: "line", index: insertion, depth, parentId, at: placement };
}

/** Whether moving there would leave the node where it is. */
export function isNoOpDrop(
  current: { parentId: string | null },
  siblings: readonly string[],
  id: string,
  parentId: string | null,
  at: Placement,
): boolean {
  if (current.parentId !== parentId) return false;
  const i = siblings.indexOf(id);
  if (i < 0) return false;
  if (at.after !== undefined) return siblings[i - 1] === at.after;
  if (at.before !== undefined) return siblings[i + 1] === at.before;
  return i === siblings.length - 1;
}
