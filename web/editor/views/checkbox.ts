// To-do items: a real checkbox before the item's text that ticks the item.
import type { Node as PMNode } from "@tiptap/pm/model";
import type { NodeView, ViewMutationRecord } from "@tiptap/pm/view";
import { el, type ViewContext } from "./atomView";

export class CheckItemView implements NodeView {
  readonly dom: HTMLElement;
  readonly contentDOM: HTMLElement;
  private readonly box: HTMLElement;
  private node: PMNode;

  constructor(node: PMNode, private readonly ctx: ViewContext) {
    this.node = node;
    this.dom = el("div", { "data-content-type": "checkListItem" });
    this.box = el("span", { class: "qv-checkbox", role: "checkbox", contenteditable: "false", "data-qv-control": "" });
    this.contentDOM = el("span", { class: "qv-check-text" });
    this.dom.append(this.box, this.contentDOM);
    // The press must not move the caret; the click ticks.
    this.box.addEventListener("mousedown", (e) => e.preventDefault());
    this.box.addEventListener("click", (e) => {
      e.preventDefault();
      this.toggle();
    });
    this.draw();
  }

  private draw(): void {
    const checked = this.node.attrs.checked === true;
    this.box.setAttribute("aria-checked", String(checked));
    if (checked) this.dom.setAttribute("data-checked", "true");
    else this.dom.removeAttribute("data-checked");
    const align = this.node.attrs.textAlign;
    if (typeof align === "string" && align !== "left") this.dom.setAttribute("data-text-align", align);
    else this.dom.removeAttribute("data-text-align");
  }

  private toggle(): void {
    const { view, getPos } = this.ctx;
    const pos = getPos();
    if (!view.editable || typeof pos !== "number") return;
    const node = view.state.doc.nodeAt(pos);
    if (node?.type !== this.node.type) return;
    view.dispatch(view.state.tr.setNodeMarkup(pos, undefined, { ...node.attrs, checked: node.attrs.checked !== true }));
  }

  update(node: PMNode): boolean {
    if (node.type !== this.node.type) return false;
    const changed = !node.sameMarkup(this.node);
    this.node = node;
    if (changed) this.draw();
    return true;
  }

  stopEvent(event: Event): boolean {
    return this.box.contains(event.target as Node);
  }

  ignoreMutation(m: ViewMutationRecord): boolean {
    if (m.type === "selection") return false;
    return !this.contentDOM.contains(m.target);
  }
}
