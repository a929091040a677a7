// The base of node views around editable content (to-dos, callouts, code):
// redraws on attribute changes, leaves its controls ("data-qv-control") to
// themselves and watches only its content for the editor.
import type { Node as PMNode } from "@tiptap/pm/model";
import type { NodeView, ViewMutationRecord } from "@tiptap/pm/view";
import { inControl, type ViewContext } from "./atomView";

export abstract class ContentView implements NodeView {
  node: PMNode;

  constructor(
    node: PMNode,
    protected readonly ctx: ViewContext,
    readonly dom: HTMLElement,
    readonly contentDOM: HTMLElement,
  ) {
    this.node = node;
  }

  /** Draws from the attributes; `prev` is null on the first draw. */
  protected abstract draw(prev: PMNode | null): void;

  /** Called when only the content changed. */
  protected contentChanged(_prev: PMNode): void {}

  update(node: PMNode): boolean {
    if (node.type !== this.node.type) return false;
    const prev = this.node;
    this.node = node;
    if (prev === node) return true;
    if (!prev.sameMarkup(node)) this.draw(prev);
    else this.contentChanged(prev);
    return true;
  }

  stopEvent(event: Event): boolean {
    return inControl(event);
  }

  ignoreMutation(m: ViewMutationRecord): boolean {
    if (m.type === "selection") return false;
    return !this.contentDOM.contains(m.target);
  }

  /** The node's position while it is still this node's type, else null. */
  protected pos(): number | null {
    const pos = this.ctx.getPos();
    return typeof pos === "number" && this.ctx.view.state.doc.nodeAt(pos)?.type === this.node.type ? pos : null;
  }
}
