// Table commands the editor's keys and table controls run: growing and
// shrinking a table at its end within the limits, with their notices.
import type { Node as PMNode } from "@tiptap/pm/model";
import type { Transaction } from "@tiptap/pm/state";
import { TableMap, addColumn, addRow, removeColumn, removeRow } from "@tiptap/pm/tables";
import { MAX_TABLE_COLUMNS, MAX_TABLE_ROWS, readColumnColors, writeColumnColors } from "@/content/blocks";

export const ROW_LIMIT_NOTICE = `Tables can have up to ${MAX_TABLE_ROWS.toLocaleString("en-US")} rows`;
export const COLUMN_LIMIT_NOTICE = `Tables can have up to ${MAX_TABLE_COLUMNS} columns`;

export type Axis = "row" | "column";

export interface CountResult {
  /** The count reached. */
  count: number;
  /** Set when the limit stopped the growth. */
  notice: string | null;
}

function cellEmpty(cell: PMNode): boolean {
  return cell.content.size === 0;
}

/** Whether the last row or column is entirely empty and holds no merged cell. */
function lastIsRemovable(table: PMNode, map: TableMap, axis: Axis): boolean {
  const index = axis === "row" ? map.height - 1 : map.width - 1;
  const cells = axis === "row" ? map.cellsInRect({ left: 0, right: map.width, top: index, bottom: index + 1 }) : map.cellsInRect({ left: index, right: index + 1, top: 0, bottom: map.height });
  return cells.every((pos) => {
    const cell = table.nodeAt(pos)!;
    return cellEmpty(cell) && cell.attrs.colspan === 1 && cell.attrs.rowspan === 1;
  });
}

/**
 * Adds rows or columns at the end up to `wanted` (stopping at the limit), or
 * removes trailing ones down to it while the last is entirely empty and not
 * merged, never below one. `tablePos` is the position before the table node.
 */
export function resizeByCount(tr: Transaction, tablePos: number, axis: Axis, wanted: number): CountResult {
  const limit = axis === "row" ? MAX_TABLE_ROWS : MAX_TABLE_COLUMNS;
  const target = Math.max(1, Math.floor(wanted));
  let notice: string | null = null;
  for (;;) {
    const table = tr.doc.nodeAt(tablePos);
    if (!table || table.type.name !== "table") return { count: 0, notice };
    const map = TableMap.get(table);
    const count = axis === "row" ? map.height : map.width;
    const rect = { map, tableStart: tablePos + 1, table, left: 0, top: 0, right: map.width, bottom: map.height };
    if (count < target) {
      if (count >= limit) {
        notice = axis === "row" ? ROW_LIMIT_NOTICE : COLUMN_LIMIT_NOTICE;
        return { count, notice };
      }
      if (axis === "row") addRow(tr, rect, map.height);
      else {
        addColumn(tr, rect, map.width);
        growColors(tr, tablePos, map.width);
      }
    } else if (count > target && count > 1 && lastIsRemovable(table, map, axis)) {
      if (axis === "row") removeRow(tr, rect, map.height - 1);
      else {
        removeColumn(tr, rect, map.width - 1);
        dropColor(tr, tablePos, map.width - 1);
      }
    } else return { count, notice };
  }
}

/** A new column gets an empty colour entry at its place when the colour list reaches that far. */
function growColors(tr: Transaction, tablePos: number, at: number): void {
  const table = tr.doc.nodeAt(tablePos)!;
  const colors = readColumnColors(table.attrs.columnColors);
  if (colors.length < at) return;
  colors.splice(at, 0, { text: null, background: null });
  tr.setNodeAttribute(tablePos, "columnColors", writeColumnColors(colors));
}

function dropColor(tr: Transaction, tablePos: number, at: number): void {
  const table = tr.doc.nodeAt(tablePos)!;
  const colors = readColumnColors(table.attrs.columnColors);
  if (colors.length <= at) return;
  colors.splice(at, 1);
  tr.setNodeAttribute(tablePos, "columnColors", writeColumnColors(colors));
}

/** The number of rows and columns of a table node. */
export function tableSize(table: PMNode): { rows: number; columns: number } {
  const map = TableMap.get(table);
  return { rows: map.height, columns: map.width };
}

/** Clears every cell's stored width, so the table takes its natural width again. False when none was set. */
export function fitToWidth(tr: Transaction, tablePos: number): boolean {
  const table = tr.doc.nodeAt(tablePos);
  if (!table || table.type.name !== "table") return false;
  let changed = false;
  table.descendants((node, offset) => {
    if (node.type.name !== "tableCell") return true;
    if (node.attrs.colwidth !== null) {
      tr.setNodeAttribute(tablePos + 1 + offset, "colwidth", null);
      changed = true;
    }
    return false;
  });
  return changed;
}
