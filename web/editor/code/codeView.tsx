// Code blocks: the editable code, a toolbar (language, copy, wrap and, for
// diagrams, the view toggles and the full view) and, for Mermaid, the
// diagram drawn from the code near the screen and again 150 ms after edits.
import type { Node as PMNode } from "@tiptap/pm/model";
import { TextSelection } from "@tiptap/pm/state";
import { createObservable, type Observable } from "@/app/kit/observable";
import { dispatchOwnStep } from "../ownStep";
import type { EditorRuntime } from "../runtime";
import { el, type ViewContext } from "../views/atomView";
import { ContentView } from "../views/contentView";
import { whenNearViewport } from "../views/nearViewport";
import { lazyPortal, type PortalHandle } from "../views/portal";
import { diagramIdPrefix, renderDiagram } from "../diagram/render";
import { isMermaid } from "./languages";
import { CodeToolbar } from "./CodeToolbar";

export const DIAGRAM_DEBOUNCE_MS = 150;

/** What the full diagram view shows, per editor. */
const fullViews = new WeakMap<EditorRuntime, Observable<{ code: string; prefix: string } | null>>();
export function diagramFullView(runtime: EditorRuntime): Observable<{ code: string; prefix: string } | null> {
  let store = fullViews.get(runtime);
  if (!store) fullViews.set(runtime, (store = createObservable<{ code: string; prefix: string } | null>(null)));
  return store;
}

export class CodeBlockView extends ContentView {
  private readonly bar: HTMLElement;
  private readonly diagram: HTMLElement;
  private portal: (PortalHandle & { refresh(): void }) | null = null;
  private readonly prefix = diagramIdPrefix();
  private near = false;
  private cancelNear: (() => void) | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private renders = 0;
  private drawnCode: string | null = null;
  private clickTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(node: PMNode, ctx: ViewContext) {
    super(node, ctx, el("div", { class: "qv-code", "data-content-type": "codeBlock" }), el("pre", { class: "qv-code-content", spellcheck: "false" }));
    this.bar = el("div", { class: "qv-code-bar", contenteditable: "false", "data-qv-control": "" });
    this.diagram = el("div", { class: "qv-mermaid-host", contenteditable: "false", "data-qv-control": "" });
    this.dom.append(this.bar, this.contentDOM, this.diagram);
    const runtime = ctx.runtime;
    if (runtime)
      this.portal = lazyPortal(runtime, this.bar, () => <CodeToolbar attrs={this.node.attrs} runtime={runtime} view={this} />, ctx.view.dom);
    this.diagram.addEventListener("click", (e) => this.onDiagramClick(e));
    this.diagram.addEventListener("dblclick", (e) => {
      e.preventDefault();
      if (this.clickTimer) clearTimeout(this.clickTimer);
      this.clickTimer = null;
      this.openFullView();
    });
    this.draw(null);
  }

  get editable(): boolean {
    return this.ctx.view.editable;
  }

  protected draw(prev: PMNode | null): void {
    const a = this.node.attrs;
    const language = typeof a.language === "string" ? a.language : null;
    const mermaid = isMermaid(language);
    if (language) this.dom.dataset.language = language;
    else delete this.dom.dataset.language;
    if (a.wrap === true) this.dom.dataset.wrap = "true";
    else delete this.dom.dataset.wrap;
    if (mermaid) {
      this.dom.dataset.mermaid = "true";
      this.dom.dataset.view = this.editable ? (a.view === "diagram" ? "diagram" : "both") : "diagram";
    } else {
      delete this.dom.dataset.mermaid;
      delete this.dom.dataset.view;
    }
    this.diagram.hidden = !mermaid;
    this.portal?.refresh();
    if (!mermaid) return;
    if (!this.cancelNear && !this.near)
      this.cancelNear = whenNearViewport(this.diagram, () => {
        this.near = true;
        this.cancelNear = null;
        this.renderNow();
      }, this.ctx.view.dom, typeof window !== "undefined" ? window.innerHeight : 800);
    else if (this.near && (!prev || prev.textContent !== this.node.textContent || !isMermaid(prev.attrs.language as string | null))) this.scheduleRender();
  }

  private scheduleRender(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      this.renderNow();
    }, DIAGRAM_DEBOUNCE_MS);
  }

  private renderNow(): void {
    const code = this.node.textContent;
    if (code === this.drawnCode) return;
    const token = ++this.renders;
    void renderDiagram(code, this.prefix).then((result) => {
      // A newer render supersedes this one.
      if (token !== this.renders) return;
      this.drawnCode = code;
      this.diagram.dataset.state = result.status;
      if (result.status === "ready") this.diagram.replaceChildren(result.svg);
      else {
        const box = el("div", { class: `qv-mermaid-message is-${result.status}` }, result.text);
        if (result.status !== "empty") box.setAttribute("role", "alert");
        this.diagram.replaceChildren(box);
      }
    });
  }

  private onDiagramClick(e: MouseEvent): void {
    if (!this.editable || e.detail > 1) return;
    // In diagram view the click waits so that a double-click can open the full view instead.
    const delay = this.dom.dataset.view === "diagram" ? 250 : 0;
    if (this.clickTimer) clearTimeout(this.clickTimer);
    this.clickTimer = setTimeout(() => {
      this.clickTimer = null;
      this.caretToEnd();
    }, delay);
  }

  caretToEnd(): void {
    const pos = this.ctx.getPos();
    const view = this.ctx.view;
    if (typeof pos !== "number" || view.isDestroyed) return;
    const end = pos + this.node.nodeSize - 1;
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, end)));
    view.focus();
  }

  openFullView(): void {
    if (!this.ctx.runtime) return;
    diagramFullView(this.ctx.runtime).set({ code: this.node.textContent, prefix: `${this.prefix}f` });
  }

  /** Sets some attributes of the code block as an undo step of its own. */
  setAttrs(attrs: Record<string, unknown>): void {
    const pos = this.pos();
    const view = this.ctx.view;
    if (pos === null) return;
    const node = view.state.doc.nodeAt(pos)!;
    dispatchOwnStep(view, view.state.tr.setNodeMarkup(pos, undefined, { ...node.attrs, ...attrs }));
  }

  /** The block's code text now. */
  code(): string {
    return this.node.textContent;
  }

  focusEditor(): void {
    if (!this.ctx.view.isDestroyed) this.ctx.view.focus();
  }

  protected override contentChanged(): void {
    if (this.dom.dataset.mermaid && this.near) this.scheduleRender();
  }

  destroy(): void {
    this.portal?.remove();
    this.cancelNear?.();
    if (this.timer) clearTimeout(this.timer);
    if (this.clickTimer) clearTimeout(this.clickTimer);
    this.renders++;
  }
}
