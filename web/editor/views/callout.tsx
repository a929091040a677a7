// Callouts: an icon slot (a button opening the icon picker when editable)
// beside the callout's editable text.
import type { Node as PMNode } from "@tiptap/pm/model";
import { useState } from "react";
import { Smile } from "lucide-react";
import { IconGlyph } from "@/app/kit/icon-glyph";
import { IconPicker } from "@/app/kit/icon-picker/icon-picker";
import { parseIconValue } from "@/app/kit/icon-value";
import { useObservable } from "@/app/kit/observable";
import { Popover, PopoverContent, PopoverTrigger } from "@/app/kit/popover";
import { dispatchOwnStep } from "../ownStep";
import type { EditorRuntime } from "../runtime";
import { el, type ViewContext } from "./atomView";
import { ContentView } from "./contentView";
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

export class CalloutView extends ContentView {
  private readonly slot: HTMLElement;
  private portal: (PortalHandle & { refresh(): void }) | null = null;

  constructor(node: PMNode, ctx: ViewContext) {
    super(node, ctx, el("div", { class: "qv-callout", "data-content-type": "callout" }), el("div", { class: "qv-callout-content" }));
    this.slot = el("span", { class: "qv-callout-icon", contenteditable: "false", "data-qv-control": "" });
    this.dom.append(this.slot, this.contentDOM);
    const runtime = ctx.runtime;
    if (runtime)
      this.portal = lazyPortal(runtime, this.slot, () => (
        <CalloutIcon value={String(this.node.attrs.icon ?? "")} runtime={runtime} onPick={(v) => this.setIcon(v)} />
      ), ctx.view.dom);
    this.draw();
  }

  protected draw(): void {
    const a = this.node.attrs;
    this.dom.dataset.color = typeof a.color === "string" && a.color ? a.color : "blue";
    if (typeof a.textAlign === "string" && a.textAlign !== "left") this.dom.dataset.textAlign = a.textAlign;
    else delete this.dom.dataset.textAlign;
    if (!this.portal) this.slot.textContent = parseIconValue(String(a.icon ?? "")).kind === "emoji" ? String(a.icon) : "";
    this.portal?.refresh();
  }

  private setIcon(icon: string): void {
    const { view } = this.ctx;
    const pos = this.pos();
    if (pos !== null) {
      const node = view.state.doc.nodeAt(pos)!;
      dispatchOwnStep(view, view.state.tr.setNodeMarkup(pos, undefined, { ...node.attrs, icon }));
    }
    view.focus();
  }

  destroy(): void {
    this.portal?.remove();
  }
}
