// The graph renderer: sigma draws a graphology graph with WebGL; this adds
// the force layout in its worker, labels, wheel zoom, the hover overlay,
// dragging nodes to pin them, and the camera moves the views use.
import Graph from "graphology";
import Sigma from "sigma";
import type { Settings } from "sigma/settings";
import type { CameraState } from "sigma/types";
import { initialPlacement, layoutIterations } from "@/graph/placement";
import { hash } from "@/graph/hash";
import { nodeColor, type ThemeColors } from "@/graph/theme-colors";
import type { Graph as GraphData, Positions } from "@/graph/types";
import { MAX_ITERATIONS, type LayoutInput } from "@/graph/layout/force-loop";
import type { LayoutProgress, LayoutRequest } from "@/graph/layout/layout-worker";
import { LABEL_SIZE, WrapCache, cutLabel, labelFade, lineHeight, medianSpacing, wheelFactor } from "./labels";

export { BARNES_HUT_ABOVE, MAX_ITERATIONS, SETTLE_RATIO } from "@/graph/layout/force-loop";
export { LABEL_MAX_CHARS, cutLabel } from "./labels";
export const REDUCED_REVEAL_ITERATIONS = 100;
export const ALWAYS_LABEL_ABOVE = 300;
export const TOP_LABELS = 30;
export const TOP_LABEL_REACH = 3;

const DENSITY_EVERY_MS = 250;
const HOVER_HOLD_MS = 180;
/** The hover overlay fades in and out over this long. */
const OVERLAY_FADE_MS = 180;
const REVEAL_MS = 700;
const FADE_MS = 400;
const CAMERA_MS = 400;
const MORPH_MS = 900;
const MORPH_LARGE_MS = 400;
const MORPH_LARGE_ABOVE = 1000;
const BREATH_MS = 2400;
const BREATH_MAX_NODES = 3000;
const MIN_RATIO = 0.02;
const MAX_RATIO = 4;

export type RendererEvents = {
  hover: { id: string | null };
  click: { id: string; newTab: boolean };
  dragEnd: { id: string };
  /** `iterations`: how many the finished layout ran (0 when none was needed). */
  layout: { state: "running" | "settled"; iterations?: number };
};

export interface MountOptions {
  colors: ThemeColors;
  reducedMotion: boolean;
}

export interface GraphRenderer {
  mount(container: HTMLElement, options: MountOptions): void;
  setData(graph: GraphData, cachedPositions?: Readonly<Record<string, unknown>> | null): void;
  setColors(colors: ThemeColors): void;
  setHighlight(id: string | null): void;
  fit(): void;
  centerOn(id: string): void;
  relayout(): void;
  getPositions(): Positions;
  on<K extends keyof RendererEvents>(event: K, listener: (payload: RendererEvents[K]) => void): () => void;
  destroy(): void;
}

interface NodeAttrs {
  x: number;
  y: number;
  size: number;
  color: string;
  label: string;
  fixed?: boolean;
  top?: boolean;
  forceLabel?: boolean;
  /** Index into the current graph data's nodes. */
  degree: number;
}

interface EdgeAttrs {
  size: number;
  color: string;
  hierarchy: boolean;
}

const withAlpha = (rgb: string, alpha: number) => rgb.replace(/^rgb\((.*)\)$/, `rgba($1, ${alpha})`);

export type WorkerFactory = () => Worker;

/** Under WebDriver, when the benchmark asks for it, the last layout's input is kept for a run outside the program. */
function keepForBenchmark(input: LayoutInput, iterations: number) {
  const scope = globalThis as { navigator?: { webdriver?: boolean }; __norvaneTest?: Record<string, unknown> };
  if (!scope.navigator?.webdriver || !scope.__norvaneTest?.keepLayoutInput) return;
  scope.__norvaneTest.layoutInput = { input, iterations };
}

const defaultWorker: WorkerFactory = () =>
  new Worker(new URL("../layout/layout-worker.ts", import.meta.url), { type: "module", name: "norvane-graph-layout" });

export function createSigmaRenderer(makeWorker: WorkerFactory = defaultWorker): GraphRenderer {
  const graph = new Graph<NodeAttrs, EdgeAttrs>({ type: "undirected", multi: false, allowSelfLoops: false });
  const listeners = new Map<string, Set<(payload: never) => void>>();
  const wraps = new WrapCache();
  let sigma: Sigma<NodeAttrs, EdgeAttrs> | null = null;
  let container: HTMLElement | null = null;
  let overlay: HTMLCanvasElement | null = null;
  let colors: ThemeColors | null = null;
  let reducedMotion = false;
  let data: GraphData = { nodes: [], edges: [] };
  let firstData = true;
  let destroyed = false;
  let worker: Worker | null = null;
  let run = 0;
  let runOrder: string[] = [];
  let runHidden = false;
  let ran = 0;
  let remaining = 0;
  let revealed = false;
  let hovered: string | null = null;
  let hoverTimer: ReturnType<typeof setTimeout> | null = null;
  let highlight: string | null = null;
  // The node the overlay last showed, kept drawn while the overlay fades out.
  let fadingFocus: string | null = null;
  let fadeTimer: ReturnType<typeof setTimeout> | null = null;
  let dragging: string | null = null;
  let dragMoved = false;
  let ignoreClick = false;
  let morphFrame = 0;
  let breathFrame = 0;
  /** Display-only drift of each node while breathing; the graph's own positions never change. */
  let breath = 0;
  let density = Infinity;
  let densityAt = -Infinity;
  const cleanups: (() => void)[] = [];

  const emit = <K extends keyof RendererEvents>(event: K, payload: RendererEvents[K]) => {
    for (const l of listeners.get(event) ?? []) {
      try {
        (l as (p: RendererEvents[K]) => void)(payload);
      } catch {
        // A listener's failure doesn't stop the others.
      }
    }
  };

  const duration = (ms: number) => (reducedMotion ? 0 : ms);

  const reveal = () => {
    if (revealed || !container) return;
    revealed = true;
    container.style.transition = reducedMotion ? "" : `opacity ${FADE_MS}ms ease-out`;
    container.style.opacity = "1";
  };

  // ---- labels -----------------------------------------------------------

  const updateDensity = () => {
    const now = performance.now();
    if (!sigma || now - densityAt < DENSITY_EVERY_MS) return;
    densityAt = now;
    const xs: number[] = [];
    const ys: number[] = [];
    const ratio = sigma.getCamera().ratio;
    graph.forEachNode((id) => {
      const d = sigma!.getNodeDisplayData(id);
      if (!d) return;
      const p = sigma!.framedGraphToViewport({ x: d.x, y: d.y });
      xs.push(p.x);
      ys.push(p.y);
    });
    // Kept as pixels at zoom 1; the label pass divides by the current ratio.
    density = medianSpacing(xs, ys) * ratio;
  };

  const spacing = () => density / Math.max(sigma?.getCamera().ratio ?? 1, 1e-6);

  const measureWith = (ctx: CanvasRenderingContext2D) => (s: string) => ctx.measureText(s).width;

  const drawLabel: Settings<NodeAttrs, EdgeAttrs>["defaultDrawNodeLabel"] = (ctx, d, settings) => {
    if (!d.label) return;
    const key = (d as { key?: string }).key ?? "";
    const top = graph.hasNode(key) && graph.getNodeAttribute(key, "top") === true;
    const { opacity, scale } = labelFade(spacing() * (top ? TOP_LABEL_REACH : 1));
    if (opacity < 0.02) return;
    const size = settings.labelSize * scale;
    ctx.save();
    ctx.globalAlpha = opacity;
    ctx.font = `${settings.labelWeight} ${size}px ${settings.labelFont}`;
    ctx.fillStyle = colors?.foreground ?? "#000";
    ctx.textAlign = "center";
    ctx.textBaseline = "top";
    const lines = wraps.get(d.label, size, settings.labelFont, measureWith(ctx));
    lines.forEach((line, i) => ctx.fillText(line, d.x, d.y + d.size + 3 + i * lineHeight(size)));
    ctx.restore();
  };

  // ---- overlay ----------------------------------------------------------

  const drawOverlay = () => {
    if (!sigma || !overlay || !colors) return;
    const { width, height } = sigma.getDimensions();
    const ratio = window.devicePixelRatio || 1;
    if (overlay.width !== Math.round(width * ratio) || overlay.height !== Math.round(height * ratio)) {
      overlay.width = Math.round(width * ratio);
      overlay.height = Math.round(height * ratio);
      overlay.style.width = `${width}px`;
      overlay.style.height = `${height}px`;
    }
    const ctx = overlay.getContext("2d");
    if (!ctx) return;
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.clearRect(0, 0, width, height);
    const live = hovered ?? highlight;
    overlay.style.opacity = live ? "1" : "0";
    if (live) {
      fadingFocus = reducedMotion ? null : live;
      if (fadeTimer) clearTimeout(fadeTimer);
      fadeTimer = null;
    } else if (fadingFocus && !fadeTimer) {
      fadeTimer = setTimeout(() => {
        fadeTimer = null;
        fadingFocus = null;
        drawOverlay();
      }, OVERLAY_FADE_MS);
    }
    const focus = live ?? fadingFocus;
    if (!focus || !graph.hasNode(focus)) return;
    const at = (id: string) => {
      const d = sigma!.getNodeDisplayData(id);
      if (!d) return null;
      const p = sigma!.framedGraphToViewport({ x: d.x, y: d.y });
      return { ...p, r: sigma!.scaleSize(d.size), color: d.color, label: d.label ?? "" };
    };
    const center = at(focus);
    if (!center) return;
    ctx.fillStyle = withAlpha(colors.background, 0.85);
    ctx.fillRect(0, 0, width, height);
    const neighbours = graph.neighbors(focus).map(at).filter((p) => p !== null);
    ctx.strokeStyle = withAlpha(colors.foreground, 0.35);
    ctx.lineWidth = 1;
    for (const n of neighbours) {
      ctx.beginPath();
      ctx.moveTo(center.x, center.y);
      ctx.lineTo(n.x, n.y);
      ctx.stroke();
    }
    ctx.font = `${LABEL_SIZE}px ${colors.font}`;
    ctx.textAlign = "center";
    ctx.textBaseline = "top";
    for (const n of [...neighbours, center]) {
      ctx.fillStyle = n.color;
      ctx.beginPath();
      ctx.arc(n.x, n.y, Math.max(2, n.r), 0, Math.PI * 2);
      ctx.fill();
      const lines = wraps.get(n.label, LABEL_SIZE, colors.font, measureWith(ctx));
      lines.forEach((line, i) => {
        const y = n.y + n.r + 3 + i * lineHeight(LABEL_SIZE);
        ctx.lineWidth = 3;
        ctx.strokeStyle = withAlpha(colors!.background, 0.9);
        ctx.strokeText(line, n.x, y);
        ctx.fillStyle = colors!.foreground;
        ctx.fillText(line, n.x, y);
      });
    }
    if (highlight && graph.hasNode(highlight)) {
      const h = highlight === focus ? center : at(highlight);
      if (h) {
        ctx.strokeStyle = colors.primary;
        ctx.lineWidth = 2;
        ctx.beginPath();
        ctx.arc(h.x, h.y, Math.max(2, h.r) + 3 + 1, 0, Math.PI * 2);
        ctx.stroke();
      }
    }
  };

  // ---- layout -----------------------------------------------------------

  const connected = (id: string) => graph.degree(id) > 0;

  /** Nodes without edges on a ring around the centroid of the connected ones. */
  const ringLoose = (positions: Map<string, [number, number]>) => {
    const linked = [...positions.keys()].filter(connected);
    const loose = [...positions.keys()].filter((id) => !connected(id));
    if (loose.length === 0) return;
    let cx = 0;
    let cy = 0;
    for (const id of linked) {
      const [x, y] = positions.get(id)!;
      cx += x;
      cy += y;
    }
    if (linked.length > 0) {
      cx /= linked.length;
      cy /= linked.length;
    }
    let far = 0;
    for (const id of linked) {
      const [x, y] = positions.get(id)!;
      far = Math.max(far, Math.hypot(x - cx, y - cy));
    }
    if (far === 0) far = 20;
    const radius = Math.max(1.2 * far, (loose.length * far * 0.06) / (2 * Math.PI));
    loose.forEach((id, k) => {
      const a = (k / loose.length) * Math.PI * 2 + hash(id, 7) * 0.3;
      positions.set(id, [cx + radius * Math.cos(a), cy + radius * Math.sin(a)]);
    });
  };

  const currentPositions = (): Map<string, [number, number]> => {
    const out = new Map<string, [number, number]>();
    graph.forEachNode((id, a) => out.set(id, [a.x, a.y]));
    return out;
  };

  const applyPositions = (positions: Map<string, [number, number]>) => {
    for (const [id, [x, y]] of positions) if (graph.hasNode(id)) graph.mergeNodeAttributes(id, { x, y });
  };

  const stopBreathing = () => {
    if (breathFrame) cancelAnimationFrame(breathFrame);
    breathFrame = 0;
    if (breath !== 0) {
      breath = 0;
      sigma?.refresh();
    }
  };

  /** A short idle motion when a graph needs no layout: each node drifts a little and comes back. */
  const breathe = () => {
    if (reducedMotion || !sigma || graph.order < 2 || graph.order > BREATH_MAX_NODES) return;
    let minX = Infinity;
    let maxX = -Infinity;
    let minY = Infinity;
    let maxY = -Infinity;
    graph.forEachNode((_id, a) => {
      minX = Math.min(minX, a.x);
      maxX = Math.max(maxX, a.x);
      minY = Math.min(minY, a.y);
      maxY = Math.max(maxY, a.y);
    });
    const reach = 0.006 * Math.max(maxX - minX, maxY - minY, 1);
    const start = performance.now();
    const frame = () => {
      const t = (performance.now() - start) / BREATH_MS;
      if (t >= 1) {
        breathFrame = 0;
        breath = 0;
        sigma?.refresh();
        return;
      }
      breath = reach * Math.sin(t * Math.PI);
      sigma?.refresh();
      breathFrame = requestAnimationFrame(frame);
    };
    breathFrame = requestAnimationFrame(frame);
  };

  const stopMorph = () => {
    if (morphFrame) cancelAnimationFrame(morphFrame);
    morphFrame = 0;
  };

  const morphTo = (target: Map<string, [number, number]>, ms: number, done?: () => void) => {
    stopMorph();
    const from = currentPositions();
    const total = duration(ms);
    if (total <= 0) {
      applyPositions(target);
      done?.();
      return;
    }
    const start = performance.now();
    const frame = () => {
      const t = Math.min(1, (performance.now() - start) / total);
      const e = t * (2 - t);
      for (const [id, [tx, ty]] of target) {
        const f = from.get(id);
        if (!f || !graph.hasNode(id)) continue;
        graph.mergeNodeAttributes(id, { x: f[0] + (tx - f[0]) * e, y: f[1] + (ty - f[1]) * e });
      }
      if (t < 1) morphFrame = requestAnimationFrame(frame);
      else {
        morphFrame = 0;
        done?.();
      }
    };
    morphFrame = requestAnimationFrame(frame);
  };

  const stopLayout = () => {
    run++;
    remaining = 0;
    worker?.postMessage({ type: "stop" } satisfies LayoutRequest);
  };

  const settle = (positions: Map<string, [number, number]>, hidden: boolean) => {
    ringLoose(positions);
    const finish = () => {
      reveal();
      emit("layout", { state: "settled", iterations: ran });
    };
    if (hidden) morphTo(positions, graph.order > MORPH_LARGE_ABOVE ? MORPH_LARGE_MS : MORPH_MS, finish);
    else {
      applyPositions(positions);
      finish();
    }
  };

  const onProgress = (message: LayoutProgress) => {
    if (destroyed || message.run !== run) return;
    const positions = new Map<string, [number, number]>();
    runOrder.forEach((id, i) => {
      const x = message.positions[i * 2];
      const y = message.positions[i * 2 + 1];
      // A node the layout could not place (coinciding nodes give no direction) keeps where it was.
      if (Number.isFinite(x) && Number.isFinite(y)) positions.set(id, [x, y]);
      else if (graph.hasNode(id)) positions.set(id, [graph.getNodeAttribute(id, "x"), graph.getNodeAttribute(id, "y")]);
    });
    remaining = Math.max(0, remaining - 20);
    ran = message.iterations;
    if (message.done) {
      remaining = 0;
      settle(positions, runHidden);
      return;
    }
    if (runHidden) return;
    for (const [id, p] of positions) if (graph.getNodeAttribute(id, "fixed")) positions.delete(id);
    applyPositions(positions);
    if (!reducedMotion || message.iterations >= REDUCED_REVEAL_ITERATIONS) reveal();
  };

  const startLayout = (iterations: number, from: Map<string, [number, number]>, hidden: boolean) => {
    stopLayout();
    ran = 0;
    if (iterations <= 0 || graph.order < 2) {
      settle(from, hidden);
      return;
    }
    if (!worker) {
      worker = makeWorker();
      worker.onmessage = (e: MessageEvent<LayoutProgress>) => onProgress(e.data);
    }
    runOrder = graph.nodes();
    runHidden = hidden;
    remaining = iterations;
    const index = new Map(runOrder.map((id, i) => [id, i]));
    const nodes = runOrder.map((id) => {
      const a = graph.getNodeAttributes(id);
      const [x, y] = from.get(id) ?? [a.x, a.y];
      return { x, y, size: a.size, fixed: a.fixed === true };
    });
    const edges: [number, number, number][] = [];
    graph.forEachEdge((_e, a, s, t) => edges.push([index.get(s)!, index.get(t)!, a.hierarchy ? 0.5 : 1]));
    emit("layout", { state: "running" });
    keepForBenchmark({ nodes, edges }, iterations);
    worker.postMessage({ type: "run", run, input: { nodes, edges }, iterations } satisfies LayoutRequest);
  };

  // ---- camera -----------------------------------------------------------

  const animateCamera = (state: Partial<CameraState>, ms: number) => {
    const camera = sigma?.getCamera();
    if (!camera) return;
    if (duration(ms) <= 0) camera.setState(state);
    else void camera.animate(state, { duration: ms, easing: "quadraticOut" });
  };

  /** The camera ratio that frames every node with room for the labels under and beside them. */
  const fitRatio = () => {
    if (!sigma) return 1;
    const { width, height } = sigma.getDimensions();
    let half = 0;
    graph.forEachNode((_id, a) => (half = Math.max(half, Math.min(100, a.label.length * 3.5))));
    const below = lineHeight(LABEL_SIZE) * 2 + 3;
    return Math.max(1 + (2 * half) / Math.max(1, width), 1 + (2 * below) / Math.max(1, height));
  };

  const fit = () => {
    animateCamera({ x: 0.5, y: 0.5, ratio: fitRatio(), angle: 0 }, CAMERA_MS);
  };

  const centerOn = (id: string) => {
    if (!sigma || !graph.hasNode(id)) return;
    const d = sigma.getNodeDisplayData(id);
    if (!d) return;
    let reach = 0;
    for (const n of graph.neighbors(id)) {
      const o = sigma.getNodeDisplayData(n);
      if (o) reach = Math.max(reach, Math.hypot(o.x - d.x, o.y - d.y));
    }
    const ratio = Math.min(4, Math.max(0.35, reach * 2.4));
    animateCamera({ x: d.x, y: d.y, ratio }, CAMERA_MS);
  };

  const firstFit = () => {
    const camera = sigma?.getCamera();
    if (!camera) return;
    const ratio = fitRatio();
    if (reducedMotion) {
      camera.setState({ x: 0.5, y: 0.5, ratio, angle: 0 });
      return;
    }
    camera.setState({ x: 0.5, y: 0.5, ratio: 2.5 * ratio, angle: 0 });
    void camera.animate({ ratio }, { duration: REVEAL_MS, easing: "quadraticOut" });
  };

  // ---- data -------------------------------------------------------------

  const styleEdges = () => {
    if (!colors) return;
    graph.forEachEdge((e, a) =>
      graph.mergeEdgeAttributes(e, { color: a.hierarchy ? colors!.edgeFolder : colors!.edge }),
    );
  };

  const setData = (next: GraphData, cached?: Readonly<Record<string, unknown>> | null) => {
    if (destroyed) return;
    const leftover = remaining;
    stopLayout();
    stopMorph();
    stopBreathing();
    data = next;
    const known: Record<string, [number, number]> = {};
    if (cached) for (const [id, p] of Object.entries(cached)) known[id] = p as [number, number];
    graph.forEachNode((id, a) => (known[id] = [a.x, a.y]));
    const placement = initialPlacement(next, known);
    const keep = new Set(next.nodes.map((n) => n.id));
    graph.clearEdges();
    for (const id of graph.nodes()) if (!keep.has(id)) graph.dropNode(id);
    const top = new Set(
      next.nodes.length > ALWAYS_LABEL_ABOVE
        ? [...next.nodes].sort((a, b) => b.size - a.size || (a.id < b.id ? -1 : 1)).slice(0, TOP_LABELS).map((n) => n.id)
        : [],
    );
    for (const n of next.nodes) {
      const [x, y] = placement.positions[n.id];
      const attrs = {
        x,
        y,
        size: n.size,
        color: colors ? nodeColor(n, colors) : "rgb(128, 128, 128)",
        label: cutLabel(n.title),
        top: top.has(n.id),
        forceLabel: top.has(n.id),
        degree: n.degree,
      };
      if (graph.hasNode(n.id)) graph.mergeNodeAttributes(n.id, attrs);
      else graph.addNode(n.id, attrs);
    }
    for (const e of next.edges) {
      if (!graph.hasNode(e.source) || !graph.hasNode(e.target) || graph.hasEdge(e.source, e.target)) continue;
      graph.addEdge(e.source, e.target, {
        size: e.hierarchy ? 0.6 : Math.min(3, 1 + (e.count - 1) * 0.5),
        color: e.hierarchy ? (colors?.edgeFolder ?? "#bbb") : (colors?.edge ?? "#888"),
        hierarchy: e.hierarchy,
      });
    }
    const iterations = Math.max(layoutIterations(next.nodes.length, placement.placed), leftover);
    const first = firstData;
    firstData = false;
    if (first) firstFit();
    if (first && iterations === 0) {
      ran = 0;
      breathe();
      reveal();
      emit("layout", { state: "settled", iterations: 0 });
      return;
    }
    startLayout(iterations, currentPositions(), false);
  };

  const relayout = () => {
    if (destroyed || graph.order === 0) return;
    stopLayout();
    stopMorph();
    stopBreathing();
    const fresh = initialPlacement({ nodes: data.nodes, edges: data.edges });
    const target = new Map(Object.entries(fresh.positions));
    graph.forEachNode((id) => graph.setNodeAttribute(id, "fixed", false));
    if (graph.order > MORPH_LARGE_ABOVE) {
      morphTo(target, MORPH_LARGE_MS, () => startLayout(MAX_ITERATIONS, currentPositions(), false));
    } else {
      startLayout(MAX_ITERATIONS, target, true);
    }
  };

  // ---- interaction ------------------------------------------------------

  const setHover = (id: string | null) => {
    if (hoverTimer) clearTimeout(hoverTimer);
    hoverTimer = null;
    if (id === null && hovered !== null && !reducedMotion) {
      hoverTimer = setTimeout(() => {
        hovered = null;
        drawOverlay();
        emit("hover", { id: null });
      }, HOVER_HOLD_MS);
      return;
    }
    if (hovered === id) return;
    hovered = id;
    drawOverlay();
    emit("hover", { id });
  };

  const mount = (el: HTMLElement, options: MountOptions) => {
    if (destroyed || sigma) return;
    container = el;
    colors = options.colors;
    reducedMotion = options.reducedMotion;
    el.style.opacity = "0";
    sigma = new Sigma<NodeAttrs, EdgeAttrs>(graph, el, {
      renderEdgeLabels: false,
      defaultEdgeType: "line",
      stagePadding: 30,
      labelSize: LABEL_SIZE,
      labelFont: colors.font,
      labelWeight: "normal",
      labelRenderedSizeThreshold: 0,
      labelDensity: 1,
      labelGridCellSize: 80,
      minCameraRatio: MIN_RATIO,
      maxCameraRatio: MAX_RATIO,
      enableCameraZooming: false,
      defaultDrawNodeLabel: drawLabel,
      defaultDrawNodeHover: () => {},
      zIndex: false,
      nodeReducer: (id, attrs) => {
        if (breath === 0) return attrs;
        const a = hash(id, 8) * Math.PI * 2;
        return { ...attrs, x: attrs.x + Math.cos(a) * breath, y: attrs.y + Math.sin(a) * breath };
      },
    });
    overlay = document.createElement("canvas");
    overlay.setAttribute("aria-hidden", "true");
    overlay.style.cssText = "position:absolute;inset:0;pointer-events:none;opacity:0";
    if (!reducedMotion) overlay.style.transition = `opacity ${OVERLAY_FADE_MS}ms ease-out`;
    el.appendChild(overlay);
    sigma.on("beforeRender", updateDensity);
    sigma.on("afterRender", drawOverlay);
    sigma.on("enterNode", ({ node }) => setHover(node));
    sigma.on("leaveNode", () => setHover(null));
    sigma.on("clickNode", ({ node, event }) => {
      if (ignoreClick) {
        ignoreClick = false;
        return;
      }
      const original = event.original as MouseEvent;
      emit("click", { id: node, newTab: Boolean(original?.metaKey || original?.ctrlKey) });
    });
    sigma.on("doubleClickNode", (payload) => {
      payload.preventSigmaDefault();
      centerOn(payload.node);
    });
    sigma.on("downNode", ({ node }) => {
      dragging = node;
      dragMoved = false;
      sigma?.getCamera().disable();
    });
    sigma.on("moveBody", ({ event }) => {
      if (!dragging || !sigma) return;
      const p = sigma.viewportToGraph(event);
      graph.mergeNodeAttributes(dragging, { x: p.x, y: p.y, fixed: true });
      dragMoved = true;
      event.preventSigmaDefault();
      event.original.preventDefault();
      event.original.stopPropagation();
    });
    const endDrag = () => {
      if (!dragging) return;
      const id = dragging;
      dragging = null;
      sigma?.getCamera().enable();
      if (dragMoved) {
        ignoreClick = true;
        setTimeout(() => (ignoreClick = false), 0);
        emit("dragEnd", { id });
      }
    };
    sigma.on("upNode", endDrag);
    sigma.on("upStage", endDrag);
    const onWheel = (e: WheelEvent) => {
      if (!sigma) return;
      e.preventDefault();
      const camera = sigma.getCamera();
      const ratio = Math.min(MAX_RATIO, Math.max(MIN_RATIO, camera.ratio * wheelFactor(e)));
      const rect = el.getBoundingClientRect();
      const state = sigma.getViewportZoomedState({ x: e.clientX - rect.left, y: e.clientY - rect.top }, ratio);
      camera.setState(state);
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    cleanups.push(() => el.removeEventListener("wheel", onWheel));
  };

  return {
    mount,
    setData,
    setColors(next) {
      colors = next;
      for (const n of data.nodes) if (graph.hasNode(n.id)) graph.setNodeAttribute(n.id, "color", nodeColor(n, next));
      styleEdges();
      sigma?.setSetting("labelFont", next.font);
      drawOverlay();
    },
    setHighlight(id) {
      highlight = id;
      drawOverlay();
    },
    fit,
    centerOn,
    relayout,
    getPositions() {
      const out: Positions = {};
      graph.forEachNode((id, a) => (out[id] = [a.x, a.y]));
      return out;
    },
    on(event, listener) {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      set.add(listener as (payload: never) => void);
      return () => set!.delete(listener as (payload: never) => void);
    },
    destroy() {
      if (destroyed) return;
      destroyed = true;
      run++;
      stopMorph();
      if (hoverTimer) clearTimeout(hoverTimer);
      if (fadeTimer) clearTimeout(fadeTimer);
      worker?.terminate();
      worker = null;
      if (breathFrame) cancelAnimationFrame(breathFrame);
      for (const c of cleanups) c();
      sigma?.kill();
      sigma = null;
      overlay?.remove();
      listeners.clear();
    },
  };
}
