// A canvas frame drawn live and read-only inside a page: every element touching the frame, scaled to fit.
import { useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import type * as Y from "yjs";
import type { HostCallbacks } from "@/editor";
import type { CanvasFrameBlockProps, CanvasFramesHost } from "@/editor/views/embedded";
import { ElementView } from "./element-view";
import { acquirePreviewRuntime } from "./preview-runtime";
import { CanvasContext, useCanvas } from "./runtime";
import type { Rect } from "../types";

const MAX_HEIGHT = 560;
const MAX_SCALE = 2;

export interface CanvasFrameViewProps {
  doc: Y.Doc;
  pageId: string;
  pageTitle: string;
  frameId: string;
  editorProps: HostCallbacks;
  /** Double-click: the frame in a larger view. */
  onOpen?: () => void;
  /** Controls drawn over the frame on hover. */
  toolbar?: ReactNode;
}

export function CanvasFrameView({ doc, pageId, pageTitle, frameId, editorProps, onOpen, toolbar }: CanvasFrameViewProps) {
  const [taken] = useState(() => acquirePreviewRuntime(doc, pageId, pageTitle, editorProps));
  useEffect(() => () => taken.release(), [taken]);
  const rt = taken.rt;
  const version = useSyncExternalStore(rt.observer.subscribe, () => rt.observer.version);
  const box = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(0);
  useEffect(() => {
    const el = box.current;
    if (!el) return;
    const ro = new ResizeObserver(() => setWidth(el.clientWidth));
    ro.observe(el);
    setWidth(el.clientWidth);
    return () => ro.disconnect();
  }, []);

  const frame = rt.observer.get(frameId);
  const rect = frame?.type === "frame" ? rt.observer.rectOf(frameId) : undefined;
  const inside = useMemo(() => {
    void version;
    if (!rect) return [];
    const ranks = new Map(rt.observer.all().map((el, i) => [el.id, i + 1]));
    return rt.observer.index
      .query(rect)
      .filter((id) => rt.observer.get(id))
      .sort((a, b) => (ranks.get(a) ?? 0) - (ranks.get(b) ?? 0))
      .map((id) => ({ id, rank: ranks.get(id) ?? 0 }));
  }, [rt, rect?.x, rect?.y, rect?.w, rect?.h, version]);

  if (!frame || frame.type !== "frame" || !rect)
    return (
      <div ref={box} className="flex h-24 items-center justify-center rounded-md border border-border text-sm text-muted-foreground" data-canvas-frame-view="">
        Frame not found
      </div>
    );
  const scale = width > 0 ? Math.min(width / rect.w, MAX_HEIGHT / rect.h, MAX_SCALE) : 0;
  let cell = 24 * scale;
  while (cell > 0 && cell < 12) cell *= 2;
  return (
    <div ref={box} className="group relative w-full" data-canvas-frame-view="" data-frame-id={frameId}>
      {scale === 0 ? (
        <div style={{ height: 360 }} className="rounded-md bg-muted" />
      ) : (
        <div
          className="relative overflow-hidden rounded-md border border-border bg-background"
          style={{
            width: rect.w * scale,
            height: rect.h * scale,
            backgroundImage: "radial-gradient(circle, color-mix(in srgb, var(--foreground) 18%, transparent) 1px, transparent 1px)",
            backgroundSize: `${cell}px ${cell}px`,
            backgroundPosition: `${-rect.x * scale}px ${-rect.y * scale}px`,
          }}
          onDoubleClick={onOpen}
          aria-label={`Canvas frame: ${frame.title || "Untitled"}`}
          role="group"
        >
          <CanvasContext.Provider value={rt}>
            <div
              className="pointer-events-none absolute left-0 top-0"
              style={{ transform: `translate(${-rect.x * scale}px, ${-rect.y * scale}px) scale(${scale})`, transformOrigin: "0 0", width: 0, height: 0 }}
            >
              {inside.map(({ id, rank }) => {
                const el = rt.observer.get(id)!;
                const r: Rect = rt.observer.rectOf(id)!;
                return (
                  <ElementView
                    key={id}
                    el={el}
                    rect={r}
                    rank={rank}
                    editing={false}
                    geometry={el.type === "connector" ? rt.observer.index.geometryOf(id) : undefined}
                    labelBox={el.type === "connector" ? rt.observer.index.labelBoxOf(id) : undefined}
                    live={false}
                    erasing={false}
                  />
                );
              })}
            </div>
          </CanvasContext.Provider>
          <span className="absolute left-2 top-2 rounded bg-background/90 px-2 py-0.5 text-xs font-medium shadow-sm">{frame.title || "Untitled"}</span>
        </div>
      )}
      {toolbar ? <div className="absolute right-2 top-2 hidden gap-1 group-focus-within:flex group-hover:flex">{toolbar}</div> : null}
    </div>
  );
}

/** A frame block inside the canvas's own page note: a button that shows the frame on the canvas. */
export function FrameShownInPage({ block, hostPageId, fallback }: { block: CanvasFrameBlockProps; hostPageId: string; fallback?: CanvasFramesHost }) {
  const rt = useCanvas();
  if (block.pageId !== hostPageId) return fallback?.render ? <>{fallback.render(block)}</> : null;
  const show = () => {
    const box = rt.observer.index.boundsOf(block.frameId);
    if (!box) return rt.notify("Frame not found");
    rt.stopEditing();
    rt.controller.fit(box, { maxZoom: 1.5, padding: 96 });
    rt.store.select([block.frameId]);
  };
  return (
    <button type="button" className="flex w-full items-center gap-2 rounded-md border border-border px-3 py-2 text-left text-sm hover:bg-accent" onClick={show} data-frame-shown-in-page="">
      <span className="font-medium">{block.title || "Untitled"}</span>
      <span className="text-muted-foreground">Shown in page mode</span>
    </button>
  );
}
