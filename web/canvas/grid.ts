// A uniform spatial grid of 512-unit cells; boxes spanning many cells go to an oversized list.
import { rectsIntersect } from "./geometry";
import type { Rect } from "./types";

export const CELL_SIZE = 512;
const CELL_LIMIT = 1048576;
const CELL_SPAN = 2097153;
const MAX_CELLS_PER_ENTRY = 64;

export function cellOf(value: number): number {
  const c = Math.floor(value / CELL_SIZE);
  return Math.max(-CELL_LIMIT, Math.min(CELL_LIMIT, c));
}

export function cellKey(cx: number, cy: number): number {
  return (cx + CELL_LIMIT) * CELL_SPAN + (cy + CELL_LIMIT);
}

interface Span {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

function spanOf(r: Rect): Span {
  return { x0: cellOf(r.x), y0: cellOf(r.y), x1: cellOf(r.x + r.w), y1: cellOf(r.y + r.h) };
}

const sameSpan = (a: Span, b: Span): boolean => a.x0 === b.x0 && a.y0 === b.y0 && a.x1 === b.x1 && a.y1 === b.y1;

const spanCount = (s: Span): number => (s.x1 - s.x0 + 1) * (s.y1 - s.y0 + 1);

export class SpatialGrid {
  private readonly cells = new Map<number, Set<string>>();
  private readonly boxes = new Map<string, Rect>();
  private readonly oversized = new Set<string>();

  get size(): number {
    return this.boxes.size;
  }

  boxOf(id: string): Rect | undefined {
    return this.boxes.get(id);
  }

  set(id: string, box: Rect): void {
    const s = spanOf(box);
    const old = this.boxes.get(id);
    // A box that stays in the same cells (a small move) only replaces the box.
    if (old && sameSpan(spanOf(old), s)) {
      this.boxes.set(id, box);
      return;
    }
    this.remove(id);
    this.boxes.set(id, box);
    if (spanCount(s) > MAX_CELLS_PER_ENTRY) {
      this.oversized.add(id);
      return;
    }
    for (let cx = s.x0; cx <= s.x1; cx++) {
      for (let cy = s.y0; cy <= s.y1; cy++) {
        const key = cellKey(cx, cy);
        let cell = this.cells.get(key);
        if (!cell) this.cells.set(key, (cell = new Set()));
        cell.add(id);
      }
    }
  }

  remove(id: string): void {
    const box = this.boxes.get(id);
    if (!box) return;
    this.boxes.delete(id);
    if (this.oversized.delete(id)) return;
    const s = spanOf(box);
    for (let cx = s.x0; cx <= s.x1; cx++) {
      for (let cy = s.y0; cy <= s.y1; cy++) {
        const key = cellKey(cx, cy);
        const cell = this.cells.get(key);
        if (!cell) continue;
        cell.delete(id);
        if (cell.size === 0) this.cells.delete(key);
      }
    }
  }

  /** Ids whose boxes meet the query box (touching edges count), each once. */
  query(q: Rect): string[] {
    const seen = new Set<string>();
    const out: string[] = [];
    const visit = (id: string) => {
      if (seen.has(id)) return;
      seen.add(id);
      if (rectsIntersect(this.boxes.get(id)!, q)) out.push(id);
    };
    const s = spanOf(q);
    if (spanCount(s) > this.cells.size) {
      for (const cell of this.cells.values()) for (const id of cell) visit(id);
    } else {
      for (let cx = s.x0; cx <= s.x1; cx++) {
        for (let cy = s.y0; cy <= s.y1; cy++) {
          const cell = this.cells.get(cellKey(cx, cy));
          if (cell) for (const id of cell) visit(id);
        }
      }
    }
    for (const id of this.oversized) visit(id);
    return out;
  }
}
