// The canvas's right-button menu: file actions for a single media element and image export of the selection.
import { useEffect, useRef } from "react";
import { PAGE_NOTE_ID } from "../types";
import { exportRunning, planCanvasExport, runCanvasExport, TRANSPARENT_KEY } from "./export-image";
import { copyFileId, downloadCanvasMedia, fileIdOf } from "./media";
import { useCanvas } from "./runtime";

const item = "flex w-full items-center gap-2 rounded px-2 py-1 text-left text-sm hover:bg-accent focus:bg-accent outline-none disabled:opacity-50";

export function CanvasContextMenu({ at, selection, close }: { at: { x: number; y: number }; selection: readonly string[]; close(): void }) {
  const rt = useCanvas();
  const ref = useRef<HTMLDivElement>(null);
  const els = selection.map((id) => rt.observer.get(id)).filter((e) => !!e);
  const single = els.length === 1 ? els[0]! : null;
  const media = single && (single.type === "video" || single.type === "audio") ? single : null;
  const stored = single && (single.type === "image" || single.type === "video" || single.type === "audio") && fileIdOf(single) ? single : null;
  const exportable = !exportRunning() && els.some((e) => e.id !== PAGE_NOTE_ID) && !!planCanvasExport(rt, selection);
  const transparent = localStorage.getItem(TRANSPARENT_KEY) === "1";

  useEffect(() => {
    ref.current?.querySelector<HTMLButtonElement>("button:not(:disabled)")?.focus();
    const away = (e: PointerEvent) => {
      if (!ref.current?.contains(e.target as Node)) close();
    };
    window.addEventListener("pointerdown", away, true);
    return () => window.removeEventListener("pointerdown", away, true);
  }, [close]);

  const run = (f: () => unknown) => () => {
    close();
    rt.host()?.focus({ preventScroll: true });
    void f();
  };
  const size = rt.viewportSize();
  return (
    <div
      ref={ref}
      role="menu"
      aria-label="Canvas menu"
      data-canvas-chrome=""
      className="absolute z-30 min-w-48 rounded-md border border-border bg-popover p-1 shadow-lg"
      style={{ left: Math.min(at.x, size.w - 200), top: Math.min(at.y, size.h - 160) }}
      onKeyDown={(e) => {
        const items = [...(ref.current?.querySelectorAll<HTMLElement>("[role^=menuitem]:not(:disabled)") ?? [])];
        const i = items.indexOf(document.activeElement as HTMLElement);
        if (e.key === "Escape") {
          e.preventDefault();
          e.stopPropagation();
          close();
          rt.host()?.focus({ preventScroll: true });
        } else if (e.key === "ArrowDown" || e.key === "ArrowUp") {
          e.preventDefault();
          items[(i + (e.key === "ArrowDown" ? 1 : items.length - 1)) % items.length]?.focus();
        }
      }}
    >
      {media ? (
        <button type="button" role="menuitem" className={item} onClick={run(() => downloadCanvasMedia(rt, media))}>
          Download
        </button>
      ) : null}
      {stored ? (
        <button type="button" role="menuitem" className={item} onClick={run(() => copyFileId(rt, stored))}>
          Copy file ID
        </button>
      ) : null}
      {typeof ClipboardItem !== "undefined" ? (
        <button type="button" role="menuitem" className={item} disabled={!exportable} onClick={run(() => runCanvasExport(rt, selection, "copy", transparent))}>
          Copy as image
        </button>
      ) : null}
      <button type="button" role="menuitem" className={item} disabled={!exportable} onClick={run(() => runCanvasExport(rt, selection, "file", transparent))}>
        Download as image
      </button>
      <div role="separator" className="my-1 h-px bg-border" />
      <button
        type="button"
        role="menuitemcheckbox"
        aria-checked={transparent}
        className={item}
        disabled={!exportable}
        onClick={() => {
          localStorage.setItem(TRANSPARENT_KEY, transparent ? "0" : "1");
          close();
          rt.host()?.focus({ preventScroll: true });
        }}
      >
        <span aria-hidden className="w-4">{transparent ? "✓" : ""}</span>
        Transparent background
      </button>
    </div>
  );
}
