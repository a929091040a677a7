// To-do items: a real checkbox before the item's text that ticks the item.
import type { Node as PMNode } from "@tiptap/pm/model";
import { el, type ViewContext } from "./atomView";
import { ContentView } from "./contentView";

export class CheckItemView extends ContentView {
  private readonly box: HTMLElement;

  constructor(node: PMNode, ctx: ViewContext) {
    super(node, ctx, el("div", { "data-content-type": "checkListItem" }), el("span", { class: "qv-check-text" }));
    this.box = el("span", { class: "qv-checkbox", role: "checkbox", contenteditable: "false", "data-qv-control": "" });
    this.dom.append(this.box, this.contentDOM);
    // The press must not move the caret; the click ticks.
    this.box.addEventListener("mousedown", (e) => e.preventDefault());
    this.box.addEventListener("click", (e) => {
      e.preventDefault();
      this.toggle();
    });
    this.draw();
  }

  protected draw(): void {
    const checked = this.node.attrs.checked === true;
    this.box.setAttribute("aria-checked", String(checked));
    if (checked) this.dom.setAttribute("data-checked", "true");
    else this.dom.removeAttribute("data-checked");
    const align = this.node.attrs.textAlign;
    if (typeof align === "string" && align !== "left") this.dom.setAttribute("data-text-align", align);
    else this.dom.removeAttribute("data-text-align");
  }

  private toggle(): void {
    const { view } = this.ctx;
    const pos = this.pos();
    if (!view.editable || pos === null) return;
    const node = view.state.doc.nodeAt(pos)!;
    view.dispatch(view.state.tr.setNodeMarkup(pos, undefined, { ...node.attrs, checked: node.attrs.checked !== true }));
  }
}
