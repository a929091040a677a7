// The table menu's commands: insert, delete, clear, duplicate, merge, split,
// move, colours and the header toggles. Each runs as one undo step on the
// selection's table; a command that would break the table's shape is
// refused with a notice and changes nothing.
import { Fragment, type Node as PMNode } from "@tiptap/pm/model";
import type { EditorState, Transaction } from "@tiptap/pm/state";
import { CellSelection, TableMap, addColumnAfter, addColumnBefore, addRowAfter, addRowBefore, cellAround, selectedRect, splitCell } from "@tiptap/pm/tables";
import { TextSelection } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";
import { MAX_TABLE_COLUMNS, MAX_TABLE_ROWS, readColumnColors, writeColumnColors, type ColumnColor } from "@/content/blocks";
import { dispatchOwnStep } from "../ownStep";
import { blockAtPos, removeBlock } from "../structure/tree";
import { COLUMN_LIMIT_NOTICE, ROW_LIMIT_NOTICE, fitToWidth, type Axis } from "./tableCommands";
import { blockIndex } from "../blockIndex";

export const UNMERGE_NOTICE = "Unmerge cells first";
export const KEEP_CELL_NOTICE = "Keep at least one unmerged cell in every row";

export type Notify = (message: string) => void;

/** A cell of a table with its place in the grid. */
interface GridCell {
  node: PMNode;
  top: number;
  left: number;
  width: number;
  height: number;
}

interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

interface Target {
  table: PMNode;
  tablePos: number;
  map: TableMap;
  rect: Rect;
}

/** The table of the selection and the selected rectangle, or null outside tables. */
export function tableTarget(state: EditorState): Target | null {
  if (!(state.selection instanceof CellSelection) && !cellAround(state.selection.$head)) return null;
  const r = selectedRect(state);
  return { table: r.table, tablePos: r.tableStart - 1, map: r.map, rect: { left: r.left, top: r.top, right: r.right, bottom: r.bottom } };
}

function gridCells(table: PMNode, map: TableMap): GridCell[] {
  const seen = new Set<number>();
  const out: GridCell[] = [];
  for (const offset of map.map) {
    if (seen.has(offset)) continue;
    seen.add(offset);
    const r = map.findCell(offset);
    out.push({ node: table.nodeAt(offset)!, top: r.top, left: r.left, width: r.right - r.left, height: r.bottom - r.top });
  }
  return out;
}

/** Builds a table from grid cells, one row per entry of `rows` (the old row index whose attributes it keeps). */
function buildTable(table: PMNode, cells: GridCell[], rows: number[]): PMNode | null {
  const out: PMNode[] = [];
  for (let i = 0; i < rows.length; i++) {
    const own = cells.filter((c) => c.top === i).sort((a, b) => a.left - b.left);
    if (own.length === 0) return null;
    const row = table.child(rows[i]);
    out.push(row.type.create(row.attrs, own.map((c) => c.node.type.create({ ...c.node.attrs, colspan: c.width, rowspan: c.height }, c.node.content, c.node.marks))));
  }
  return table.type.create(table.attrs, out);
}

const inside = (c: GridCell, r: Rect) => c.left >= r.left && c.left + c.width <= r.right && c.top >= r.top && c.top + c.height <= r.bottom;
const overlaps = (c: GridCell, r: Rect) => c.left < r.right && c.left + c.width > r.left && c.top < r.bottom && c.top + c.height > r.top;
/** Whether a merged cell crosses one of the rectangle's edges. */
const cuts = (cells: GridCell[], r: Rect) => cells.some((c) => overlaps(c, r) && !inside(c, r));

function isWhole(t: Target, axis: Axis): boolean {
  return axis === "row" ? t.rect.left === 0 && t.rect.right === t.map.width : t.rect.top === 0 && t.rect.bottom === t.map.height;
}

/** Whether the selection is whole rows or whole columns (a cell selection across the table). */
export function selectedAxis(state: EditorState): Axis | null {
  const sel = state.selection;
  if (!(sel instanceof CellSelection)) return null;
  if (sel.isRowSelection()) return "row";
  if (sel.isColSelection()) return "column";
  return null;
}

function replaceTable(tr: Transaction, t: Target, next: PMNode): void {
  tr.replaceWith(t.tablePos, t.tablePos + t.table.nodeSize, next);
}

function selectCells(tr: Transaction, tablePos: number, rect: Rect): void {
  const table = tr.doc.nodeAt(tablePos)!;
  const map = TableMap.get(table);
  const a = tablePos + 1 + map.map[rect.top * map.width + rect.left];
  const b = tablePos + 1 + map.map[(rect.bottom - 1) * map.width + rect.right - 1];
  tr.setSelection(CellSelection.create(tr.doc, a, b));
}

function caretAt(tr: Transaction, tablePos: number, row: number, col: number): void {
  const table = tr.doc.nodeAt(tablePos)!;
  const map = TableMap.get(table);
  const pos = tablePos + 1 + map.map[Math.min(row, map.height - 1) * map.width + Math.min(col, map.width - 1)];
  tr.setSelection(TextSelection.create(tr.doc, pos + 1));
}

function setColors(tr: Transaction, tablePos: number, colors: ColumnColor[]): void {
  tr.setNodeAttribute(tablePos, "columnColors", writeColumnColors(colors));
}

function run(view: EditorView, build: (tr: Transaction, t: Target) => string | boolean, notify: Notify): boolean {
  const t = tableTarget(view.state);
  if (!t || !view.editable) return false;
  const tr = view.state.tr;
  const result = build(tr, t);
  if (typeof result === "string") {
    notify(result);
    return false;
  }
  if (!result || !tr.docChanged) return false;
  dispatchOwnStep(view, tr.scrollIntoView());
  return true;
}

/** Inserts one row above or below the selection, or one column left or right of it. */
export function insertLine(view: EditorView, axis: Axis, after: boolean, notify: Notify): boolean {
  return run(
    view,
    (tr, t) => {
      if (axis === "row" && t.map.height >= MAX_TABLE_ROWS) return ROW_LIMIT_NOTICE;
      if (axis === "column" && t.map.width >= MAX_TABLE_COLUMNS) return COLUMN_LIMIT_NOTICE;
      const command = axis === "row" ? (after ? addRowAfter : addRowBefore) : after ? addColumnAfter : addColumnBefore;
      let done: Transaction | null = null;
      command(view.state, (next) => (done = next));
      if (!done) return false;
      for (const step of (done as Transaction).steps) tr.step(step);
      if (axis === "column") {
        const at = after ? t.rect.right : t.rect.left;
        const colors = readColumnColors(t.table.attrs.columnColors);
        if (colors.length >= at) {
          colors.splice(at, 0, { text: null, background: null });
          setColors(tr, t.tablePos, colors);
        }
      }
      return true;
    },
    notify,
  );
}

/** Removes the selected rows or columns; all of them deletes the table's block. */
export function deleteLines(view: EditorView, axis: Axis, notify: Notify): boolean {
  return run(
    view,
    (tr, t) => {
      const { rect, map, table } = t;
      const all = axis === "row" ? rect.top === 0 && rect.bottom === map.height : rect.left === 0 && rect.right === map.width;
      if (all) {
        const block = blockAtPos(tr.doc, tr.doc.resolve(t.tablePos).before());
        if (!block) return false;
        removeBlock(tr, block, false);
        return true;
      }
      const lo = axis === "row" ? rect.top : rect.left;
      const hi = axis === "row" ? rect.bottom : rect.right;
      const shift = (n: number) => (n >= hi ? n - (hi - lo) : n);
      const cells: GridCell[] = [];
      for (const c of gridCells(table, map)) {
        const start = axis === "row" ? c.top : c.left;
        const size = axis === "row" ? c.height : c.width;
        const kept = size - Math.max(0, Math.min(start + size, hi) - Math.max(start, lo));
        if (kept <= 0) continue;
        const from = start < lo ? start : start >= hi ? shift(start) : lo;
        if (axis === "row") cells.push({ ...c, top: from, height: kept });
        else cells.push({ ...c, left: from, width: kept, node: trimWidths(c.node, start, lo, hi) });
      }
      const rows = axis === "row" ? [...Array(map.height).keys()].filter((r) => r < lo || r >= hi) : [...Array(map.height).keys()];
      const next = buildTable(table, cells, rows);
      if (!next) return KEEP_CELL_NOTICE;
      replaceTable(tr, t, next);
      if (axis === "column") {
        const colors = readColumnColors(table.attrs.columnColors);
        if (colors.length > lo) {
          colors.splice(lo, hi - lo);
          setColors(tr, t.tablePos, colors);
        }
      }
      caretAt(tr, t.tablePos, axis === "row" ? lo : 0, axis === "column" ? lo : 0);
      return true;
    },
    notify,
  );
}

/** A cell's stored widths without the removed columns. */
function trimWidths(cell: PMNode, start: number, lo: number, hi: number): PMNode {
  const widths = cell.attrs.colwidth as number[] | null;
  if (!Array.isArray(widths)) return cell;
  const kept = widths.filter((_, i) => start + i < lo || start + i >= hi);
  return cell.type.create({ ...cell.attrs, colwidth: kept.length ? kept : null }, cell.content, cell.marks);
}

/** Empties every selected cell. */
export function clearCells(view: EditorView, notify: Notify): boolean {
  return run(
    view,
    (tr, t) => {
      const positions = [...new Set(t.map.cellsInRect(t.rect))].map((offset) => t.tablePos + 1 + offset).sort((a, b) => b - a);
      for (const pos of positions) {
        const node = tr.doc.nodeAt(pos)!;
        if (node.content.size) tr.delete(pos + 1, pos + node.nodeSize - 1);
      }
      return true;
    },
    notify,
  );
}

/** Copies the selected whole rows below them, or the selected whole columns right of them. */
export function duplicateLines(view: EditorView, axis: Axis, notify: Notify): boolean {
  return run(
    view,
    (tr, t) => {
      if (!isWhole(t, axis)) return false;
      const { rect, map, table } = t;
      const count = axis === "row" ? rect.bottom - rect.top : rect.right - rect.left;
      if (axis === "row" && map.height + count > MAX_TABLE_ROWS) return ROW_LIMIT_NOTICE;
      if (axis === "column" && map.width + count > MAX_TABLE_COLUMNS) return COLUMN_LIMIT_NOTICE;
      const cells = gridCells(table, map);
      if (cuts(cells, rect)) return UNMERGE_NOTICE;
      const out: GridCell[] = [];
      for (const c of cells) {
        const start = axis === "row" ? c.top : c.left;
        const moved = start >= (axis === "row" ? rect.bottom : rect.right);
        const placed = moved ? (axis === "row" ? { ...c, top: c.top + count } : { ...c, left: c.left + count }) : c;
        out.push(placed);
        if (inside(c, rect)) out.push(axis === "row" ? { ...c, top: c.top + count } : { ...c, left: c.left + count });
      }
      const rows = axis === "row" ? [...Array(map.height + count).keys()].map((r) => (r < rect.bottom ? r : r - count)) : [...Array(map.height).keys()];
      const next = buildTable(table, out, rows);
      if (!next) return KEEP_CELL_NOTICE;
      replaceTable(tr, t, next);
      if (axis === "column") {
        const colors = readColumnColors(table.attrs.columnColors);
        if (colors.length > rect.left) {
          colors.splice(rect.right, 0, ...colors.slice(rect.left, rect.right).map((c) => c ?? { text: null, background: null }));
          setColors(tr, t.tablePos, colors);
        }
      }
      selectCells(tr, t.tablePos, axis === "row" ? { ...rect, top: rect.bottom, bottom: rect.bottom + count } : { ...rect, left: rect.right, right: rect.right + count });
      return true;
    },
    notify,
  );
}

/** Merges the selected cells into the top-left one. */
export function mergeSelectedCells(view: EditorView, notify: Notify): boolean {
  return run(
    view,
    (tr, t) => {
      if (!(view.state.selection instanceof CellSelection)) return false;
      const { rect, map, table } = t;
      const cells = gridCells(table, map);
      const selected = cells.filter((c) => overlaps(c, rect));
      if (selected.length < 2) return false;
      if (cuts(cells, rect)) return UNMERGE_NOTICE;
      const removed = new Set<number>();
      for (let r = rect.top + 1; r < rect.bottom; r++) if (cells.every((c) => c.top !== r || inside(c, rect))) removed.add(r);
      const removedIn = (top: number, height: number) => [...removed].filter((r) => r >= top && r < top + height).length;
      const first = selected.find((c) => c.top === rect.top && c.left === rect.left)!;
      const parts: PMNode[] = [];
      const hardBreak = view.state.schema.nodes.hardBreak;
      for (const c of [...selected].sort((a, b) => a.top - b.top || a.left - b.left)) {
        if (c.node.content.size === 0) continue;
        if (parts.length) parts.push(hardBreak.create());
        c.node.content.forEach((n) => void parts.push(n));
      }
      const widths = selected
        .filter((c) => c.top === rect.top)
        .sort((a, b) => a.left - b.left)
        .flatMap((c) => (Array.isArray(c.node.attrs.colwidth) ? c.node.attrs.colwidth : Array(c.width).fill(0)));
      const colwidth = widths.some((w) => w > 0) ? widths : null;
      const rowIndex = (r: number) => r - [...removed].filter((x) => x < r).length;
      const out: GridCell[] = [];
      for (const c of cells) {
        if (c === first) {
          const node = c.node.type.create({ ...c.node.attrs, colwidth }, Fragment.from(parts));
          out.push({ node, top: rowIndex(c.top), left: rect.left, width: rect.right - rect.left, height: rect.bottom - rect.top - removed.size });
        } else if (!overlaps(c, rect)) out.push({ ...c, top: rowIndex(c.top), height: c.height - removedIn(c.top, c.height) });
      }
      const rows = [...Array(map.height).keys()].filter((r) => !removed.has(r));
      const next = buildTable(table, out, rows);
      if (!next) return KEEP_CELL_NOTICE;
      replaceTable(tr, t, next);
      const at = { left: rect.left, top: rect.top, right: rect.left + 1, bottom: rect.top + 1 };
      selectCells(tr, t.tablePos, at);
      return true;
    },
    notify,
  );
}

/** Splits a merged cell back into single cells (the table engine's split). */
export function splitSelectedCell(view: EditorView): boolean {
  if (!view.editable) return false;
  let done: Transaction | null = null;
  splitCell(view.state, (tr) => (done = tr));
  if (!done) return false;
  dispatchOwnStep(view, done);
  return true;
}

/**
 * Moves the rows (or columns) `from`..`to` (exclusive) to the boundary `to`
 * counts before; column colours move along and the moved lines become the selection.
 */
export function moveLines(view: EditorView, axis: Axis, from: number, to: number, boundary: number, notify: Notify): boolean {
  return run(
    view,
    (tr, t) => {
      const { map, table } = t;
      const size = axis === "row" ? map.height : map.width;
      if (from < 0 || to > size || from >= to || boundary < 0 || boundary > size) return false;
      if (boundary >= from && boundary <= to) return false;
      const cells = gridCells(table, map);
      const range = axis === "row" ? { left: 0, right: map.width, top: from, bottom: to } : { left: from, right: to, top: 0, bottom: map.height };
      const crossesBoundary = cells.some((c) => (axis === "row" ? c.top < boundary && c.top + c.height > boundary : c.left < boundary && c.left + c.width > boundary));
      if (cuts(cells, range) || crossesBoundary) return UNMERGE_NOTICE;
      // The new order of the lines: old index at each new place.
      const order = [...Array(size).keys()].filter((i) => i < from || i >= to);
      const at = order.filter((i) => i < boundary).length;
      order.splice(at, 0, ...[...Array(to - from).keys()].map((i) => from + i));
      const place = new Map(order.map((old, i) => [old, i]));
      const out = cells.map((c) => (axis === "row" ? { ...c, top: place.get(c.top)! } : { ...c, left: place.get(c.left)! }));
      const next = buildTable(table, out, axis === "row" ? order : [...Array(map.height).keys()]);
      if (!next) return KEEP_CELL_NOTICE;
      replaceTable(tr, t, next);
      if (axis === "column") {
        const colors = readColumnColors(table.attrs.columnColors);
        if (colors.length > Math.min(from, boundary)) {
          const filled = order.map((old) => colors[old] ?? { text: null, background: null });
          setColors(tr, t.tablePos, filled);
        }
      }
      const moved = axis === "row" ? { left: 0, right: map.width, top: at, bottom: at + to - from } : { top: 0, bottom: map.height, left: at, right: at + to - from };
      selectCells(tr, t.tablePos, moved);
      return true;
    },
    notify,
  );
}

/** Toggles the table's header row or header column. */
export function toggleHeaderLine(view: EditorView, axis: Axis): boolean {
  const t = tableTarget(view.state);
  if (!t || !view.editable) return false;
  const attr = axis === "row" ? "headerRow" : "headerColumn";
  dispatchOwnStep(view, view.state.tr.setNodeAttribute(t.tablePos, attr, t.table.attrs[attr] !== true));
  return true;
}

/** Sets the text or background colour of the selected columns, rows or cells; null clears. */
export function colorSelection(view: EditorView, kind: Axis | "cells", which: "text" | "background", color: string | null): boolean {
  const t = tableTarget(view.state);
  if (!t || !view.editable) return false;
  const tr = view.state.tr;
  const attr = which === "text" ? "textColor" : "backgroundColor";
  if (kind === "column") {
    const colors = readColumnColors(t.table.attrs.columnColors);
    for (let c = t.rect.left; c < t.rect.right; c++) colors[c] = { ...(colors[c] ?? { text: null, background: null }), [which]: color };
    for (let i = 0; i < colors.length; i++) colors[i] ??= { text: null, background: null };
    setColors(tr, t.tablePos, colors);
  } else if (kind === "row") {
    let pos = t.tablePos + 1;
    for (let r = 0; r < t.table.childCount; r++) {
      if (r >= t.rect.top && r < t.rect.bottom) tr.setNodeAttribute(pos, attr, color);
      pos += t.table.child(r).nodeSize;
    }
  } else for (const offset of new Set(t.map.cellsInRect(t.rect))) tr.setNodeAttribute(t.tablePos + 1 + offset, attr, color);
  dispatchOwnStep(view, tr);
  return true;
}

/** The colour the menu shows as current: the column's entry, the first row's or the first cell's value. */
export function currentColor(state: EditorState, kind: Axis | "cells", which: "text" | "background"): string | null {
  const t = tableTarget(state);
  if (!t) return null;
  if (kind === "column") return readColumnColors(t.table.attrs.columnColors)[t.rect.left]?.[which] ?? null;
  const attr = which === "text" ? "textColor" : "backgroundColor";
  if (kind === "row") return (t.table.child(t.rect.top).attrs[attr] as string | null) ?? null;
  return (t.table.nodeAt(t.map.map[t.rect.top * t.map.width + t.rect.left])!.attrs[attr] as string | null) ?? null;
}

/** Whether the selection's cell is merged (for "Split cell"). */
export function selectionIsMerged(state: EditorState): boolean {
  const t = tableTarget(state);
  if (!t) return false;
  const cell = t.table.nodeAt(t.map.map[t.rect.top * t.map.width + t.rect.left])!;
  return cell.attrs.colspan > 1 || cell.attrs.rowspan > 1;
}

/** Selects whole row `index` or column `index` of the table at `tablePos`. */
export function selectLine(tr: Transaction, tablePos: number, axis: Axis, index: number): Transaction {
  const map = TableMap.get(tr.doc.nodeAt(tablePos)!);
  selectCells(tr, tablePos, axis === "row" ? { left: 0, right: map.width, top: index, bottom: index + 1 } : { left: index, right: index + 1, top: 0, bottom: map.height });
  return tr;
}

/** Clears every stored column width of the table block `blockId`, as one undo step. */
export function fitBlockToWidth(view: EditorView, blockId: string): boolean {
  const entry = blockIndex(view.state.doc).entries.find((e) => e.id === blockId);
  if (!entry || entry.type !== "table" || !view.editable) return false;
  const tr = view.state.tr;
  if (!fitToWidth(tr, entry.pos + 1)) return false;
  dispatchOwnStep(view, tr);
  return true;
}
