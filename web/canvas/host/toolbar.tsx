// The tool bar and zoom controls over the canvas.
import { useCanvas } from "./runtime";
import { setTool, allBounds } from "./actions";
import type { CanvasState, CanvasTool } from "./store";
import { SHAPE_NAMES } from "./labels";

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

const btn = "flex h-8 min-w-8 items-center justify-center rounded-md px-2 text-sm hover:bg-accent aria-pressed:bg-primary aria-pressed:text-primary-foreground";

export function CanvasToolbar({ state }: { state: CanvasState }) {
  const rt = useCanvas();
  const tools = rt.readOnly ? TOOL_LIST.filter((t) => t.tool === "select" || t.tool === "hand") : TOOL_LIST;
  return (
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
    </div>
  );
}

export function ZoomControls({ zoom }: { zoom: number }) {
  const rt = useCanvas();
  const refocus = () => rt.host()?.focus({ preventScroll: true });
  return (
    <div data-canvas-chrome="" className="absolute bottom-4 right-4 z-10 flex items-center gap-1 rounded-lg border border-border bg-background p-1 text-sm shadow-md">
      <button type="button" className={btn} aria-label="Zoom out" onClick={() => (rt.controller.step(-1), refocus())}>
        −
      </button>
      <button type="button" className={btn} aria-label="Zoom to fit" title="Zoom to fit (Shift+1)" onClick={() => (rt.controller.fit(allBounds(rt)), refocus())} data-zoom-level="">
        {Math.round(zoom * 100)}%
      </button>
      <button type="button" className={btn} aria-label="Zoom in" onClick={() => (rt.controller.step(1), refocus())}>
        +
      </button>
    </div>
  );
}
