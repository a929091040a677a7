// Column layouts side by side ("columnsView"): classes and shares on the
// layout and its columns, and the handles between columns that resize them.
import { Extension } from "@tiptap/core";
import "./columns.css";
import type { Node as PMNode } from "@tiptap/pm/model";
import { Plugin, PluginKey } from "@tiptap/pm/state";
import { Decoration, DecorationSet, type EditorView } from "@tiptap/pm/view";
import { rangedDecorations } from "../views/rangedDecorations";
import { dispatchOwnStep } from "../ownStep";
import { el } from "../views/atomView";
import { blockAtPos, caretAt, emptyParagraph, makeContainer } from "../structure/tree";

export const columnsViewKey = new PluginKey<DecorationSet>("nvColumnsView");
export const MIN_COLUMN_PX = 64;

/** Each column's share of the layout: a missing width counts as the average of the present ones (1 when none). */
export function columnShares(widths: readonly (number | null | undefined)[]): number[] {
  const present = widths.filter((w): w is number => typeof w === "number" && w > 0);
  const fill = present.length ? present.reduce((a, b) => a + b, 0) / present.length : 1;
  const values = widths.map((w) => (typeof w === "number" && w > 0 ? w : fill));
  const total = values.reduce((a, b) => a + b, 0) || 1;
  return values.map((v) => v / total);
}

const round4 = (n: number) => Math.round(n * 10000) / 10000;

export const COLUMN_GAP_PX = 56;

/**
 * The two neighbours' shares after moving the boundary between them by `dx`
 * px in a layout `width` px wide of `count` columns: the pair's total stays,
 * and neither goes below the larger of 10% of the layout and 64 px.
 */
export function resizePair(left: number, right: number, dx: number, width: number, count = 2): [number, number] {
  const pair = left + right;
  const room = Math.max(1, width - COLUMN_GAP_PX * (count - 1));
  const min = Math.min(pair / 2, Math.max(0.1 * width, MIN_COLUMN_PX) / room);
  const next = Math.max(min, Math.min(pair - min, left + dx / room));
  return [round4(next), round4(pair - next)];
}

/** The pair's stored widths (missing ones counted as the average) split in the new proportion, keeping their sum. */
export function pairWidths(widths: readonly (number | null)[], li: number, ri: number, shares: [number, number]): [number, number] {
  const present = widths.filter((w): w is number => typeof w === "number" && w > 0);
  const fill = present.length ? present.reduce((a, b) => a + b, 0) / present.length : 1;
  const w = (i: number) => (typeof widths[i] === "number" && widths[i]! > 0 ? widths[i]! : fill);
  const sum = w(li) + w(ri);
  const left = round4((sum * shares[0]) / (shares[0] + shares[1]));
  return [left, round4(sum - left)];
}

function layoutDecorations(doc: PMNode, from: number, to: number): Decoration[] {
  const out: Decoration[] = [];
  doc.nodesBetween(from, to, (node, pos) => {
    if (node.type.name !== "blockContainer") return node.type.name === "blockGroup" || node.type.name === "doc";
    const type = node.firstChild?.type.name;
    if (type === "columnList") {
      const group = node.childCount > 1 ? node.child(1) : null;
      const columns: { node: PMNode; pos: number }[] = [];
      const widths: (number | null)[] = [];
      if (group) {
        let at = pos + 1 + node.firstChild!.nodeSize + 1;
        group.forEach((child) => {
          if (child.firstChild?.type.name === "column") {
            columns.push({ node: child, pos: at });
            widths.push(child.firstChild.attrs.width as number | null);
          } else out.push(Decoration.node(at, at + child.nodeSize, { class: "nv-column nv-column-stray" }));
          at += child.nodeSize;
        });
      }
      out.push(Decoration.node(pos, pos + node.nodeSize, { class: "nv-column-list", "data-columns": String(columns.length) }));
      const shares = columnShares(widths);
      columns.forEach((c, i) => {
        out.push(Decoration.node(c.pos, c.pos + c.node.nodeSize, { class: "nv-column", style: `--col-grow: ${round4(shares[i])}` }));
        if (i > 0 && columns.length > 1)
          out.push(Decoration.widget(c.pos, (view, getPos) => resizeHandle(view, getPos), { key: `col-resize-${i}-${columns.length}`, side: -1, ignoreSelection: true }));
      });
      return true;
    }
    return true;
  });
  // Columns outside any layout.
  doc.nodesBetween(from, to, (node, pos) => {
    if (node.type.name === "blockContainer" && node.firstChild?.type.name === "column") {
      const $pos = doc.resolve(pos);
      const holder = $pos.depth >= 1 ? $pos.node($pos.depth - 1) : null;
      if (!holder || holder.firstChild?.type.name !== "columnList") out.push(Decoration.node(pos, pos + node.nodeSize, { class: "nv-column-loose" }));
    }
    return !node.isTextblock && !node.isAtom;
  });
  return out;
}

/** The handle before the column whose container starts at `columnPos`. */
function resizeHandle(view: EditorView, getPos: () => number | undefined): HTMLElement {
  const handle = el("div", { class: "nv-column-resize", contenteditable: "false", "data-qv-control": "" });
  handle.addEventListener("mousedown", (e) => e.preventDefault());
  handle.addEventListener("pointerdown", (e) => startResize(view, handle, getPos, e));
  handle.addEventListener("dblclick", () => {
    const pos = getPos();
    const index = [...(handle.parentElement?.children ?? [])].filter((c) => c.classList.contains("nv-column") && !c.classList.contains("nv-column-stray")).indexOf(handle.nextElementSibling as Element);
    if (pos !== undefined && index > 0 && view.editable) commitPair(view, pos, index - 1, index, [1, 1]);
  });
  return handle;
}

function startResize(view: EditorView, handle: HTMLElement, getPos: () => number | undefined, e: PointerEvent): void {
  if (e.button !== 0 || !view.editable) return;
  e.preventDefault();
  const right = handle.nextElementSibling as HTMLElement | null;
  const left = handle.previousElementSibling?.classList.contains("nv-column-resize")
    ? (handle.previousElementSibling.previousElementSibling as HTMLElement | null)
    : (handle.previousElementSibling as HTMLElement | null);
  const group = handle.parentElement;
  if (!right || !left || !group) return;
  const columns = [...group.children].filter((c) => c.classList.contains("nv-column") && !c.classList.contains("nv-column-stray")) as HTMLElement[];
  const shares = columns.map((c) => Number(c.style.getPropertyValue("--col-grow")) || 1 / columns.length);
  const li = columns.indexOf(left);
  const ri = columns.indexOf(right);
  if (li < 0 || ri !== li + 1) return;
  const width = group.getBoundingClientRect().width;
  const startX = e.clientX;
  let next: [number, number] = [shares[li], shares[ri]];
  handle.setPointerCapture?.(e.pointerId);
  handle.classList.add("is-dragging");
  const show = (pair: [number, number]) => {
    left.style.setProperty("--col-grow", String(pair[0]));
    right.style.setProperty("--col-grow", String(pair[1]));
  };
  const move = (ev: PointerEvent) => {
    next = resizePair(shares[li], shares[ri], ev.clientX - startX, width, columns.length);
    show(next);
  };
  const finish = (commit: boolean) => {
    handle.removeEventListener("pointermove", move);
    handle.removeEventListener("pointerup", up);
    handle.removeEventListener("pointercancel", cancel);
    handle.removeEventListener("lostpointercapture", cancel);
    window.removeEventListener("keydown", key, true);
    handle.classList.remove("is-dragging");
    if (!commit || (next[0] === shares[li] && next[1] === shares[ri])) return show([shares[li], shares[ri]]);
    const pos = getPos();
    if (pos !== undefined) commitPair(view, pos, li, ri, next);
  };
  const up = () => finish(true);
  const cancel = () => finish(false);
  const key = (ev: KeyboardEvent) => {
    if (ev.key !== "Escape") return;
    ev.preventDefault();
    finish(false);
  };
  handle.addEventListener("pointermove", move);
  handle.addEventListener("pointerup", up);
  handle.addEventListener("pointercancel", cancel);
  handle.addEventListener("lostpointercapture", cancel);
  window.addEventListener("keydown", key, true);
}

/** Writes the two columns' widths in the new proportion, as one undo step. */
function commitPair(view: EditorView, columnPos: number, li: number, ri: number, shares: [number, number]): void {
  const $pos = view.state.doc.resolve(columnPos);
  const group = $pos.parent;
  if (group.type.name !== "blockGroup") return;
  const columns: { pos: number; node: PMNode }[] = [];
  let at = $pos.start();
  group.forEach((child) => {
    if (child.firstChild?.type.name === "column") columns.push({ pos: at + 1, node: child.firstChild });
    at += child.nodeSize;
  });
  if (!columns[li] || !columns[ri]) return;
  const widths = pairWidths(columns.map((c) => c.node.attrs.width as number | null), li, ri, shares);
  const tr = view.state.tr;
  tr.setNodeMarkup(columns[li].pos, undefined, { ...columns[li].node.attrs, width: widths[0] });
  tr.setNodeMarkup(columns[ri].pos, undefined, { ...columns[ri].node.attrs, width: widths[1] });
  dispatchOwnStep(view, tr);
}

/**
 * A press in a column below its last block puts the caret into that block
 * when it is an empty paragraph without children, else into a new empty
 * paragraph appended to the column. `columnPos` is the column container's position.
 */
export function caretBelowColumn(view: EditorView, columnPos: number): boolean {
  const column = blockAtPos(view.state.doc, columnPos);
  if (!column || column.content.type.name !== "column" || !column.children) return false;
  const lastPos = column.end - 1 - column.children.lastChild!.nodeSize - 1;
  const last = blockAtPos(view.state.doc, lastPos);
  if (!last) return false;
  const tr = view.state.tr;
  const emptyParagraphBlock = last.content.type.name === "paragraph" && last.content.content.size === 0 && !last.children;
  if (emptyParagraphBlock) caretAt(tr, last.contentPos + 1);
  else {
    const schema = tr.doc.type.schema;
    tr.insert(last.end, makeContainer(schema, emptyParagraph(schema)));
    caretAt(tr, last.end + 2);
  }
  view.dispatch(tr.scrollIntoView());
  view.focus();
  return true;
}

function pressInColumn(view: EditorView, event: MouseEvent): boolean {
  if (event.button !== 0 || !view.editable || !(event.target instanceof Element)) return false;
  const columnEl = event.target.closest(".nv-column");
  if (!columnEl || !view.dom.contains(columnEl)) return false;
  // Only a press on the column's own box or its group, not on a block inside it.
  const group = [...columnEl.children].find((c) => c.getAttribute("data-node-type") === "blockGroup");
  if (event.target !== columnEl && event.target !== group) return false;
  const lastBlock = group?.lastElementChild;
  if (lastBlock && event.clientY < lastBlock.getBoundingClientRect().bottom) return false;
  let pos: number;
  try {
    pos = view.posAtDOM(columnEl, 0) - 1;
  } catch {
    return false;
  }
  if (!caretBelowColumn(view, pos)) return false;
  event.preventDefault();
  return true;
}

export const ColumnsView = Extension.create({
  name: "columnsView",
  addProseMirrorPlugins() {
    return [
      new Plugin<DecorationSet>({
        key: columnsViewKey,
        state: rangedDecorations(layoutDecorations),
        props: {
          decorations: (state) => columnsViewKey.getState(state),
          handleDOMEvents: { mousedown: (view, event) => pressInColumn(view, event) },
        },
      }),
    ];
  },
});
