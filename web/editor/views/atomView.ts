// The base of the editor's node views for blocks and inline nodes without
// editable content: draws from the node's attributes, changes the document
// only by setting its own node's attributes, and leaves events inside its
// controls ("data-qv-control") to them.
import type { Editor } from "@tiptap/core";
import type { Node as PMNode } from "@tiptap/pm/model";
import { NodeSelection } from "@tiptap/pm/state";
import type { EditorView, NodeView } from "@tiptap/pm/view";
import { dispatchOwnStep } from "../ownStep";
import { blockAtPos, removeBlock } from "../structure/tree";
import type { EditorRuntime } from "../runtime";

export interface ViewContext {
  editor: Editor;
  view: EditorView;
  getPos: () => number | undefined;
  runtime: EditorRuntime | null;
}

/** True for events that happen inside a view's own controls. */
export function inControl(event: Event): boolean {
  const target = event.target as Element | null;
  return !!target && typeof target.closest === "function" && target.closest("[data-qv-control]") !== null;
}

export interface SetAttrsOptions {
  /** False for view state that must not be undone (preview metadata). */
  history?: boolean;
  /** Runs as an undo step of its own. */
  ownStep?: boolean;
}

export abstract class AtomView implements NodeView {
  readonly dom: HTMLElement;
  node: PMNode;
  protected readonly ctx: ViewContext;
  private cleanups: (() => void)[] = [];

  constructor(node: PMNode, ctx: ViewContext, dom: HTMLElement) {
    this.node = node;
    this.ctx = ctx;
    this.dom = dom;
  }

  /** Draws the node; `prev` is null on the first draw. */
  protected abstract draw(prev: PMNode | null): void;

  protected start(): this {
    this.draw(null);
    return this;
  }

  get editorView(): EditorView {
    return this.ctx.view;
  }

  get editable(): boolean {
    return this.ctx.view.editable;
  }

  /** Registers work to undo when the view goes. */
  protected onDestroy(cleanup: () => void): void {
    this.cleanups.push(cleanup);
  }

  update(node: PMNode): boolean {
    if (node.type !== this.node.type) return false;
    const prev = this.node;
    this.node = node;
    if (prev !== node && !prev.sameMarkup(node)) this.draw(prev);
    return true;
  }

  ignoreMutation(): boolean {
    return true;
  }

  stopEvent(event: Event): boolean {
    return inControl(event);
  }

  /** The node's position, or null once it left the document. */
  pos(): number | null {
    const pos = this.ctx.getPos();
    if (typeof pos !== "number") return null;
    return this.ctx.view.state.doc.nodeAt(pos)?.type === this.node.type ? pos : null;
  }

  /** Sets some of the node's attributes; false when the node is gone or nothing changed. */
  setAttrs(attrs: Record<string, unknown>, options: SetAttrsOptions = {}): boolean {
    const pos = this.pos();
    const view = this.ctx.view;
    if (pos === null || view.isDestroyed) return false;
    const current = view.state.doc.nodeAt(pos)!;
    if (Object.keys(attrs).every((k) => Object.is(current.attrs[k], attrs[k]))) return false;
    const next = { ...current.attrs, ...attrs };
    const tr = view.state.tr.setNodeMarkup(pos, undefined, next);
    if (options.history === false) tr.setMeta("addToHistory", false);
    if (options.ownStep) dispatchOwnStep(view, tr);
    else view.dispatch(tr);
    return true;
  }

  /** Node-selects this node. */
  selectSelf(): void {
    const pos = this.pos();
    if (pos === null) return;
    this.ctx.view.dispatch(this.ctx.view.state.tr.setSelection(NodeSelection.create(this.ctx.view.state.doc, pos)));
  }

  /** The id of the block that holds this node, when it is block content. */
  blockId(): string | null {
    const pos = this.pos();
    if (pos === null) return null;
    const container = this.ctx.view.state.doc.resolve(pos).parent;
    return container.type.name === "blockContainer" ? ((container.attrs.id as string | null) ?? null) : null;
  }

  /** Deletes the block that holds this node (its children take its place), as an undo step of its own. */
  removeBlock(): void {
    const pos = this.pos();
    if (pos === null) return;
    const block = blockAtPos(this.ctx.view.state.doc, pos - 1);
    if (!block) return;
    const tr = this.ctx.view.state.tr;
    removeBlock(tr, block, true);
    dispatchOwnStep(this.ctx.view, tr);
  }

  /** Deletes the block with this id when its content is still of `type`. */
  removeBlockById(id: string, type: string): void {
    const view = this.ctx.view;
    if (view.isDestroyed) return;
    let found: number | null = null;
    view.state.doc.descendants((node, pos) => {
      if (found !== null) return false;
      if (node.type.name === "blockContainer" && node.attrs.id === id) {
        if (node.firstChild?.type.name === type) found = pos;
        return false;
      }
      return true;
    });
    const block = found === null ? null : blockAtPos(view.state.doc, found);
    if (!block) return;
    const tr = view.state.tr;
    removeBlock(tr, block, true);
    dispatchOwnStep(view, tr);
  }

  /** Gives the caret back to the editor. */
  focusEditor(): void {
    if (!this.ctx.view.isDestroyed) this.ctx.view.focus();
  }

  destroy(): void {
    for (const cleanup of this.cleanups.splice(0)) cleanup();
  }
}

/** An element with attributes and class names. */
export function el<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  attrs: Record<string, string> = {},
  text?: string,
): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) {
    if (k === "class") node.className = v;
    else node.setAttribute(k, v);
  }
  if (text !== undefined) node.textContent = text;
  return node;
}
