// While a drag moves elements with many attached connectors, those connectors are drawn on one 2D canvas
// over the world instead of as their own SVG views: the engine repaints the whole world under a hundred
// moving SVG lines on every frame, and one canvas redrawn per frame costs a fraction of that. Their
// views come back at the drop.
import { useEffect, useRef } from "react";
import { LABEL_SIZES, type ConnectorElement, type Rect } from "../types";
import type { CanvasIndex } from "../canvasIndex";
import type { ConnectorGeometry } from "../routing/geometry";
import { arrowHead } from "../routing/label";
import { dashOf, inkOf } from "./colors";
import { useCanvas } from "./runtime";
import { worldViewport } from "./camera";

/** From this many attached connectors a drag draws them on the drag canvas. */
export const DRAWN_APART_FROM = 12;

/**
 * The connectors to draw apart while `moved` move: those with an end on a moved element that do not move
 * themselves; none when there are fewer than `from` of them.
 */
export function connectorsDrawnApart(index: CanvasIndex, moved: Iterable<string>, from = DRAWN_APART_FROM): ReadonlySet<string> | null {
  const moving = new Set(moved);
  const out = new Set<string>();
  for (const id of moving) for (const c of index.connectorsOf(id)) if (!moving.has(c)) out.add(c);
  return out.size >= from ? out : null;
}

/** The dash pattern of an SVG dash array ("4 3"), for a 2D context. */
function dashes(dasharray: string | undefined): number[] {
  return dasharray ? dasharray.split(/[\s,]+/).map(Number).filter((n) => Number.isFinite(n)) : [];
}

/** Adds a connector's line to the current path. */
function tracePath(ctx: CanvasRenderingContext2D, g: ConnectorGeometry): void {
  if (g.curve) {
    const [a, b, c, d] = g.curve;
    ctx.moveTo(a.x, a.y);
    ctx.bezierCurveTo(b.x, b.y, c.x, c.y, d.x, d.y);
    return;
  }
  g.points.forEach((p, i) => (i === 0 ? ctx.moveTo(p.x, p.y) : ctx.lineTo(p.x, p.y)));
}

interface Stroke {
  ink: string;
  width: number;
  dash: number[];
  cap: CanvasLineCap;
}

/** Whether a box grown by `by` meets the view. */
const inView = (view: Rect, x0: number, y0: number, x1: number, y1: number, by: number): boolean =>
  x1 + by >= view.x && x0 - by <= view.x + view.w && y1 + by >= view.y && y0 - by <= view.y + view.h;

/** How far a connector's drawing reaches beyond its path: an arrowhead (8 + 2 × width long, half that wide) and the stroke. */
const reachOf = (el: ConnectorElement): number => 1.2 * (8 + 2 * el.strokeWidth) + el.strokeWidth;

/** Whether any of a connector (its path, heads and label) can show in the view. */
export function connectorInView(view: Rect, el: ConnectorElement, g: ConnectorGeometry, labelBox: Rect | undefined): boolean {
  let x0 = Infinity;
  let y0 = Infinity;
  let x1 = -Infinity;
  let y1 = -Infinity;
  for (const p of g.curve ?? g.points) {
    if (p.x < x0) x0 = p.x;
    if (p.y < y0) y0 = p.y;
    if (p.x > x1) x1 = p.x;
    if (p.y > y1) y1 = p.y;
  }
  if (inView(view, x0, y0, x1, y1, reachOf(el))) return true;
  return !!labelBox && inView(view, labelBox.x, labelBox.y, labelBox.x + labelBox.w, labelBox.y + labelBox.h, 8);
}

/**
 * Draws the connectors: each line as its own path (a label's hole on its own), then heads and labels.
 * What lies wholly outside the view (world units) is left out: on a busy board most heads sit far off screen,
 * and every path is a draw of its own for the engine.
 */
function drawConnectors(
  ctx: CanvasRenderingContext2D,
  all: { el: ConnectorElement; g: ConnectorGeometry; labelBox?: Rect; ink: string }[],
  font: string,
  view: Rect,
): void {
  const items = all.filter(({ el, g, labelBox }) => connectorInView(view, el, g, labelBox));
  const groups = new Map<string, { stroke: Stroke; items: typeof items }>();
  const labelled: typeof items = [];
  for (const item of items) {
    if (item.el.label && item.labelBox) labelled.push(item);
    const dash = dashOf(item.el.strokeStyle, item.el.strokeWidth);
    const key = `${item.ink}|${item.el.strokeWidth}|${dash.dasharray ?? ""}`;
    let group = groups.get(key);
    if (!group) groups.set(key, (group = { stroke: { ink: item.ink, width: item.el.strokeWidth, dash: dashes(dash.dasharray), cap: dash.linecap ?? "butt" }, items: [] }));
    group.items.push(item);
  }
  ctx.lineJoin = "round";
  for (const { stroke, items: group } of groups.values()) {
    ctx.strokeStyle = stroke.ink;
    ctx.fillStyle = stroke.ink;
    ctx.lineWidth = stroke.width;
    ctx.lineCap = stroke.cap;
    ctx.setLineDash(stroke.dash);
    // One path per line: the engine's accelerated canvas draws a lone line quickly, while one path of
    // many long lines is rasterised whole on the page's thread first (several times slower).
    for (const { el, g, labelBox } of group) {
      if (el.label && labelBox) continue;
      ctx.beginPath();
      tracePath(ctx, g);
      ctx.stroke();
    }
    for (const { el, g, labelBox } of group) {
      if (!el.label || !labelBox) continue;
      // The line stops under its label, as the view's mask does.
      const hole = labelHole(ctx, el, labelBox, font);
      ctx.save();
      ctx.beginPath();
      ctx.rect(-1e7, -1e7, 2e7, 2e7);
      ctx.rect(hole.x, hole.y, hole.w, hole.h);
      ctx.clip("evenodd");
      ctx.beginPath();
      tracePath(ctx, g);
      ctx.stroke();
      ctx.restore();
    }
    ctx.setLineDash([]);
    ctx.lineCap = "round";
    const filled: ReturnType<typeof arrowHead>[] = [];
    for (const { el, g } of group) {
      const size = 8 + 2 * el.strokeWidth;
      for (const [kind, tip, dir] of [[el.startArrow, g.start, g.startDir], [el.endArrow, g.end, g.endDir]] as const) {
        if (kind === "none" || !inView(view, tip.x, tip.y, tip.x, tip.y, reachOf(el))) continue;
        const head = arrowHead(kind, tip, dir, size);
        if (!head) continue;
        if (head.kind !== "arrow") {
          filled.push(head);
          continue;
        }
        ctx.beginPath();
        head.points.forEach((p, i) => (i === 0 ? ctx.moveTo(p.x, p.y) : ctx.lineTo(p.x, p.y)));
        ctx.stroke();
      }
    }
    for (const head of filled) {
      if (!head) continue;
      ctx.beginPath();
      if (head.kind === "dot") {
        ctx.arc(head.center.x, head.center.y, head.radius, 0, 2 * Math.PI);
        ctx.fill();
      } else {
        head.points.forEach((p, i) => (i === 0 ? ctx.moveTo(p.x, p.y) : ctx.lineTo(p.x, p.y)));
        ctx.closePath();
        ctx.fill();
        ctx.stroke();
      }
    }
  }
  ctx.textAlign = "center";
  ctx.textBaseline = "middle";
  for (const { el, labelBox, ink } of labelled) {
    const size = LABEL_SIZES[el.labelSize];
    const lines = el.label.split("\n");
    const mid = { x: labelBox!.x + labelBox!.w / 2, y: labelBox!.y + labelBox!.h / 2 };
    ctx.font = `${size}px ${font}`;
    ctx.fillStyle = ink;
    const top = mid.y - ((lines.length - 1) * size * 1.3) / 2;
    lines.forEach((l, i) => ctx.fillText(l, mid.x, top + i * size * 1.3));
  }
}

/** The box a label keeps free of its line: the text's size and 4 around, centred on the label box. */
function labelHole(ctx: CanvasRenderingContext2D, el: ConnectorElement, box: Rect, font: string): Rect {
  const size = LABEL_SIZES[el.labelSize];
  const lines = el.label.split("\n");
  ctx.font = `${size}px ${font}`;
  const w = Math.max(...lines.map((l) => ctx.measureText(l).width));
  const h = lines.length * size * 1.3;
  return { x: box.x + box.w / 2 - w / 2 - 4, y: box.y + box.h / 2 - h / 2 - 4, w: w + 8, h: h + 8 };
}

/** The drag canvas: empty and out of the way unless the store names connectors drawn apart. */
export function DragLines() {
  const rt = useCanvas();
  const ref = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const canvas = ref.current;
    const ctx = canvas?.getContext("2d");
    if (!canvas || !ctx) return;
    let queued = false;
    // Theme colours resolved once per drag.
    const inks = new Map<string, string>();
    let font = "sans-serif";
    let shown = false;
    const resolve = (value: string): string => {
      let out = inks.get(value);
      if (out === undefined) {
        canvas.style.color = value;
        out = getComputedStyle(canvas).color;
        inks.set(value, out);
      }
      return out;
    };
    const draw = () => {
      const ids = rt.store.state.drawnApart;
      if (!ids) {
        if (shown) {
          shown = false;
          canvas.style.display = "none";
          ctx.clearRect(0, 0, canvas.width, canvas.height);
          inks.clear();
        }
        return;
      }
      const { w, h } = rt.viewportSize();
      const dpr = window.devicePixelRatio || 1;
      const pw = Math.round(w * dpr);
      const ph = Math.round(h * dpr);
      if (!shown) {
        shown = true;
        canvas.style.display = "";
        font = getComputedStyle(canvas).fontFamily || font;
      }
      if (canvas.width !== pw || canvas.height !== ph) {
        canvas.width = pw;
        canvas.height = ph;
        canvas.style.width = `${w}px`;
        canvas.style.height = `${h}px`;
      }
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.clearRect(0, 0, pw, ph);
      const c = rt.camera();
      ctx.setTransform(dpr * c.zoom, 0, 0, dpr * c.zoom, dpr * c.x, dpr * c.y);
      const index = rt.observer.index;
      const items: Parameters<typeof drawConnectors>[1] = [];
      for (const id of ids) {
        const el = index.get(id);
        const g = index.geometryOf(id);
        if (el?.type !== "connector" || !g) continue;
        items.push({ el, g, labelBox: index.labelBoxOf(id), ink: resolve(inkOf(el.stroke)) });
      }
      drawConnectors(ctx, items, font, worldViewport(c, { w, h }));
    };
    // Drawn once after the changes of a task: the drag writes in an animation frame, and the lines must
    // move in the same frame as the elements they join.
    const queue = () => {
      if (queued) return;
      queued = true;
      queueMicrotask(() => {
        queued = false;
        draw();
      });
    };
    // Of the interaction state only the connectors drawn apart matter here (a drag changes its guides
    // on every pointer move).
    let apart = rt.store.state.drawnApart;
    const storeChanged = () => {
      if (rt.store.state.drawnApart === apart) return;
      apart = rt.store.state.drawnApart;
      queue();
    };
    const offs = [rt.store.subscribe(storeChanged), rt.observer.subscribe(queue), rt.subscribeCamera?.(queue)];
    draw();
    return () => {
      queued = true;
      for (const off of offs) off?.();
    };
  }, [rt]);
  return <canvas ref={ref} data-canvas-drag-lines="" aria-hidden className="pointer-events-none absolute left-0 top-0" style={{ display: "none" }} />;
}

