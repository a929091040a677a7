// The table block: a scrolling box around the table, its column widths, and
// the bars that add rows and columns (a click adds one, a drag sets the count).
import type { Node as PMNode } from "@tiptap/pm/model";
import { CellSelection, TableMap, cellAround, updateColumnsOnResize } from "@tiptap/pm/tables";
import type { EditorView, NodeView, ViewMutationRecord } from "@tiptap/pm/view";
import { holdUndoStep } from "../collaboration";
import { dispatchOwnStep } from "../ownStep";
import { el } from "../views/atomView";
import { resizeByCount, tableSize, type Axis } from "./tableCommands";
import { moveLines, selectLine, selectedAxis } from "./tableActions";
import type { TableMenuRequest } from "./tableMenuState";
import { followBleed } from "./tableBleed";

/** Opens the table menu for the current selection. */
export type MenuOpener = (request: TableMenuRequest) => void;

const views = new WeakMap<Element, TableBlockView>();

/** The table view drawn at a table's DOM, if any. */
export function tableViewAt(dom: Element | null): TableBlockView | undefined {
  const box = dom?.closest(".qv-table");
  return box ? views.get(box) : undefined;
}

export const DEFAULT_COLUMN_WIDTH = 120;
const MIN_STEP = 8;

type NoticeSink = (message: string) => void;

/** The count a drag sets: the starting count plus the travel divided by one step, rounded toward zero. */
export function draggedCount(start: number, travel: number, size: number): number {
  const step = Math.max(MIN_STEP, size / Math.max(1, start));
  return Math.max(1, start + Math.trunc(travel / step));
}

export class TableBlockView implements NodeView {
  readonly dom: HTMLElement;
  readonly contentDOM: HTMLElement;
  private readonly table: HTMLTableElement;
  private readonly colgroup: HTMLTableColElement;
  private node: PMNode;
  private endDrag: (() => void) | null = null;
  private readonly grips: Record<Axis, HTMLElement> | null;
  private readonly cellOptions: HTMLElement | null;
  private readonly inner: HTMLElement;
  /** The row and column the grips stand for. */
  private gripAt = { row: 0, column: 0 };
  private readonly stopBleed: () => void;

  constructor(
    node: PMNode,
    private readonly cellMinWidth: number,
    private readonly view: EditorView,
    private readonly notice: NoticeSink = () => {},
    private readonly openMenu: MenuOpener | null = null,
  ) {
    this.node = node;
    this.dom = el("div", { class: "qv-table", "data-content-type": "table" });
    const scroller = el("div", { class: "qv-table-scroll" });
    const inner = el("div", { class: "qv-table-inner" });
    this.table = el("table");
    this.colgroup = el("colgroup") as HTMLTableColElement;
    this.contentDOM = el("tbody");
    this.table.append(this.colgroup, this.contentDOM);
    inner.append(this.table);
    this.inner = inner;
    if (view.editable) inner.append(this.bar("row"), this.bar("column"));
    if (view.editable && openMenu) {
      this.grips = { row: this.grip("row"), column: this.grip("column") };
      this.cellOptions = this.control("Cell options", "qv-table-cell-options", () => this.open("cells", this.cellOptions!));
      inner.append(this.grips.row, this.grips.column, this.cellOptions);
      this.table.addEventListener("pointerover", (e) => {
        const td = (e.target as Element).closest?.("td");
        if (td && this.table.contains(td)) this.showGrips(td);
      });
    } else {
      this.grips = null;
      this.cellOptions = null;
    }
    // Widens the scroll area by the right bleed, so the last column can scroll clear of the margin.
    const spacer = el("div", { class: "qv-table-spacer", contenteditable: "false" });
    scroller.append(inner, spacer);
    this.dom.append(scroller);
    views.set(this.dom, this);
    this.stopBleed = followBleed(this.dom);
    this.draw();
  }

  private control(label: string, className: string, run: () => void): HTMLElement {
    const button = el("button", { type: "button", class: className, contenteditable: "false", "data-qv-control": "", "aria-label": label, title: label, hidden: "" });
    button.addEventListener("mousedown", (e) => e.preventDefault());
    button.addEventListener("click", (e) => {
      e.preventDefault();
      run();
    });
    return button;
  }

  private grip(axis: Axis): HTMLElement {
    const button = this.control(axis === "row" ? "Row options" : "Column options", `qv-table-grip is-${axis}`, () => {
      if (this.dragged) {
        this.dragged = false;
        return;
      }
      const pos = this.tablePos();
      if (pos === null) return;
      const index = axis === "row" ? this.gripAt.row : this.gripAt.column;
      this.view.dispatch(selectLine(this.view.state.tr, pos, axis, index));
      this.open(axis, this.grips![axis]);
    });
    button.addEventListener("pointerdown", (e) => this.startMove(e, axis, button));
    return button;
  }

  private dragged = false;

  /** The lines a grip drag moves: the selected ones when the grip is among them, else the grip's own. */
  private movedRange(axis: Axis): [number, number] {
    const index = axis === "row" ? this.gripAt.row : this.gripAt.column;
    const sel = this.view.state.selection;
    const pos = this.tablePos();
    if (pos !== null && selectedAxis(this.view.state) === axis && sel instanceof CellSelection && sel.$anchorCell.start(-1) === pos + 1) {
      const map = TableMap.get(this.node);
      const a = map.findCell(sel.$anchorCell.pos - pos - 1);
      const b = map.findCell(sel.$headCell.pos - pos - 1);
      const lo = axis === "row" ? Math.min(a.top, b.top) : Math.min(a.left, b.left);
      const hi = axis === "row" ? Math.max(a.bottom, b.bottom) : Math.max(a.right, b.right);
      if (index >= lo && index < hi) return [lo, hi];
    }
    return [index, index + 1];
  }

  /** Screen coordinates of the boundaries between rows or columns, from the first to the last edge. */
  private boundaries(axis: Axis): number[] {
    const rows = [...this.table.rows];
    if (axis === "row") return [rows[0].getBoundingClientRect().top, ...rows.map((r) => r.getBoundingClientRect().bottom)];
    const edges = [this.table.getBoundingClientRect().left];
    for (const cell of rows[0]?.cells ?? []) {
      const r = cell.getBoundingClientRect();
      const span = Math.max(1, cell.colSpan);
      for (let i = 1; i <= span; i++) edges.push(r.left + (r.width * i) / span);
    }
    return edges;
  }

  private startMove(e: PointerEvent, axis: Axis, grip: HTMLElement): void {
    if (e.button !== 0 || !this.view.editable) return;
    const [from, to] = this.movedRange(axis);
    const start = { x: e.clientX, y: e.clientY };
    let ghost: HTMLElement | null = null;
    let line: HTMLElement | null = null;
    let boundary = -1;
    grip.setPointerCapture?.(e.pointerId);
    const move = (ev: PointerEvent) => {
      if (!ghost && Math.hypot(ev.clientX - start.x, ev.clientY - start.y) <= 4) return;
      if (!ghost) {
        const n = to - from;
        ghost = el("div", { class: "qv-table-ghost" }, `${n} ${axis}${n === 1 ? "" : "s"}`);
        line = el("div", { class: `qv-table-drop-line is-${axis}` });
        document.body.append(ghost);
        this.inner.append(line);
      }
      Object.assign(ghost.style, { left: `${ev.clientX + 12}px`, top: `${ev.clientY + 12}px` });
      const edges = this.boundaries(axis);
      const at = axis === "row" ? ev.clientY : ev.clientX;
      boundary = edges.reduce((best, v, i) => (Math.abs(v - at) < Math.abs(edges[best] - at) ? i : best), 0);
      const base = this.inner.getBoundingClientRect();
      const table = this.table.getBoundingClientRect();
      if (axis === "row") Object.assign(line!.style, { top: `${edges[boundary] - base.top - 1}px`, left: `${table.left - base.left}px`, width: `${table.width}px` });
      else Object.assign(line!.style, { left: `${edges[boundary] - base.left - 1}px`, top: `${table.top - base.top}px`, height: `${table.height}px` });
    };
    const finish = (commit: boolean) => {
      grip.removeEventListener("pointermove", move);
      grip.removeEventListener("pointerup", up);
      grip.removeEventListener("pointercancel", cancel);
      window.removeEventListener("keydown", key, true);
      const wasDrag = ghost !== null;
      ghost?.remove();
      line?.remove();
      this.endDrag = null;
      // The click that follows a drag's release opens no menu.
      this.dragged = wasDrag;
      if (wasDrag) setTimeout(() => (this.dragged = false), 0);
      if (wasDrag && commit && boundary >= 0) moveLines(this.view, axis, from, to, boundary, this.notice);
    };
    const up = () => finish(true);
    const cancel = () => finish(false);
    const key = (ev: KeyboardEvent) => {
      if (ev.key !== "Escape") return;
      ev.preventDefault();
      ev.stopPropagation();
      finish(false);
    };
    grip.addEventListener("pointermove", move);
    grip.addEventListener("pointerup", up);
    grip.addEventListener("pointercancel", cancel);
    window.addEventListener("keydown", key, true);
    this.endDrag = cancel;
  }

  private open(kind: TableMenuRequest["kind"], from: HTMLElement): void {
    const box = from.getBoundingClientRect();
    this.openMenu?.({ kind, left: box.left, top: box.top, bottom: box.bottom });
  }

  /** Puts the row grip beside the cell's row and the column grip above its column. */
  showGrips(td: HTMLTableCellElement): void {
    if (!this.grips) return;
    const pos = this.tablePos();
    if (pos === null) return;
    const cellPos = this.view.posAtDOM(td, 0) - 1;
    const offset = cellPos - pos - 1;
    const map = TableMap.get(this.node);
    if (!map.map.includes(offset)) return;
    const rect = map.findCell(offset);
    this.gripAt = { row: rect.top, column: rect.left };
    const base = this.inner.getBoundingClientRect();
    const cell = td.getBoundingClientRect();
    const row = td.parentElement!.getBoundingClientRect();
    const table = this.table.getBoundingClientRect();
    Object.assign(this.grips.row.style, { top: `${row.top - base.top}px`, height: `${row.height}px` });
    const width = cell.width / (rect.right - rect.left);
    this.grips.column.hidden = width < 12;
    Object.assign(this.grips.column.style, { left: `${cell.left - base.left + 4}px`, width: `${width - 8}px`, top: `${table.top - base.top - 12}px` });
    this.grips.row.hidden = false;
    this.markActive();
  }

  /** Marks the grips of a selected row or column and places "Cell options" on a cell selection. */
  markActive(): void {
    if (!this.grips || !this.cellOptions) return;
    const sel = this.view.state.selection;
    const axis = selectedAxis(this.view.state);
    const pos = this.tablePos();
    const inThis = pos !== null && sel instanceof CellSelection && sel.$anchorCell.start(-1) === pos + 1;
    let rowOn = false;
    let colOn = false;
    if (inThis && axis) {
      const map = TableMap.get(this.node);
      const a = map.findCell(sel.$anchorCell.pos - pos! - 1);
      const b = map.findCell(sel.$headCell.pos - pos! - 1);
      const lo = { row: Math.min(a.top, b.top), col: Math.min(a.left, b.left) };
      const hi = { row: Math.max(a.bottom, b.bottom), col: Math.max(a.right, b.right) };
      rowOn = axis === "row" && this.gripAt.row >= lo.row && this.gripAt.row < hi.row;
      colOn = axis === "column" && this.gripAt.column >= lo.col && this.gripAt.column < hi.col;
    }
    this.grips.row.classList.toggle("is-active", rowOn);
    this.grips.column.classList.toggle("is-active", colOn);
    const cells = inThis && !axis ? this.table.querySelectorAll("td.selectedCell") : null;
    this.cellOptions.hidden = !cells || cells.length === 0;
    if (cells && cells.length) {
      const base = this.inner.getBoundingClientRect();
      let top = Infinity;
      let right = -Infinity;
      cells.forEach((c) => {
        const r = c.getBoundingClientRect();
        top = Math.min(top, r.top);
        right = Math.max(right, r.right);
      });
      Object.assign(this.cellOptions.style, { left: `${right - base.left - 10}px`, top: `${top - base.top - 10}px` });
    }
  }

  /** The selection left this table: its grips show on hover only. */
  leave(): void {
    this.inner.classList.remove("has-caret");
    this.markActive();
  }

  /** Follows the selection: grips for the caret's cell, "Cell options" for a cell selection. */
  followSelection(): void {
    this.inner.classList.add("has-caret");
    const $cell = cellAround(this.view.state.selection.$head);
    const td = $cell ? (this.view.nodeDOM($cell.pos) as HTMLTableCellElement | null) : null;
    if (td && this.table.contains(td)) this.showGrips(td);
    else this.markActive();
  }

  private bar(axis: Axis): HTMLElement {
    const bar = el("button", {
      type: "button",
      class: `qv-table-add is-${axis}`,
      contenteditable: "false",
      "data-qv-control": "",
      "aria-label": axis === "row" ? "Add row" : "Add column",
      title: axis === "row" ? "Click to add a row, drag to add or remove rows" : "Click to add a column, drag to add or remove columns",
    });
    bar.addEventListener("mousedown", (e) => e.preventDefault());
    bar.addEventListener("pointerdown", (e) => this.startDrag(e, axis, bar));
    return bar;
  }

  private tablePos(): number | null {
    if (this.view.isDestroyed || !this.dom.isConnected) return null;
    const pos = this.view.posAtDOM(this.dom, 0) - 1;
    if (pos < 0 || pos >= this.view.state.doc.content.size) return null;
    return this.view.state.doc.nodeAt(pos)?.type.name === "table" ? pos : null;
  }

  private count(axis: Axis): number {
    const size = tableSize(this.node);
    return axis === "row" ? size.rows : size.columns;
  }

  /** Sets the count; true when something changed. */
  private setCount(axis: Axis, wanted: number, ownStep: boolean): void {
    const pos = this.tablePos();
    if (pos === null) return;
    const tr = this.view.state.tr;
    const result = resizeByCount(tr, pos, axis, wanted);
    if (result.notice) this.notice(result.notice);
    if (!tr.docChanged) return;
    if (ownStep) dispatchOwnStep(this.view, tr);
    else this.view.dispatch(tr);
  }

  private startDrag(e: PointerEvent, axis: Axis, bar: HTMLElement): void {
    if (e.button !== 0 || !this.view.editable) return;
    e.preventDefault();
    this.endDrag?.();
    const start = this.count(axis);
    const rect = this.table.getBoundingClientRect();
    const size = axis === "row" ? rect.height : rect.width;
    const origin = axis === "row" ? e.clientY : e.clientX;
    let moved = false;
    let noticed = false;
    const release = holdUndoStep(this.view.state);
    bar.setPointerCapture?.(e.pointerId);
    const move = (ev: PointerEvent) => {
      const travel = (axis === "row" ? ev.clientY : ev.clientX) - origin;
      if (Math.abs(travel) > 3) moved = true;
      if (!moved) return;
      const wanted = draggedCount(start, travel, size);
      if (wanted === this.count(axis)) return;
      const pos = this.tablePos();
      if (pos === null) return;
      const tr = this.view.state.tr;
      const result = resizeByCount(tr, pos, axis, wanted);
      // The limit notice shows once per drag.
      if (result.notice && !noticed) {
        noticed = true;
        this.notice(result.notice);
      }
      if (tr.docChanged) this.view.dispatch(tr);
    };
    const finish = (how: "release" | "cancel" | "restore") => {
      bar.removeEventListener("pointermove", move);
      bar.removeEventListener("pointerup", up);
      bar.removeEventListener("pointercancel", cancel);
      bar.removeEventListener("lostpointercapture", cancel);
      window.removeEventListener("keydown", key, true);
      window.removeEventListener("blur", cancel);
      this.endDrag = null;
      if (how === "restore") this.setCount(axis, start, false);
      release();
      if (how === "release" && !moved) this.setCount(axis, start + 1, true);
    };
    const up = () => finish("release");
    const cancel = () => finish("cancel");
    const key = (ev: KeyboardEvent) => {
      if (ev.key !== "Escape") return;
      ev.preventDefault();
      ev.stopPropagation();
      finish("restore");
    };
    bar.addEventListener("pointermove", move);
    bar.addEventListener("pointerup", up);
    bar.addEventListener("pointercancel", cancel);
    bar.addEventListener("lostpointercapture", cancel);
    window.addEventListener("keydown", key, true);
    window.addEventListener("blur", cancel);
    this.endDrag = cancel;
  }

  private draw(): void {
    const a = this.node.attrs;
    this.dom.toggleAttribute("data-header-row", a.headerRow === true);
    this.dom.toggleAttribute("data-header-column", a.headerColumn === true);
    updateColumnsOnResize(this.node, this.colgroup, this.table, Math.max(this.cellMinWidth, DEFAULT_COLUMN_WIDTH));
  }

  update(node: PMNode): boolean {
    if (node.type !== this.node.type) return false;
    this.node = node;
    this.draw();
    return true;
  }

  ignoreMutation(record: ViewMutationRecord): boolean {
    if (record.type === "selection") return false;
    return !this.contentDOM.contains(record.target) || (record.type === "attributes" && (record.target === this.table || this.colgroup.contains(record.target)));
  }

  stopEvent(event: Event): boolean {
    const target = event.target as Element | null;
    return !!target?.closest?.("[data-qv-control]");
  }

  destroy(): void {
    views.delete(this.dom);
    this.stopBleed();
    this.endDrag?.();
  }
}
