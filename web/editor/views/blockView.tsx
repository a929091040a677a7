// Block node views drawn by React components (images, files, bookmarks):
// the component gets the block's attributes and a handle on the view, and
// renders once the block comes within 1200 px of the viewport.
import type { Node as PMNode } from "@tiptap/pm/model";
import type { ComponentType } from "react";
import type { EditorRuntime } from "../runtime";
import { AtomView, el, type ViewContext } from "./atomView";
import { lazyPortal, type PortalHandle } from "./portal";

export interface BlockViewApi {
  readonly runtime: EditorRuntime;
  readonly view: AtomView;
}

export interface BlockViewProps {
  attrs: Record<string, unknown>;
  api: BlockViewApi;
}

export class PortalBlockView extends AtomView {
  private portal: (PortalHandle & { refresh(): void }) | null = null;

  constructor(node: PMNode, ctx: ViewContext, Component: ComponentType<BlockViewProps>, className: string, fallback: string) {
    super(node, ctx, el("div", { class: className, "data-content-type": node.type.name, contenteditable: "false" }));
    const runtime = ctx.runtime;
    if (!runtime) this.dom.textContent = fallback;
    else {
      const api: BlockViewApi = { runtime, view: this };
      this.portal = lazyPortal(runtime, this.dom, () => <Component attrs={this.node.attrs} api={api} />, ctx.view.dom);
      this.onDestroy(() => this.portal?.remove());
    }
    this.start();
  }

  protected draw(): void {
    this.portal?.refresh();
  }
}
