// A vertical separator that resizes the pane beside it by pointer or keys.
import { useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import { cn } from "@/app/kit/cn";
import { clampWidth, readWidth, writeLocal, type WidthRange } from "@/app/shell/local-settings";

/** A width kept in local storage: every value set is rounded, clamped and saved. */
export function useStoredWidth(key: string, range: WidthRange): [number, (next: number) => void] {
  const [width, setWidth] = useState(() => readWidth(key, range));
  const set = (next: number) => {
    const value = clampWidth(next, range);
    setWidth(value);
    writeLocal(key, String(value));
  };
  return [width, set];
}

/** The width after an arrow key: 8 px a press, 32 with Shift; `direction` -1 mirrors the keys. */
export function keyResize(width: number, key: string, shift: boolean, direction: 1 | -1, steps: readonly [number, number] = [8, 32]): number | null {
  const step = shift ? steps[1] : steps[0];
  if (key === "ArrowRight") return width + step * direction;
  if (key === "ArrowLeft") return width - step * direction;
  return null;
}

export interface ResizeHandleProps {
  label: string;
  width: number;
  range: WidthRange;
  /** 1: dragging right widens (a pane on the left); -1: dragging left widens. */
  direction: 1 | -1;
  onWidth(next: number): void;
  onResizing?(active: boolean): void;
  /** Pixels per arrow key press, without and with Shift. */
  keySteps?: readonly [number, number];
  className?: string;
  /** Kept in place but hidden (not laid out, focused or announced). */
  hidden?: boolean;
}

export function ResizeHandle({ label, width, range, direction, onWidth, onResizing, keySteps, className, hidden }: ResizeHandleProps) {
  const drag = useRef<{ x: number; width: number; pointer: number } | null>(null);
  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    e.preventDefault();
    drag.current = { x: e.clientX, width, pointer: e.pointerId };
    try {
      e.currentTarget.setPointerCapture(e.pointerId);
    } catch {
      // Capture is a convenience; moves still arrive while over the handle.
    }
    onResizing?.(true);
  };
  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d || d.pointer !== e.pointerId) return;
    onWidth(d.width + (e.clientX - d.x) * direction);
  };
  const end = (e: PointerEvent<HTMLDivElement>) => {
    if (!drag.current || drag.current.pointer !== e.pointerId) return;
    drag.current = null;
    onResizing?.(false);
  };
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const next = keyResize(width, e.key, e.shiftKey, direction, keySteps);
    if (next === null) return;
    e.preventDefault();
    onWidth(next);
  };
  return (
    <div
      role="separator"
      aria-orientation="vertical"
      aria-label={label}
      hidden={hidden}
      aria-valuenow={width}
      aria-valuemin={range.min}
      aria-valuemax={range.max}
      tabIndex={0}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={end}
      onPointerCancel={end}
      onKeyDown={onKeyDown}
      className={cn(
        "absolute top-0 bottom-0 z-10 w-1.5 cursor-col-resize touch-none outline-none hover:bg-border focus-visible:bg-ring/50",
        className,
      )}
    />
  );
}
