// Block and inline equations: typeset by KaTeX, edited in the equation popover.
import type { Node as PMNode } from "@tiptap/pm/model";
import { NodeSelection, PluginKey, type Command } from "@tiptap/pm/state";
import type { EditorRuntime } from "../runtime";
import { AtomView, el, type ViewContext } from "./atomView";
import { renderMath } from "./math";
import { whenNearViewport } from "./nearViewport";

/** Set on the transaction that inserts an equation the user is about to write (slash menu, "$$ "). */
export const FRESH_BLOCK = "qvFreshBlock";
export const freshBlockKey = new PluginKey<boolean>(FRESH_BLOCK);

/** What the equation popover edits. */
export interface EquationRequest {
  anchor: HTMLElement;
  inline: boolean;
  latex: string;
  /** Writes the text (or deletes a blank inline equation); false when the node is gone. */
  save(latex: string): void;
  /** Gives the caret back to the editor. */
  done(): void;
}

export function equationRuntime(runtime: EditorRuntime | null) {
  return runtime?.equation as { get(): EquationRequest | null; set(v: EquationRequest | null): void } | undefined;
}

/** The drawn equations by their element, so a key on a selected one can open its editor. */
const views = new WeakMap<Node, EquationView>();

/** Enter on a node-selected inline equation opens its editor. */
export const openSelectedInlineEquation: Command = (state, _dispatch, view) => {
  const sel = state.selection;
  if (!(sel instanceof NodeSelection) || sel.node.type.name !== "inlineEquation" || !view?.editable) return false;
  const eq = views.get(view.nodeDOM(sel.from) as Node);
  if (!eq) return false;
  eq.openEditor();
  return true;
};

export class EquationView extends AtomView {
  private readonly body = el("span", { class: "qv-eq-body" });
  private readonly inline: boolean;
  private token = 0;
  /** Typesetting waits until the equation comes within 1200 px of the screen. */
  private near = false;
  private cancelNear: (() => void) | null = null;

  constructor(node: PMNode, ctx: ViewContext) {
    const inline = node.type.name === "inlineEquation";
    const dom = inline
      ? el("span", { class: "qv-inline-eq", "data-node-type": "inlineEquation", role: "math", contenteditable: "false" })
      : el("div", { class: "qv-equation", "data-content-type": "equation", role: "math", contenteditable: "false" });
    super(node, ctx, dom);
    this.inline = inline;
    dom.append(this.body);
    views.set(dom, this);
    dom.addEventListener("click", (e) => {
      if (e.button === 0 && this.editable) this.openEditor();
    });
    this.onDestroy(() => this.cancelNear?.());
    this.start();
    if (!inline && node.attrs.latex === "" && ctx.view.editable && freshBlockKey.getState(ctx.view.state)) {
      queueMicrotask(() => this.dom.isConnected && this.openEditor());
    }
  }

  protected draw(): void {
    const latex = String(this.node.attrs.latex ?? "");
    const token = ++this.token;
    this.dom.dataset.latex = latex;
    this.dom.removeAttribute("title");
    if (latex.trim() === "") {
      const text = this.inline ? "Equation" : "Add an equation";
      this.dom.dataset.state = "empty";
      this.body.textContent = text;
      this.dom.setAttribute("aria-label", text);
      return;
    }
    this.dom.removeAttribute("aria-label");
    this.dom.dataset.state = "loading";
    this.body.textContent = latex;
    if (!this.near) {
      this.cancelNear ??= whenNearViewport(this.dom, () => {
        this.near = true;
        this.cancelNear = null;
        this.draw();
      }, this.ctx.view.dom);
      return;
    }
    void renderMath(latex, !this.inline).then((result) => {
      // Only the latest render of the node is applied.
      if (token !== this.token) return;
      if (result.status === "ready") {
        this.dom.dataset.state = "ready";
        this.body.innerHTML = result.html;
      } else {
        this.dom.dataset.state = "error";
        this.body.textContent = latex;
        this.dom.title = result.message;
      }
    });
  }

  openEditor(): void {
    const store = equationRuntime(this.ctx.runtime);
    if (!store) return;
    store.set({
      anchor: this.dom,
      inline: this.inline,
      latex: String(this.node.attrs.latex ?? ""),
      save: (latex) => this.save(latex),
      done: () => this.ctx.view.focus(),
    });
  }

  private save(latex: string): void {
    const pos = this.pos();
    if (pos === null) return;
    if (this.inline && latex.trim() === "") {
      this.ctx.view.dispatch(this.ctx.view.state.tr.delete(pos, pos + this.node.nodeSize));
      return;
    }
    this.setAttrs({ latex });
  }
}
