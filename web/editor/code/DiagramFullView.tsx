// The full view of a diagram: drawn again with the same checks, with zoom and pan.
import { useEffect, useRef, useState } from "react";
import { Dialog, DialogContent, DialogDescription, DialogTitle } from "@/app/kit/dialog";
import { useObservable } from "@/app/kit/observable";
import type { EditorRuntime } from "../runtime";
import { enableDiagramZoom, renderDiagram } from "../diagram/render";
import { diagramFullView } from "./codeView";

function Drawing({ code, prefix }: { code: string; prefix: string }) {
  const host = useRef<HTMLDivElement>(null);
  const [message, setMessage] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    let zoom: { destroy(): void } | null = null;
    void renderDiagram(code, prefix).then(async (result) => {
      if (!live || !host.current) return;
      if (result.status !== "ready") return setMessage(result.text);
      host.current.replaceChildren(result.svg);
      zoom = await enableDiagramZoom(host.current);
      if (!live) zoom.destroy();
    });
    return () => {
      live = false;
      zoom?.destroy();
    };
  }, [code, prefix]);
  return (
    <>
      {message ? <div className="qv-mermaid-message is-error" role="alert">{message}</div> : null}
      <div ref={host} className="qv-mermaid-full" />
    </>
  );
}

export function DiagramFullView({ runtime }: { runtime: EditorRuntime }) {
  const store = diagramFullView(runtime);
  const request = useObservable(store);
  if (!request) return null;
  return (
    <Dialog open onOpenChange={(open) => !open && store.set(null)}>
      <DialogContent className="qv-mermaid-dialog">
        <DialogTitle>Diagram</DialogTitle>
        <DialogDescription>Scroll or pinch to zoom, drag to move, Escape to close.</DialogDescription>
        <Drawing code={request.code} prefix={request.prefix} />
      </DialogContent>
    </Dialog>
  );
}
