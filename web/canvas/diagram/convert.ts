// Turning the diagram converter's element list into canvas elements.
import { newId } from "@/content/ids";
import { measureCanvasText } from "../geometry";
import {
  LABEL_SIZES,
  TEXT_SIZES,
  type ArrowKind,
  type ConnectorEnd,
  type ConnectorMode,
  type Point,
  type Rect,
  type SizeWord,
  type StrokeStyle,
  type StrokeWidth,
} from "../types";
import type { NewCanvasElement } from "../writes/fields";
import { diagramFillColor, diagramStrokeColor } from "./colors";

/**
 * The converter's elements as this program reads them. The converter's own
 * type declarations refer to a drawing package it does not install, so the
 * fields used here are declared locally and every one is checked at run time.
 */
export interface DiagramSkeleton {
  type?: unknown;
  id?: unknown;
  x?: unknown;
  y?: unknown;
  width?: unknown;
  height?: unknown;
  points?: unknown;
  start?: { id?: unknown } | null;
  end?: { id?: unknown } | null;
  startArrowhead?: unknown;
  endArrowhead?: unknown;
  strokeColor?: unknown;
  backgroundColor?: unknown;
  strokeWidth?: unknown;
  strokeStyle?: unknown;
  roundness?: unknown;
  label?: { text?: unknown; fontSize?: unknown; labelPosition?: unknown } | null;
  text?: unknown;
  fontSize?: unknown;
  textAlign?: unknown;
  color?: unknown;
  name?: unknown;
  fileId?: unknown;
}

export type DiagramKind = string;

export interface ConvertOptions {
  /** File id to the stored blob reference of each uploaded diagram image. */
  images?: ReadonlyMap<string, string>;
  /** Whether the point is the diagram's top-left corner or its centre. */
  origin?: "top-left" | "center";
  kind?: DiagramKind;
}

export interface ConvertedDiagram {
  elements: NewCanvasElement[];
  created: number;
  skipped: number;
}

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const r2 = (v: number) => Math.round(v * 100) / 100;

function nearestSize(sizes: Readonly<Record<SizeWord, number>>, px: unknown, fallback: SizeWord): SizeWord {
  if (!finite(px)) return fallback;
  let best = fallback;
  let distance = Infinity;
  for (const [word, size] of Object.entries(sizes) as [SizeWord, number][])
    if (Math.abs(size - px) < distance) {
      distance = Math.abs(size - px);
      best = word;
    }
  return best;
}

function strokeWidth(v: unknown): StrokeWidth {
  if (!finite(v)) return 2;
  return v <= 1.5 ? 1 : v <= 3 ? 2 : 4;
}

const strokeStyle = (v: unknown): StrokeStyle => (v === "dashed" || v === "dotted" ? v : "solid");

function arrowhead(v: unknown, missing: ArrowKind): ArrowKind {
  if (v === undefined) return missing;
  if (v === null || v === "none") return "none";
  if (v === "triangle" || v === "triangle_outline") return "triangle";
  if (v === "dot" || v === "circle" || v === "circle_outline") return "dot";
  return "arrow";
}

function readPoints(e: DiagramSkeleton): Point[] | null {
  if (!Array.isArray(e.points) || e.points.length < 2) return null;
  const out: Point[] = [];
  for (const p of e.points) {
    if (!Array.isArray(p) || !finite(p[0]) || !finite(p[1])) return null;
    out.push({ x: (e.x as number) + p[0], y: (e.y as number) + p[1] });
  }
  return out;
}

function connectorMode(points: readonly Point[]): ConnectorMode {
  if (points.length === 2) return "straight";
  for (let i = 1; i < points.length; i++)
    if (Math.abs(points[i].x - points[i - 1].x) > 0.5 && Math.abs(points[i].y - points[i - 1].y) > 0.5) return "curve";
  return "elbow";
}

const hasBox = (e: DiagramSkeleton) => finite(e.width) && finite(e.height);
const labelText = (e: DiagramSkeleton) => (e.label && typeof e.label.text === "string" ? e.label.text : "");

/** Maps converter elements to new canvas elements placed at the point; unusable ones are counted as skipped. */
export function convertDiagramOutput(skeleton: readonly DiagramSkeleton[], point: Point, options: ConvertOptions = {}): ConvertedDiagram {
  const images = options.images ?? new Map<string, string>();
  const graphKind = options.kind === "flowchart" || options.kind === "statediagram";
  let skipped = 0;

  // First pass: new ids for every target an arrow may bind to, the first of equal ids winning.
  const targets = new Map<string, string>();
  for (const e of skeleton) {
    if (!e || typeof e.id !== "string" || targets.has(e.id) || !finite(e.x) || !finite(e.y) || !hasBox(e)) continue;
    const target =
      e.type === "rectangle" || e.type === "ellipse" || e.type === "diamond" || e.type === "frame" ||
      (e.type === "image" && typeof e.fileId === "string" && images.has(e.fileId));
    if (target) targets.set(e.id, newId());
  }
  const claimed = new Set<string>();
  const idFor = (e: DiagramSkeleton): string => {
    if (typeof e.id === "string" && targets.has(e.id) && !claimed.has(e.id)) {
      claimed.add(e.id);
      return targets.get(e.id)!;
    }
    return newId();
  };

  const out: NewCanvasElement[] = [];
  for (const e of skeleton) {
    if (!e || typeof e !== "object" || !finite(e.x) || !finite(e.y)) {
      skipped++;
      continue;
    }
    const x = e.x;
    const y = e.y;
    switch (e.type) {
      case "rectangle":
      case "ellipse":
      case "diamond": {
        if (!hasBox(e)) break;
        const shape = e.type === "rectangle" ? (e.roundness ? "rounded" : "rect") : e.type;
        out.push({
          type: "shape",
          id: idFor(e),
          shape,
          x,
          y,
          w: Math.max(1, e.width as number),
          h: Math.max(1, e.height as number),
          fill: diagramFillColor(e.backgroundColor as string),
          stroke: diagramStrokeColor(e.strokeColor as string),
          strokeWidth: strokeWidth(e.strokeWidth),
          strokeStyle: strokeStyle(e.strokeStyle),
          label: labelText(e),
          labelSize: nearestSize(LABEL_SIZES, e.label?.fontSize, "m"),
        });
        continue;
      }
      case "frame": {
        if (!hasBox(e)) break;
        out.push({ type: "frame", id: idFor(e), x, y, w: Math.max(1, e.width as number), h: Math.max(1, e.height as number), title: typeof e.name === "string" ? e.name : "" });
        continue;
      }
      case "image": {
        if (!hasBox(e) || typeof e.fileId !== "string") break;
        const src = images.get(e.fileId);
        if (!src) break;
        const w = Math.max(1, e.width as number);
        const h = Math.max(1, e.height as number);
        out.push({ type: "image", id: idFor(e), src, alt: "", x, y, w, h, naturalW: Math.max(1, Math.round(w)), naturalH: Math.max(1, Math.round(h)) });
        continue;
      }
      case "text": {
        if (typeof e.text !== "string") break;
        if (e.text.trim() === "") break;
        const size = nearestSize(TEXT_SIZES, e.fontSize, "m");
        const given = finite(e.width) && finite(e.height) && e.width > 0 && e.height > 0;
        const box = given ? { w: e.width as number, h: e.height as number } : measureCanvasText(e.text, TEXT_SIZES[size], 24);
        const align = e.textAlign === "center" || e.textAlign === "right" ? e.textAlign : "left";
        const color = diagramStrokeColor((typeof e.strokeColor === "string" ? e.strokeColor : e.color) as string);
        out.push({ type: "text", id: newId(), x, y, w: box.w, h: box.h, text: e.text, size, align, color });
        continue;
      }
      case "arrow":
      case "line": {
        const points = readPoints(e);
        if (!points) break;
        const arrow = e.type === "arrow";
        const first = points[0];
        const last = points[points.length - 1];
        const bound = (b: DiagramSkeleton["start"]) => (arrow && b && typeof b.id === "string" ? targets.get(b.id) : undefined);
        const fromId = bound(e.start);
        const toId = bound(e.end);
        const from: ConnectorEnd = fromId ? { id: fromId } : { x: first.x, y: first.y };
        const to: ConnectorEnd = toId ? { id: toId } : { x: last.x, y: last.y };
        let mode = connectorMode(points);
        const level = Math.abs(first.x - last.x) <= 0.5 || Math.abs(first.y - last.y) <= 0.5;
        if (arrow && graphKind && mode === "straight" && fromId && toId && level) mode = "elbow";
        const xs = points.map((p) => p.x);
        const ys = points.map((p) => p.y);
        const box = { x: Math.min(...xs), y: Math.min(...ys), w: Math.max(...xs) - Math.min(...xs), h: Math.max(...ys) - Math.min(...ys) };
        const label = arrow ? labelText(e) : "";
        const pos = e.label?.labelPosition;
        out.push({
          type: "connector",
          id: newId(),
          ...box,
          from,
          to,
          mode,
          startArrow: arrow ? arrowhead(e.startArrowhead, "none") : "none",
          endArrow: arrow ? arrowhead(e.endArrowhead, "arrow") : "none",
          stroke: diagramStrokeColor(e.strokeColor as string),
          strokeWidth: strokeWidth(e.strokeWidth),
          strokeStyle: strokeStyle(e.strokeStyle),
          ...(label.trim() !== ""
            ? { label, labelSize: nearestSize(LABEL_SIZES, e.label?.fontSize, "s"), ...(finite(pos) ? { labelPos: Math.min(0.9, Math.max(0.1, pos)) } : {}) }
            : {}),
        });
        continue;
      }
    }
    skipped++;
  }
  place(out, point, options.origin ?? "center");
  return { elements: out, created: out.length, skipped };
}

/** Moves the union box of the elements onto the point (its corner or centre), rounding to 0.01. */
function place(elements: NewCanvasElement[], point: Point, origin: "top-left" | "center"): void {
  if (elements.length === 0) return;
  const boxes = elements.map((e) => e as unknown as Rect);
  const minX = Math.min(...boxes.map((b) => b.x));
  const minY = Math.min(...boxes.map((b) => b.y));
  const maxX = Math.max(...boxes.map((b) => b.x + b.w));
  const maxY = Math.max(...boxes.map((b) => b.y + b.h));
  const dx = origin === "top-left" ? point.x - minX : point.x - (minX + maxX) / 2;
  const dy = origin === "top-left" ? point.y - minY : point.y - (minY + maxY) / 2;
  for (const e of elements) {
    const b = e as unknown as Rect;
    e.x = r2(b.x + dx);
    e.y = r2(b.y + dy);
    e.w = r2(b.w);
    e.h = r2(b.h);
    for (const key of ["from", "to"] as const) {
      const end = e[key] as ConnectorEnd | undefined;
      if (end && "x" in end) e[key] = { x: r2(end.x + dx), y: r2(end.y + dy) };
    }
  }
}
