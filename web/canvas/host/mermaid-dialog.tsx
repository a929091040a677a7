// The dialog that turns Mermaid text into editable shapes and connectors, with a live preview.
import { useEffect, useRef, useState } from "react";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/app/kit/dialog";
import { Button } from "@/app/kit/button";
import { diagramIdPrefix, renderDiagram } from "@/editor/diagram/render";
import { isMac } from "./keys";
import { insertMermaidDiagram, type DiagramCanvas } from "../diagram/insert";
import { toWorld } from "./camera";
import type { CanvasRuntime } from "./runtime";

export const MERMAID_DRAFT_KEY = "qv.canvas.mermaid-text";
export const MERMAID_SAMPLE = [
  "flowchart TD",
  "  A([Start]) --> B{Is it working?}",
  "  B -->|Yes| C[Ship it]",
  "  B -->|No| D[Fix it]",
  "  D --> B",
  "",
].join("\n");

function readDraft(): string {
  try {
    return localStorage.getItem(MERMAID_DRAFT_KEY) ?? MERMAID_SAMPLE;
  } catch {
    return MERMAID_SAMPLE;
  }
}

/** The view's document and helpers, as the diagram insert needs them. */
export function diagramCanvasOf(rt: CanvasRuntime): DiagramCanvas {
  return {
    doc: rt.doc,
    userId: rt.userId,
    readOnly: rt.readOnly,
    uploadImage: rt.editorProps.uploadImage,
    measured: rt.observer.measured,
    undo: rt.undo,
  };
}

/** A Mermaid code block of a note becomes shapes 48 right of the note's top-right corner. */
export async function convertNoteDiagram(rt: CanvasRuntime, noteId: string, code: string): Promise<void> {
  const box = rt.observer.rectOf(noteId);
  if (!box) return;
  const result = await insertMermaidDiagram(diagramCanvasOf(rt), code, { x: box.x + box.w + 48, y: box.y }, "top-left");
  if (!result.ok) return rt.notify(result.message);
  rt.stopEditing();
  rt.store.select(result.ids);
  if (result.notice) rt.notify(result.notice);
}

type Preview = { kind: "svg"; svg: SVGSVGElement } | { kind: "message"; text: string; error: boolean };

function usePreview(text: string): Preview | null {
  const [preview, setPreview] = useState<Preview | null>(null);
  const first = useRef(true);
  useEffect(() => {
    let live = true;
    const run = () =>
      void renderDiagram(text, diagramIdPrefix()).then((r) => {
        if (!live) return;
        if (r.status === "ready") setPreview({ kind: "svg", svg: r.svg });
        else setPreview({ kind: "message", text: r.text, error: r.status !== "empty" });
      });
    // The first drawing is immediate; later ones wait for typing to pause.
    if (first.current) {
      first.current = false;
      run();
      return () => void (live = false);
    }
    const timer = setTimeout(run, 150);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [text]);
  return preview;
}

function PreviewPane({ preview }: { preview: Preview | null }) {
  const host = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!host.current) return;
    if (preview?.kind === "svg") host.current.replaceChildren(preview.svg);
    else host.current.replaceChildren();
  }, [preview]);
  return (
    <div className="flex min-h-64 items-center justify-center overflow-auto rounded-md border border-border bg-background p-2" data-mermaid-preview="">
      {preview?.kind === "message" ? (
        <p role={preview.error ? "alert" : undefined} className={preview.error ? "text-sm text-destructive" : "text-sm text-muted-foreground"}>
          {preview.text}
        </p>
      ) : null}
      <div ref={host} className="max-w-full [&_svg]:h-auto [&_svg]:max-w-full" />
    </div>
  );
}

export function MermaidDialog({ rt, open, onOpenChange }: { rt: CanvasRuntime; open: boolean; onOpenChange(open: boolean): void }) {
  return <Dialog open={open} onOpenChange={onOpenChange}>{open ? <MermaidDialogBody rt={rt} close={() => onOpenChange(false)} /> : null}</Dialog>;
}

function MermaidDialogBody({ rt, close }: { rt: CanvasRuntime; close(): void }) {
  const [text, setText] = useState(readDraft);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const preview = usePreview(text);
  const ready = text.trim() !== "" && preview?.kind === "svg" && !busy;

  const insert = async () => {
    if (!ready) return;
    setBusy(true);
    setFailure(null);
    try {
      localStorage.setItem(MERMAID_DRAFT_KEY, text);
    } catch {
      // The draft is a convenience only.
    }
    const s = rt.viewportSize();
    const centre = toWorld(rt.camera(), { x: s.w / 2, y: s.h / 2 });
    const result = await insertMermaidDiagram(diagramCanvasOf(rt), text, centre, "center");
    setBusy(false);
    if (!result.ok) return setFailure(result.message);
    rt.store.select(result.ids);
    if (result.notice) rt.notify(result.notice);
    close();
  };

  return (
    <DialogContent className="max-w-3xl" onCloseAutoFocus={(e) => (e.preventDefault(), rt.host()?.focus({ preventScroll: true }))}>
      <DialogHeader>
        <DialogTitle>Insert Mermaid diagram</DialogTitle>
        <DialogDescription>The diagram becomes shapes and connectors you can edit. It does not stay linked to this text.</DialogDescription>
      </DialogHeader>
      <div className="grid gap-3 md:grid-cols-2">
        <textarea
          aria-label="Mermaid code"
          className="min-h-64 resize-y rounded-md border border-border bg-background p-2 font-mono text-sm"
          spellCheck={false}
          value={text}
          autoFocus
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter" && (isMac() ? e.metaKey : e.ctrlKey)) {
              e.preventDefault();
              void insert();
            }
          }}
        />
        <PreviewPane preview={preview} />
      </div>
      {failure ? (
        <p role="alert" className="text-sm text-destructive">
          {failure}
        </p>
      ) : null}
      <DialogFooter>
        <Button variant="secondary" onClick={close}>
          Cancel
        </Button>
        <Button disabled={!ready} onClick={() => void insert()} title={isMac() ? "⌘↵" : "Ctrl↵"}>
          Insert
        </Button>
      </DialogFooter>
    </DialogContent>
  );
}
