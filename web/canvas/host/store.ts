// The interaction state of a canvas view: tool, selection, editing, drafts and overlays.
import type { Point, Rect, ShapeKind, Side, PaletteColor, PenSize } from "../types";

export const TOOLS = ["select", "hand", "note", "text", "shape", "connector", "pen", "eraser", "image", "frame"] as const;
export type CanvasTool = (typeof TOOLS)[number];

export interface Guide {
  axis: "x" | "y";
  pos: number;
  from: number;
  to: number;
}

export type Draft =
  | { kind: "box"; shape: ShapeKind | "frame"; rect: Rect }
  | { kind: "connector"; from: Point; to: Point }
  | { kind: "stroke"; path: string; color: PaletteColor; highlighter: boolean };

export interface PenOptions {
  color: PaletteColor;
  size: PenSize;
  highlighter: boolean;
}

export interface CanvasState {
  tool: CanvasTool;
  selection: readonly string[];
  editingId: string | null;
  editPoint: Point | null;
  marquee: Rect | null;
  guides: readonly Guide[];
  space: boolean;
  panning: boolean;
  shapeKind: ShapeKind;
  draft: Draft | null;
  anchors: { id: string; side?: Side } | null;
  pen: PenOptions;
  erasing: ReadonlySet<string>;
  /** The one media element playing, if any. */
  playing: string | null;
  /** Connectors a drag draws on the drag canvas instead of their own views. */
  drawnApart: ReadonlySet<string> | null;
}

const sameIds = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((v, i) => v === b[i]);
const sameGuides = (a: readonly Guide[], b: readonly Guide[]) =>
  a.length === b.length && a.every((g, i) => g.axis === b[i].axis && g.pos === b[i].pos && g.from === b[i].from && g.to === b[i].to);
/** Fields compared by value: a drag sets them on every pointer move, mostly to what they already hold. */
const sameValue: Partial<Record<keyof CanvasState, (a: never, b: never) => boolean>> = { selection: sameIds, guides: sameGuides };

export class CanvasStore {
  private current: CanvasState = {
    tool: "select",
    selection: [],
    editingId: null,
    editPoint: null,
    marquee: null,
    guides: [],
    space: false,
    panning: false,
    shapeKind: "rect",
    draft: null,
    anchors: null,
    pen: { color: "default", size: 4, highlighter: false },
    erasing: new Set(),
    playing: null,
    drawnApart: null,
  };
  private readonly listeners = new Set<() => void>();

  get state(): CanvasState {
    return this.current;
  }

  subscribe = (l: () => void): (() => void) => {
    this.listeners.add(l);
    return () => this.listeners.delete(l);
  };

  getSnapshot = (): CanvasState => this.current;

  set(patch: Partial<CanvasState>): void {
    let changed = false;
    const next = { ...this.current, ...patch };
    for (const [k, v] of Object.entries(patch) as [keyof CanvasState, unknown][]) {
      const old = this.current[k];
      if (old === v) continue;
      const same = sameValue[k];
      if (same && v !== undefined && same(old as never, v as never)) (next as Record<string, unknown>)[k] = old;
      else changed = true;
    }
    if (!changed) return;
    this.current = next;
    for (const l of [...this.listeners]) l();
  }

  select(ids: readonly string[]): void {
    this.set({ selection: ids });
  }
}
