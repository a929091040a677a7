// The table block: a scrolling box around the table, its column widths, and
// the bars that add rows and columns (a click adds one, a drag sets the count).
import type { Node as PMNode } from "@tiptap/pm/model";
import { updateColumnsOnResize } from "@tiptap/pm/tables";
import type { EditorView, NodeView, ViewMutationRecord } from "@tiptap/pm/view";
import { holdUndoStep } from "../collaboration";
import { dispatchOwnStep } from "../ownStep";
import { el } from "../views/atomView";
import { resizeByCount, tableSize, type Axis } from "./tableCommands";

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

  constructor(
    node: PMNode,
    private readonly cellMinWidth: number,
    private readonly view: EditorView,
    private readonly notice: NoticeSink = () => {},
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
    if (view.editable) inner.append(this.bar("row"), this.bar("column"));
    scroller.append(inner);
    this.dom.append(scroller);
    this.draw();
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
    if (this.view.isDestroyed) return null;
    const pos = this.view.posAtDOM(this.dom, 0) - 1;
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
    this.endDrag?.();
  }
}
