// The tool bar and zoom controls over the canvas.
import { useRef, useState } from "react";
import { PALETTE, PEN_SIZES } from "../types";
import { MAX_ZOOM, MIN_ZOOM, toWorld } from "./camera";
import { unionAll } from "../geometry";
import { inkOf } from "./colors";
import { insertCanvasFiles } from "./insert-files";
import { useCamera, useCanvas } from "./runtime";
import { setTool, allBounds } from "./actions";
import type { CanvasState, CanvasTool } from "./store";
import { SHAPE_NAMES } from "./labels";
import { MermaidDialog } from "./mermaid-dialog";

const TOOL_LIST: { tool: CanvasTool; label: string; key: string; glyph: string }[] = [
  { tool: "select", label: "Select", key: "V", glyph: "↖" },
  { tool: "hand", label: "Hand", key: "H", glyph: "✋" },
  { tool: "note", label: "Note", key: "N", glyph: "▤" },
  { tool: "text", label: "Text", key: "T", glyph: "T" },
  { tool: "shape", label: "Shape", key: "S", glyph: "□" },
  { tool: "connector", label: "Connector", key: "C", glyph: "↗" },
  { tool: "pen", label: "Pen", key: "P", glyph: "✎" },
  { tool: "eraser", label: "Eraser", key: "E", glyph: "⌫" },
  { tool: "frame", label: "Frame", key: "F", glyph: "#" },
];

/** Colour, size and highlighter of the pen, while the pen tool is on. */
function PenOptions({ state }: { state: CanvasState }) {
  const rt = useCanvas();
  const pen = state.pen;
  const set = (patch: Partial<CanvasState["pen"]>) => {
    rt.store.set({ pen: { ...pen, ...patch } });
    rt.host()?.focus({ preventScroll: true });
  };
  return (
    <div role="group" aria-label="Pen options" data-canvas-chrome="" className="absolute bottom-16 left-1/2 z-10 flex -translate-x-1/2 items-center gap-1 rounded-lg border border-border bg-background p-1 shadow-md">
      {PALETTE.map((c) => (
        <button
          key={c}
          type="button"
          aria-label={c[0].toUpperCase() + c.slice(1)}
          aria-pressed={pen.color === c}
          className="h-6 w-6 rounded-full border border-border aria-pressed:ring-2 aria-pressed:ring-primary"
          style={{ background: inkOf(c) }}
          onClick={() => set({ color: c })}
        />
      ))}
      <span className="mx-1 h-5 w-px bg-border" />
      {PEN_SIZES.map((n) => (
        <button key={n} type="button" aria-label={`Pen size: ${n}`} aria-pressed={pen.size === n} className={btn} onClick={() => set({ size: n })}>
          <span className="rounded-full bg-foreground" style={{ width: Math.min(16, n + 2), height: Math.min(16, n + 2) }} />
        </button>
      ))}
      <button type="button" aria-pressed={pen.highlighter} className={btn} onClick={() => set({ highlighter: !pen.highlighter })}>
        Highlighter
      </button>
    </div>
  );
}

const btn = "flex h-8 min-w-8 items-center justify-center rounded-md px-2 text-sm hover:bg-accent aria-pressed:bg-primary aria-pressed:text-primary-foreground";

export function CanvasToolbar({ state }: { state: CanvasState }) {
  const rt = useCanvas();
  const tools = rt.readOnly ? TOOL_LIST.filter((t) => t.tool === "select" || t.tool === "hand") : TOOL_LIST;
  const picker = useRef<HTMLInputElement>(null);
  const [mermaid, setMermaid] = useState(false);
  const media = !!rt.editorProps.uploadFile;
  const onPicked = (files: FileList | null) => {
    const list = files ? [...files] : [];
    if (picker.current) picker.current.value = "";
    if (list.length === 0) return;
    const s = rt.viewportSize();
    void insertCanvasFiles(rt, list, toWorld(rt.camera(), { x: s.w / 2, y: s.h / 2 }));
    rt.host()?.focus({ preventScroll: true });
  };
  return (
    <>
    {state.tool === "pen" && !rt.readOnly ? <PenOptions state={state} /> : null}
    <div
      data-canvas-chrome=""
      role="toolbar"
      aria-label="Canvas tools"
      className="absolute bottom-4 left-1/2 z-10 flex -translate-x-1/2 gap-1 rounded-lg border border-border bg-background p-1 shadow-md"
    >
      {tools.map((t) => (
        <button
          key={t.tool}
          type="button"
          className={btn}
          aria-pressed={state.tool === t.tool}
          aria-label={t.tool === "shape" ? `${t.label}: ${SHAPE_NAMES[state.shapeKind]}` : t.label}
          title={`${t.label} (${t.key})`}
          data-tool={t.tool}
          onClick={() => {
            setTool(rt, t.tool);
            rt.host()?.focus({ preventScroll: true });
          }}
        >
          {t.glyph}
        </button>
      ))}
      {!rt.readOnly ? (
        <>
          <button type="button" className={btn} aria-label={media ? "Image or media" : "Image"} title={media ? "Image or media" : "Image"} onClick={() => picker.current?.click()}>
            🖼
          </button>
          <input
            ref={picker}
            type="file"
            multiple
            hidden
            data-canvas-file-picker=""
            accept={media ? "image/*,video/*,audio/*" : "image/jpeg,image/png,image/webp,image/gif,image/avif"}
            onChange={(e) => onPicked(e.target.files)}
          />
          <span className="mx-1 h-5 w-px self-center bg-border" />
          <button type="button" className={btn} aria-label="Insert Mermaid diagram" title="Insert Mermaid diagram" onClick={() => setMermaid(true)}>
            ⧉
          </button>
          <MermaidDialog rt={rt} open={mermaid} onOpenChange={setMermaid} />
        </>
      ) : null}
    </div>
    </>
  );
}

export function ZoomControls() {
  const rt = useCanvas();
  const zoom = useCamera(rt).zoom;
  const [open, setOpen] = useState(false);
  const refocus = () => {
    setOpen(false);
    rt.host()?.focus({ preventScroll: true });
  };
  const fitSelection = () => {
    const sel = rt.store.state.selection;
    const box = sel.length ? unionAll(sel.map((id) => rt.observer.index.boundsOf(id)!).filter(Boolean)) : allBounds(rt);
    rt.controller.fit(box);
  };
  const entries: [string, () => void][] = [
    ["50%", () => rt.controller.zoomTo(0.5)],
    ["100%", () => rt.controller.zoomTo(1)],
    ["200%", () => rt.controller.zoomTo(2)],
    ["Fit all", () => rt.controller.fit(allBounds(rt))],
    ["Fit selection", fitSelection],
  ];
  return (
    <div role="group" aria-label="Zoom" data-canvas-chrome="" className="absolute bottom-4 right-4 z-10 flex items-center gap-1 rounded-lg border border-border bg-background p-1 text-sm shadow-md">
      <button type="button" className={btn} aria-label="Fit all" title="Fit all (⇧1)" onClick={() => (rt.controller.fit(allBounds(rt)), refocus())}>
        ⤢
      </button>
      <button type="button" className={btn} aria-label="Zoom out" disabled={zoom <= MIN_ZOOM + 1e-6} onClick={() => (rt.controller.step(-1), refocus())}>
        −
      </button>
      <div className="relative">
        <button type="button" className={btn} aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen(!open)} data-zoom-level="">
          {Math.round(zoom * 100)}%
        </button>
        {open ? (
          <div role="menu" aria-label="Zoom level" className="absolute bottom-9 right-0 min-w-36 rounded-md border border-border bg-popover p-1 shadow-lg">
            {entries.map(([label, run]) => (
              <button key={label} type="button" role="menuitem" className="block w-full rounded px-2 py-1 text-left hover:bg-accent" onClick={() => (run(), refocus())}>
                {label}
              </button>
            ))}
          </div>
        ) : null}
      </div>
      <button type="button" className={btn} aria-label="Zoom in" disabled={zoom >= MAX_ZOOM - 1e-6} onClick={() => (rt.controller.step(1), refocus())}>
        +
      </button>
    </div>
  );
}
