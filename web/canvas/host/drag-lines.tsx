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
import { glPainter, LineGeometry, rgbaOf, type GlPainter, type Rgba } from "./drag-lines-gl";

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
 * Draws the connectors (those that can show in the view) on a 2D context: each line as its own path (a label's
 * hole on its own), then heads and labels. Heads wholly outside the view (world units) are left out: on a busy
 * board most heads sit far off screen, and every path is a draw of its own for the engine.
 */
function drawConnectors(
  ctx: CanvasRenderingContext2D,
  items: { el: ConnectorElement; g: ConnectorGeometry; labelBox?: Rect; ink: string }[],
  font: string,
  view: Rect,
): void {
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
  drawLabels(ctx, labelled, font);
}

/** The labels of labelled connectors, centred in their boxes. */
function drawLabels(ctx: CanvasRenderingContext2D, labelled: readonly { el: ConnectorElement; labelBox?: Rect; ink: string }[], font: string): void {
  ctx.textAlign = "center";
  ctx.textBaseline = "middle";
  for (const { el, labelBox, ink } of labelled) {
    if (!labelBox) continue;
    const size = LABEL_SIZES[el.labelSize];
    const lines = el.label.split("\n");
    const mid = { x: labelBox.x + labelBox.w / 2, y: labelBox.y + labelBox.h / 2 };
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

/** Sizes a canvas to the view in device pixels. */
function fit(canvas: HTMLCanvasElement, w: number, h: number, dpr: number): void {
  const pw = Math.round(w * dpr);
  const ph = Math.round(h * dpr);
  if (canvas.width === pw && canvas.height === ph) return;
  canvas.width = pw;
  canvas.height = ph;
  canvas.style.width = `${w}px`;
  canvas.style.height = `${h}px`;
}

/** Hides a canvas and lets its pixels go until the next drag. */
function putAway(canvas: HTMLCanvasElement): void {
  canvas.style.display = "none";
  canvas.width = 1;
  canvas.height = 1;
}

/**
 * The drag canvas: empty and out of the way unless the store names connectors drawn apart. The lines are
 * drawn through WebGL when the engine offers it (its context made at the first such drag); labels, and
 * without WebGL everything, on a 2D canvas above.
 */
export function DragLines() {
  const rt = useCanvas();
  const glRef = useRef<HTMLCanvasElement>(null);
  const flatRef = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const glCanvas = glRef.current;
    const flat = flatRef.current;
    const ctx = flat?.getContext("2d");
    if (!glCanvas || !flat || !ctx) return;
    // Undefined until a drag first needs it; null when the engine has no WebGL 2 (or lost it).
    let painter: GlPainter | null | undefined;
    const geometry = new LineGeometry();
    let queued = false;
    // Theme colours resolved once per drag.
    const inks = new Map<string, string>();
    const rgbas = new Map<string, Rgba>();
    let probe: CanvasRenderingContext2D | null | undefined;
    const probeCtx = () => {
      if (probe === undefined) {
        const c = document.createElement("canvas");
        c.width = 1;
        c.height = 1;
        probe = c.getContext("2d", { willReadFrequently: true });
      }
      return probe;
    };
    let font = "sans-serif";
    let shown: "gl" | "flat" | null = null;
    let flatShown = false;
    const resolve = (value: string): string => {
      let out = inks.get(value);
      if (out === undefined) {
        flat.style.color = value;
        out = getComputedStyle(flat).color;
        inks.set(value, out);
      }
      return out;
    };
    const rgba = (css: string): Rgba => {
      let out = rgbas.get(css);
      if (!out) rgbas.set(css, (out = rgbaOf(css, probeCtx)));
      return out;
    };
    const showFlat = (on: boolean) => {
      if (on === flatShown) return;
      flatShown = on;
      if (on) flat.style.display = "";
      else putAway(flat);
    };
    const hide = () => {
      if (!shown) return;
      if (shown === "gl") putAway(glCanvas);
      shown = null;
      showFlat(false);
      inks.clear();
      rgbas.clear();
    };
    const draw = () => {
      const ids = rt.store.state.drawnApart;
      if (!ids) return hide();
      if (painter === undefined) painter = glPainter(glCanvas);
      else if (painter?.lost()) painter = null;
      const mode = painter ? "gl" : "flat";
      if (shown !== mode) {
        hide();
        shown = mode;
        font = getComputedStyle(flat).fontFamily || font;
        if (mode === "gl") glCanvas.style.display = "";
      }
      const { w, h } = rt.viewportSize();
      const dpr = window.devicePixelRatio || 1;
      const c = rt.camera();
      const view = worldViewport(c, { w, h });
      const index = rt.observer.index;
      const items: Parameters<typeof drawConnectors>[1] = [];
      for (const id of ids) {
        const el = index.get(id);
        const g = index.geometryOf(id);
        if (el?.type !== "connector" || !g) continue;
        const labelBox = index.labelBoxOf(id);
        if (connectorInView(view, el, g, labelBox)) items.push({ el, g, labelBox, ink: resolve(inkOf(el.stroke)) });
      }
      const labelled = items.filter((it) => it.el.label && it.labelBox);
      showFlat(mode === "flat" || labelled.length > 0);
      if (flatShown) {
        fit(flat, w, h, dpr);
        ctx.setTransform(1, 0, 0, 1, 0, 0);
        ctx.clearRect(0, 0, flat.width, flat.height);
        ctx.setTransform(dpr * c.zoom, 0, 0, dpr * c.zoom, dpr * c.x, dpr * c.y);
      }
      if (!painter) return drawConnectors(ctx, items, font, view);
      fit(glCanvas, w, h, dpr);
      geometry.clear();
      for (const it of items) geometry.line({ el: it.el, g: it.g, ink: rgba(it.ink), hole: it.labelBox && it.el.label ? labelHole(ctx, it.el, it.labelBox, font) : undefined });
      painter.draw(geometry, dpr * c.zoom, dpr * c.x, dpr * c.y);
      drawLabels(ctx, labelled, font);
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
      painter?.release();
    };
  }, [rt]);
  return (
    <>
      <canvas ref={glRef} data-canvas-drag-lines="webgl" aria-hidden className="pointer-events-none absolute left-0 top-0" style={{ display: "none" }} />
      <canvas ref={flatRef} data-canvas-drag-lines="2d" aria-hidden className="pointer-events-none absolute left-0 top-0" style={{ display: "none" }} />
    </>
  );
}
