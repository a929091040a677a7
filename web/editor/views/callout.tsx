// Callouts: an icon slot (a button opening the icon picker when editable)
// beside the callout's editable text.
import type { Node as PMNode } from "@tiptap/pm/model";
import type { NodeView, ViewMutationRecord } from "@tiptap/pm/view";
import { useState } from "react";
import { Smile } from "lucide-react";
import { IconGlyph } from "@/app/kit/icon-glyph";
import { IconPicker } from "@/app/kit/icon-picker/icon-picker";
import { parseIconValue } from "@/app/kit/icon-value";
import { useObservable } from "@/app/kit/observable";
import { Popover, PopoverContent, PopoverTrigger } from "@/app/kit/popover";
import { dispatchOwnStep } from "../ownStep";
import type { EditorRuntime } from "../runtime";
import { el, inControl, type ViewContext } from "./atomView";
import { lazyPortal, type PortalHandle } from "./portal";
import { useStoredImage } from "./useStoredImage";

function CalloutIcon({ value, runtime, onPick }: { value: string; runtime: EditorRuntime; onPick(value: string): void }) {
  const editable = useObservable(runtime.editable);
  const [open, setOpen] = useState(false);
  const icon = parseIconValue(value);
  const stored = useStoredImage(icon.kind === "blob" ? value : "", runtime.callbacks);
  const glyph = (
    <IconGlyph
      value={value}
      size={20}
      blobUrl={() => (stored.status === "ready" ? stored.url : undefined)}
      fallback={<Smile className="qv-callout-icon-empty size-5" aria-hidden />}
    />
  );
  if (!editable) return glyph;
  const upload = runtime.callbacks().uploadImage;
  return (
    <Popover open={open} onOpenChange={setOpen}>
      <PopoverTrigger asChild>
        <button type="button" className="qv-callout-icon-button" aria-label="Change callout icon">
          {glyph}
        </button>
      </PopoverTrigger>
      <PopoverContent className="w-auto p-0" align="start">
        <IconPicker
          value={value}
          onPick={(next) => {
            setOpen(false);
            onPick(next);
          }}
          onUpload={upload ? (file) => upload(file).then((src) => src.replace(/^e?blob:/, "")) : undefined}
        />
      </PopoverContent>
    </Popover>
  );
}

export class CalloutView implements NodeView {
  readonly dom: HTMLElement;
  readonly contentDOM: HTMLElement;
  private readonly slot: HTMLElement;
  private node: PMNode;
  private portal: (PortalHandle & { refresh(): void }) | null = null;

  constructor(node: PMNode, private readonly ctx: ViewContext) {
    this.node = node;
    this.dom = el("div", { class: "qv-callout", "data-content-type": "callout" });
    this.slot = el("span", { class: "qv-callout-icon", contenteditable: "false", "data-qv-control": "" });
    this.contentDOM = el("div", { class: "qv-callout-content" });
    this.dom.append(this.slot, this.contentDOM);
    const runtime = ctx.runtime;
    if (runtime)
      this.portal = lazyPortal(runtime, this.slot, () => (
        <CalloutIcon value={String(this.node.attrs.icon ?? "")} runtime={runtime} onPick={(v) => this.setIcon(v)} />
      ), ctx.view.dom);
    this.draw();
  }

  private draw(): void {
    const a = this.node.attrs;
    this.dom.dataset.color = typeof a.color === "string" && a.color ? a.color : "blue";
    if (typeof a.textAlign === "string" && a.textAlign !== "left") this.dom.dataset.textAlign = a.textAlign;
    else delete this.dom.dataset.textAlign;
    if (!this.portal) this.slot.textContent = parseIconValue(String(a.icon ?? "")).kind === "emoji" ? String(a.icon) : "";
    this.portal?.refresh();
  }

  private setIcon(icon: string): void {
    const { view, getPos } = this.ctx;
    const pos = getPos();
    if (typeof pos === "number" && view.state.doc.nodeAt(pos)?.type === this.node.type) {
      const node = view.state.doc.nodeAt(pos)!;
      dispatchOwnStep(view, view.state.tr.setNodeMarkup(pos, undefined, { ...node.attrs, icon }));
    }
    view.focus();
  }

  update(node: PMNode): boolean {
    if (node.type !== this.node.type) return false;
    const changed = !node.sameMarkup(this.node);
    this.node = node;
    if (changed) this.draw();
    return true;
  }

  stopEvent(event: Event): boolean {
    return inControl(event);
  }

  ignoreMutation(m: ViewMutationRecord): boolean {
    if (m.type === "selection") return false;
    return !this.contentDOM.contains(m.target);
  }

  destroy(): void {
    this.portal?.remove();
  }
}
