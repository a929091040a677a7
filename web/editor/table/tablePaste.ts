// Pasting cells into a table: into a cell selection by the table engine's
// rule (the cells repeat or clip to the selection), or from the caret cell
// on, growing the table within its limits. The clipboard calls
// `pasteIntoTable` for cells or a table pasted while the caret is in a table;
// the same path serves the engine's own paste handling.
import { Fragment, Slice, type Node as PMNode } from "@tiptap/pm/model";
import type { EditorState, Transaction } from "@tiptap/pm/state";
import {
  CellSelection,
  TableMap,
  __clipCells as clipCells,
  __insertCells as insertCells,
  __pastedCells as pastedCells,
  cellAround,
} from "@tiptap/pm/tables";
import type { EditorView } from "@tiptap/pm/view";
import { MAX_TABLE_COLUMNS, MAX_TABLE_ROWS } from "@/content/blocks";
import { dispatchOwnStep } from "../ownStep";

export interface CutCount {
  kept: number;
  total: number;
}

const count = (n: number) => n.toLocaleString("en-US");

function notePart(noun: "row" | "column", cut: CutCount): string {
  return `the first ${count(cut.kept)} ${cut.kept === 1 ? noun : `${noun}s`} of ${count(cut.total)}`;
}

/** "Pasted the first 2 rows of 5 and the first 3 columns of 9", or null when nothing was cut. */
export function pastedNotice(rows: CutCount | null, columns: CutCount | null): string | null {
  const parts: string[] = [];
  if (rows && rows.kept < rows.total) parts.push(notePart("row", rows));
  if (columns && columns.kept < columns.total) parts.push(notePart("column", columns));
  return parts.length ? `Pasted ${parts.join(" and ")}` : null;
}

export interface TablePaste {
  tr: Transaction;
  /** The "Pasted …" notice when the cells were cut to the table's limits. */
  notice: string | null;
}

/** The size of the pasted table before an earlier converter clamped it, when it did. */
export interface PastedTotals {
  rows: number;
  columns: number;
}

/** A slice holding a table node, as a converter's table block gives it. */
export function tableSlice(table: PMNode): Slice {
  return new Slice(Fragment.from(table), 0, 0);
}

function runInsert(state: EditorState, tableStart: number, rect: { left: number; top: number }, cells: ReturnType<typeof pastedCells> & object): Transaction {
  let out: Transaction | null = null;
  insertCells(state, (tr) => (out = tr), tableStart, { ...rect, right: rect.left + cells.width, bottom: rect.top + cells.height }, cells);
  return out!;
}

/**
 * Pastes the slice's cells into the selection's table, or answers null when
 * the selection is not in a table or (for a caret) the slice holds no cells.
 */
export function tablePaste(state: EditorState, slice: Slice, totals: PastedTotals | null = null): TablePaste | null {
  const sel = state.selection;
  let cells = slice.size > 0 ? pastedCells(slice) : null;
  let tr: Transaction;
  let notice: string | null = null;
  if (sel instanceof CellSelection) {
    const table = sel.$anchorCell.node(-1);
    const start = sel.$anchorCell.start(-1);
    const rect = TableMap.get(table).rectBetween(sel.$anchorCell.pos - start, sel.$headCell.pos - start);
    if (!cells) {
      // Plain content fills every selected cell.
      const cell = state.schema.nodes.tableCell.createAndFill(null, inlineOfSlice(state, slice))!;
      cells = { width: 1, height: 1, rows: [Fragment.from(cell)] };
    }
    if (totals) notice = pastedNotice({ kept: cells.height, total: totals.rows }, { kept: cells.width, total: totals.columns });
    cells = clipCells(cells, rect.right - rect.left, rect.bottom - rect.top);
    tr = runInsert(state, start, rect, cells);
  } else {
    const $cell = cellAround(sel.$head);
    if (!$cell || !cells) return null;
    const table = $cell.node(-1);
    const start = $cell.start(-1);
    const at = TableMap.get(table).findCell($cell.pos - start);
    const width = Math.min(cells.width, MAX_TABLE_COLUMNS - at.left);
    const height = Math.min(cells.height, MAX_TABLE_ROWS - at.top);
    if (width <= 0 || height <= 0) return null;
    notice = pastedNotice(
      { kept: height, total: totals?.rows ?? cells.height },
      { kept: width, total: totals?.columns ?? cells.width },
    );
    if (width !== cells.width || height !== cells.height) cells = clipCells(cells, width, height);
    tr = runInsert(state, start, at, cells);
  }
  tr.setMeta("paste", true).setMeta("uiEvent", "paste");
  return { tr, notice };
}

/** The slice's inline content as a cell's content, text blocks joined by hard breaks. */
export function inlineOfSlice(state: EditorState, slice: Slice): Fragment {
  let inline = Fragment.empty;
  slice.content.descendants((node) => {
    if (node.isInline) {
      inline = inline.append(Fragment.from(node));
      return false;
    }
    if (node.isTextblock && inline.size > 0) inline = inline.append(Fragment.from(state.schema.nodes.hardBreak.create()));
    return true;
  });
  return inline;
}

/** Pastes into the view's table as one undo step, showing the notice; false when the paste is not a table paste. */
export function pasteIntoTable(view: EditorView, slice: Slice, notify: (message: string) => void, totals: PastedTotals | null = null): boolean {
  if (!view.editable) return false;
  const result = tablePaste(view.state, slice, totals);
  if (!result) return false;
  dispatchOwnStep(view, result.tr.scrollIntoView());
  if (result.notice) notify(result.notice);
  return true;
}
