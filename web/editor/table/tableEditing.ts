// Editing tables ("tableEditing", priority 600): the table engine's cell
// selection and column resizing, the keys inside tables, and the cells'
// header roles, colours and the caret's cell.
import { Extension } from "@tiptap/core";
import "./table.css";
import type { Node as PMNode } from "@tiptap/pm/model";
import { NodeSelection, Plugin, PluginKey, TextSelection, type EditorState, type Transaction } from "@tiptap/pm/state";
import { CellSelection, TableMap, cellAround, columnResizing, goToNextCell, nextCell, tableEditing } from "@tiptap/pm/tables";
import { Decoration, DecorationSet, type EditorView } from "@tiptap/pm/view";
import { readColumnColors } from "@/content/blocks";
import { rangedDecorations } from "../views/rangedDecorations";
import type { EditorRuntime } from "../runtime";
import { dispatchOwnStep } from "../ownStep";
import { resizeByCount } from "./tableCommands";
import { TableBlockView, tableViewAt, type MenuOpener } from "./tableView";
import { duplicateLines, selectedAxis } from "./tableActions";
import { pasteIntoTable } from "./tablePaste";
import { withChangedTablesOnly } from "./changedTables";

export const MIN_COLUMN_WIDTH = 40;

interface CellAt {
  $cell: ReturnType<typeof cellAround> & object;
  table: PMNode;
  tablePos: number;
  map: TableMap;
  /** Index of the cell in the map. */
  rect: { left: number; top: number; right: number; bottom: number };
}

function cellAt(state: EditorState): CellAt | null {
  const $cell = cellAround(state.selection.$head);
  if (!$cell) return null;
  const table = $cell.node(-1);
  const tablePos = $cell.before(-1);
  const map = TableMap.get(table);
  const rect = map.findCell($cell.pos - tablePos - 1);
  return { $cell, table, tablePos, map, rect };
}

/** Puts the caret at the start of the cell at (row, col) of the table at `tablePos`. */
function caretInCell(tr: Transaction, tablePos: number, row: number, col: number, end = false): void {
  const table = tr.doc.nodeAt(tablePos)!;
  const map = TableMap.get(table);
  const cellPos = tablePos + 1 + map.map[Math.min(row, map.height - 1) * map.width + Math.min(col, map.width - 1)];
  const cell = tr.doc.nodeAt(cellPos)!;
  tr.setSelection(TextSelection.create(tr.doc, end ? cellPos + cell.nodeSize - 1 : cellPos + 1));
}

function addRowAndGo(view: EditorView, at: CellAt, col: number, notice: (m: string) => void): boolean {
  const tr = view.state.tr;
  const result = resizeByCount(tr, at.tablePos, "row", at.map.height + 1);
  if (result.notice) notice(result.notice);
  if (!tr.docChanged) return true;
  caretInCell(tr, at.tablePos, at.map.height, col);
  dispatchOwnStep(view, tr.scrollIntoView());
  return true;
}

function cellTextSelected(state: EditorState, at: CellAt): boolean {
  const { from, to } = state.selection;
  const start = at.$cell.pos + 1;
  const end = at.$cell.pos + at.$cell.nodeAfter!.nodeSize - 1;
  return from === start && to === end;
}

const SHIFT_ARROWS: Record<string, ["horiz" | "vert", -1 | 1]> = {
  ArrowLeft: ["horiz", -1],
  ArrowRight: ["horiz", 1],
  ArrowUp: ["vert", -1],
  ArrowDown: ["vert", 1],
};

/**
 * Shift with an arrow: a cell selection grows to the next cell that way (and
 * stays at the table's edge); from a caret at the edge of its cell's text, the
 * selection starts with the caret's cell and its neighbour. Elsewhere in the
 * text the key extends the text selection as usual.
 */
function extendCells(view: EditorView, at: CellAt | null, axis: "horiz" | "vert", dir: -1 | 1): boolean {
  const { state } = view;
  const sel = state.selection;
  if (sel instanceof CellSelection) {
    const next = nextCell(sel.$headCell, axis, dir);
    if (next) view.dispatch(state.tr.setSelection(new CellSelection(sel.$anchorCell, next)));
    return true;
  }
  if (!at) return false;
  const $head = sel.$head;
  const atEdge =
    axis === "horiz"
      ? dir < 0
        ? $head.parentOffset === 0
        : $head.parentOffset === $head.parent.content.size
      : view.endOfTextblock(dir < 0 ? "up" : "down");
  if (!atEdge) return false;
  const next = nextCell(at.$cell, axis, dir);
  view.dispatch(state.tr.setSelection(new CellSelection(at.$cell, next ?? at.$cell)));
  return true;
}

export function tableKeys(runtime: EditorRuntime | null) {
  const notice = (message: string) => runtime?.callbacks().onNotice?.({ id: "table-limit", message });
  const editableIn = (view: EditorView) => view.editable && (cellAround(view.state.selection.$head) !== null || view.state.selection instanceof CellSelection);
  return (view: EditorView, event: KeyboardEvent): boolean => {
    if (!editableIn(view) || event.isComposing) return false;
    const mod = event.ctrlKey || event.metaKey;
    const state = view.state;
    const at = cellAt(state);
    const key = event.key;
    const arrow = SHIFT_ARROWS[key];
    if (arrow && event.shiftKey && !mod && !event.altKey) return extendCells(view, at, arrow[0], arrow[1]);
    if (!at) return false;
    if (key === "Tab" && !mod && !event.altKey) {
      if (event.shiftKey) {
        goToNextCell(-1)(state, view.dispatch);
        return true;
      }
      if (goToNextCell(1)(state, view.dispatch)) return true;
      return addRowAndGo(view, at, 0, notice);
    }
    if (key === "Enter" && !event.shiftKey && !mod && !event.altKey) {
      if (at.rect.bottom < at.map.height) {
        const tr = state.tr;
        caretInCell(tr, at.tablePos, at.rect.bottom, at.rect.left);
        view.dispatch(tr.scrollIntoView());
        return true;
      }
      return addRowAndGo(view, at, at.rect.left, notice);
    }
    if (key === "a" && mod && !event.shiftKey && !event.altKey) {
      const empty = at.$cell.nodeAfter!.content.size === 0;
      if (!empty && !cellTextSelected(state, at)) {
        const start = at.$cell.pos + 1;
        view.dispatch(state.tr.setSelection(TextSelection.create(state.doc, start, start + at.$cell.nodeAfter!.content.size)));
        return true;
      }
      const sel = state.selection;
      const all = sel instanceof CellSelection && sel.$anchorCell.pos === at.tablePos + 1 + at.map.map[0] && sel.$headCell.pos === at.tablePos + 1 + at.map.map[at.map.map.length - 1];
      if (all) return false;
      const first = state.doc.resolve(at.tablePos + 1 + at.map.map[0]);
      const last = state.doc.resolve(at.tablePos + 1 + at.map.map[at.map.map.length - 1]);
      view.dispatch(state.tr.setSelection(new CellSelection(first, last)));
      return true;
    }
    if ((key === "Backspace" || key === "Delete") && !mod && state.selection.empty) {
      const $head = state.selection.$head;
      // Cells never merge by keyboard.
      if (key === "Backspace" && $head.parentOffset === 0) return true;
      if (key === "Delete" && $head.parentOffset === $head.parent.content.size) return true;
      return false;
    }
    if (key === "d" && mod && !event.shiftKey && !event.altKey) {
      const axis = selectedAxis(state);
      if (!axis) return false;
      duplicateLines(view, axis, notice);
      return true;
    }
    if (key === "Escape") {
      view.dispatch(state.tr.setSelection(NodeSelection.create(state.doc, at.tablePos)));
      return true;
    }
    return false;
  };
}

function cellDecorations(doc: PMNode, from: number, to: number): Decoration[] {
  const out: Decoration[] = [];
  doc.nodesBetween(from, to, (node, pos) => {
    if (node.type.name !== "table") return !node.isTextblock && !node.isAtom;
    const map = TableMap.get(node);
    const colors = readColumnColors(node.attrs.columnColors);
    const headerRow = node.attrs.headerRow === true;
    const headerColumn = node.attrs.headerColumn === true;
    for (const problem of map.problems ?? []) {
      if (problem.type !== "missing") continue;
      let rowEnd = pos + 1;
      for (let r = 0; r <= problem.row; r++) rowEnd += node.child(r).nodeSize;
      out.push(Decoration.widget(rowEnd - 1, () => padCells(problem.n), { side: 1, ignoreSelection: true, key: `pad-${problem.row}-${problem.n}` }));
    }
    const seen = new Set<number>();
    for (let i = 0; i < map.map.length; i++) {
      const offset = map.map[i];
      if (seen.has(offset)) continue;
      seen.add(offset);
      const cell = node.nodeAt(offset)!;
      const rect = map.findCell(offset);
      const row = node.child(rect.top);
      const attrs: Record<string, string> = {};
      if (headerRow && rect.top === 0) Object.assign(attrs, { role: "columnheader", scope: "col" });
      else if (headerColumn && rect.left === 0) Object.assign(attrs, { role: "rowheader", scope: "row" });
      const column = colors[rect.left];
      if (column && !cell.attrs.textColor && !row.attrs.textColor && column.text) attrs["data-text-color"] = column.text;
      if (column && !cell.attrs.backgroundColor && !row.attrs.backgroundColor && column.background) attrs["data-background-color"] = column.background;
      if (cell.attrs.textColor) attrs["data-text-color"] = cell.attrs.textColor;
      if (cell.attrs.backgroundColor) attrs["data-background-color"] = cell.attrs.backgroundColor;
      if (Object.keys(attrs).length) {
        const at = pos + 1 + offset;
        out.push(Decoration.node(at, at + cell.nodeSize, attrs));
      }
    }
    return false;
  });
  return out;
}

/** The cell selection's outline: "qv-sel-t/r/b/l" on the cells along each edge of its rectangle. */
export function selectionOutline(sel: CellSelection): Decoration[] {
  const table = sel.$anchorCell.node(-1);
  const start = sel.$anchorCell.start(-1);
  const map = TableMap.get(table);
  const rect = map.rectBetween(sel.$anchorCell.pos - start, sel.$headCell.pos - start);
  const out: Decoration[] = [];
  for (const offset of map.cellsInRect(rect)) {
    const cell = map.findCell(offset);
    const classes = [
      cell.top === rect.top && "qv-sel-t",
      cell.right === rect.right && "qv-sel-r",
      cell.bottom === rect.bottom && "qv-sel-b",
      cell.left === rect.left && "qv-sel-l",
    ].filter(Boolean);
    if (classes.length === 0) continue;
    const node = table.nodeAt(offset)!;
    out.push(Decoration.node(start + offset, start + offset + node.nodeSize, { class: classes.join(" ") }));
  }
  return out;
}

/** A non-editable cell spanning the columns a short row lacks. */
function padCells(count: number): HTMLElement {
  const td = document.createElement("td");
  td.className = "qv-table-pad";
  td.contentEditable = "false";
  td.colSpan = count;
  return td;
}

export const tablePresentationKey = new PluginKey<DecorationSet>("tablePresentation");

function presentationPlugin(): Plugin<DecorationSet> {
  return new Plugin<DecorationSet>({
    key: tablePresentationKey,
    state: rangedDecorations(cellDecorations),
    props: {
      decorations(state) {
        const set = tablePresentationKey.getState(state)!;
        if (state.selection instanceof CellSelection) return set.add(state.doc, selectionOutline(state.selection));
        const $cell = cellAround(state.selection.$head);
        if (!$cell) return set;
        const cell = $cell.nodeAfter!;
        return set.add(state.doc, [Decoration.node($cell.pos, $cell.pos + cell.nodeSize, { class: "qv-table-active" })]);
      },
    },
  });
}

/** Keeps the grips of the selection's table on its caret cell and its "Cell options" on a cell selection. */
function gripsPlugin(): Plugin {
  return new Plugin({
    key: new PluginKey("tableGrips"),
    view: () => {
      let last: TableBlockView | undefined;
      return {
        update(view) {
          const sel = view.state.selection;
          const $cell = sel instanceof CellSelection ? sel.$headCell : cellAround(sel.$head);
          const dom = $cell ? (view.nodeDOM($cell.pos) as Element | null) : null;
          const current = tableViewAt(dom);
          if (last && last !== current) last.leave();
          current?.followSelection();
          last = current;
        },
      };
    },
  });
}

export const TableEditing = Extension.create<{ runtime: EditorRuntime | null }>({
  name: "tableEditing",
  priority: 600,
  addOptions: () => ({ runtime: null }),
  addProseMirrorPlugins() {
    const runtime = this.options.runtime;
    const notice = (message: string) => runtime?.callbacks().onNotice?.({ id: "table-limit", message });
    const pasteNotice = (message: string) => runtime?.callbacks().onNotice?.({ id: "table-paste", message });
    const openMenu: MenuOpener | null = runtime ? (request) => runtime.tableUi.set(request) : null;
    class View extends TableBlockView {
      constructor(node: PMNode, cellMinWidth: number, view: EditorView) {
        super(node, cellMinWidth, view, notice, openMenu);
      }
    }
    return [
      columnResizing({ cellMinWidth: MIN_COLUMN_WIDTH, defaultCellMinWidth: 120, lastColumnResizable: true, View }),
      new Plugin({ key: new PluginKey("tableKeys"), props: { handleKeyDown: tableKeys(runtime) } }),
      // Cells pasted into a table keep to its limits (before the engine's own paste).
      new Plugin({ key: new PluginKey("tablePaste"), props: { handlePaste: (view, _event, slice) => pasteIntoTable(view, slice, pasteNotice) } }),
      withChangedTablesOnly(tableEditing({ allowTableNodeSelection: true })),
      presentationPlugin(),
      gripsPlugin(),
    ];
  },
});
