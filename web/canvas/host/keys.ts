// The canvas keyboard map: a key event to the action it stands for.
import type { CanvasTool } from "./store";

export type CanvasKeyAction =
  | { kind: "zoomIn" | "zoomOut" | "zoomReset" | "zoomFit" }
  | { kind: "escape" | "undo" | "redo" | "selectAll" | "next" | "previous" | "enter" | "duplicate" | "delete" }
  | { kind: "order"; order: "forward" | "backward" | "front" | "back" }
  | { kind: "align"; edge: "left" | "hcenter" | "right" | "top" | "vcenter" | "bottom" }
  | { kind: "distribute"; axis: "h" | "v" }
  | { kind: "nudge"; dx: number; dy: number }
  | { kind: "tool"; tool: CanvasTool };

export interface CanvasKeyEvent {
  key: string;
  code?: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

export interface CanvasKeyContext {
  /** The focus is in a text field or an editor (a canvas text field does not count for undo). */
  typing: boolean;
  /** The focus is in a canvas text field. */
  canvasField?: boolean;
  readOnly: boolean;
  mac: boolean;
}

const TOOL_KEYS: Record<string, CanvasTool> = {
  v: "select", h: "hand", n: "note", t: "text", s: "shape", c: "connector", p: "pen", e: "eraser", f: "frame",
};
const ALIGN_KEYS: Record<string, "left" | "hcenter" | "right" | "top" | "vcenter" | "bottom"> = {
  KeyA: "left", KeyH: "hcenter", KeyD: "right", KeyW: "top", KeyV: "vcenter", KeyS: "bottom",
};
const ARROWS: Record<string, [number, number]> = {
  ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1],
};

/** The action of a key press on the canvas, or null when the canvas leaves it alone. */
export function canvasKeyAction(e: CanvasKeyEvent, ctx: CanvasKeyContext): CanvasKeyAction | null {
  const mod = ctx.mac ? e.metaKey && !e.ctrlKey : e.ctrlKey && !e.metaKey;
  const anyMod = e.ctrlKey || e.metaKey;
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  const code = e.code ?? "";
  const writable = !ctx.readOnly;

  if (mod && !e.altKey) {
    if (key === "=" || key === "+" || code === "NumpadAdd") return { kind: "zoomIn" };
    if (key === "-" || code === "NumpadSubtract") return { kind: "zoomOut" };
    if (key === "0" || code === "Numpad0") return { kind: "zoomReset" };
  }
  if (e.key === "Escape") return { kind: "escape" };
  const undoTyping = ctx.typing && !ctx.canvasField;
  if (mod && !e.altKey && writable && !undoTyping) {
    if (key === "z") return { kind: e.shiftKey ? "redo" : "undo" };
    if (key === "y" && !ctx.mac && !e.shiftKey) return { kind: "redo" };
  }
  if (ctx.typing) return null;
  if (e.shiftKey && !anyMod && !e.altKey && (code === "Digit1" || key === "!" || key === "1")) return { kind: "zoomFit" };
  if (mod && !e.altKey && !e.shiftKey && key === "a") return { kind: "selectAll" };
  if (e.key === "Tab" && !anyMod && !e.altKey) return { kind: e.shiftKey ? "previous" : "next" };
  const plain = !anyMod && !e.altKey && !e.shiftKey;
  if (e.key === "Enter" && plain) return { kind: "enter" };
  if (!writable) return null;
  if (mod && !e.shiftKey && !e.altKey && key === "d") return { kind: "duplicate" };
  if (mod && !e.shiftKey && (code === "BracketRight" || key === "]"))
    return { kind: "order", order: e.altKey ? "front" : "forward" };
  if (mod && !e.shiftKey && (code === "BracketLeft" || key === "["))
    return { kind: "order", order: e.altKey ? "back" : "backward" };
  if (e.altKey && !anyMod) {
    if (e.shiftKey && code === "KeyH") return { kind: "distribute", axis: "h" };
    if (e.shiftKey && code === "KeyV") return { kind: "distribute", axis: "v" };
    if (!e.shiftKey && ALIGN_KEYS[code]) return { kind: "align", edge: ALIGN_KEYS[code] };
    return null;
  }
  // Beyond here only keys without Meta, Ctrl or Alt act; Shift may be held.
  if (anyMod || e.altKey) return null;
  if (e.key === "Delete" || e.key === "Backspace") return { kind: "delete" };
  if (e.key === "Enter") return { kind: "enter" };
  const arrow = ARROWS[e.key];
  if (arrow) {
    const by = e.shiftKey ? 10 : 1;
    return { kind: "nudge", dx: arrow[0] * by, dy: arrow[1] * by };
  }
  if (plain && TOOL_KEYS[key]) return { kind: "tool", tool: TOOL_KEYS[key] };
  return null;
}

/** Whether the keyboard follows the macOS conventions (⌘ for commands). */
export const isMac = () => typeof navigator !== "undefined" && /Mac/.test(navigator.platform);
