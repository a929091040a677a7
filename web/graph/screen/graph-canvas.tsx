// The drawn graph of a view: loads the renderer on demand, mounts it with
// the theme's colours, feeds it the graph and passes its events on. The
// callbacks are read through references, so a late event never acts on a
// stale view.
import { forwardRef, useEffect, useImperativeHandle, useRef, useState } from "react";
import type { Graph, Positions } from "@/graph/types";
import { themeColors } from "@/graph/theme-colors";
import type { GraphRenderer } from "@/graph/renderer/sigma-renderer";

export interface GraphCanvasHandle {
  fit(): void;
  relayout(): void;
  centerOn(id: string): void;
  positions(): Positions | null;
}

export interface GraphCanvasProps {
  graph: Graph;
  /** Positions to start from on the first data (the layout cache). */
  cached?: Readonly<Record<string, unknown>> | null;
  highlight: string | null;
  onNodeClick(id: string, newTab: boolean): void;
  onSettled?(positions: Positions): void;
  onDragEnd?(positions: Positions): void;
  onLayout?(state: "running" | "settled"): void;
  /** The renderer could not start. */
  onFailed(): void;
  className?: string;
  /** Where tests read this canvas's layout progress: the graph screen's or the local panel's. */
  recordAs?: "graphLayout" | "localGraphLayout";
}

const reducedMotion = () => {
  try {
    return window.matchMedia("(prefers-reduced-motion: reduce)").matches;
  } catch {
    return false;
  }
};

interface LayoutRecord {
  state?: string;
  /** Iterations run since the page loaded. */
  iterations: number;
  /** performance.now() of the first frame after the first data, of the last "running" and of the last "settled". */
  firstFrameAt?: number;
  runningAt?: number;
  settledAt?: number;
}

/** Under WebDriver, the graph's layout progress is readable by the tests and the benchmark. */
function recordForTests(key: "graphLayout" | "localGraphLayout", change: { state?: string; iterations?: number; firstFrame?: boolean }) {
  const scope = globalThis as { navigator?: { webdriver?: boolean }; __norvaneTest?: Record<string, unknown> };
  if (!scope.navigator?.webdriver) return;
  const last = (scope.__norvaneTest?.[key] as LayoutRecord | undefined) ?? { iterations: 0 };
  const now = performance.now();
  const next: LayoutRecord = { ...last, iterations: last.iterations + (change.iterations ?? 0) };
  if (change.state) next.state = change.state;
  if (change.state === "running") next.runningAt = now;
  if (change.state === "settled") next.settledAt = now;
  if (change.firstFrame) next.firstFrameAt = now;
  scope.__norvaneTest = { ...scope.__norvaneTest, [key]: next };
}

export const GraphCanvas = forwardRef<GraphCanvasHandle, GraphCanvasProps>(function GraphCanvas(props, ref) {
  const box = useRef<HTMLDivElement>(null);
  const renderer = useRef<GraphRenderer | null>(null);
  const latest = useRef(props);
  latest.current = props;
  const [ready, setReady] = useState(false);

  useImperativeHandle(ref, () => ({
    fit: () => renderer.current?.fit(),
    relayout: () => renderer.current?.relayout(),
    centerOn: (id) => renderer.current?.centerOn(id),
    positions: () => renderer.current?.getPositions() ?? null,
  }));

  useEffect(() => {
    let live = true;
    let made: GraphRenderer | null = null;
    const offs: (() => void)[] = [];
    import("@/graph/renderer/sigma-renderer")
      .then(({ createSigmaRenderer }) => {
        if (!live || !box.current) return;
        made = createSigmaRenderer();
        made.mount(box.current, { colors: themeColors(), reducedMotion: reducedMotion() });
        const r = made;
        offs.push(
          r.on("click", ({ id, newTab }) => latest.current.onNodeClick(id, newTab)),
          r.on("dragEnd", () => latest.current.onDragEnd?.(r.getPositions())),
          r.on("layout", ({ state, iterations }) => {
            recordForTests(latest.current.recordAs ?? "graphLayout", { state, iterations });
            latest.current.onLayout?.(state);
            if (state === "settled") latest.current.onSettled?.(r.getPositions());
          }),
        );
        renderer.current = r;
        r.setData(latest.current.graph, latest.current.cached);
        r.setHighlight(latest.current.highlight);
        requestAnimationFrame(() => requestAnimationFrame(() => recordForTests(latest.current.recordAs ?? "graphLayout", { firstFrame: true })));
        setReady(true);
      })
      .catch(() => {
        made?.destroy();
        made = null;
        if (live) latest.current.onFailed();
      });
    // Theme changes: the class, data-theme or style of the root element.
    const root = document.documentElement;
    const observer = new MutationObserver(() => renderer.current?.setColors(themeColors()));
    observer.observe(root, { attributes: true, attributeFilter: ["class", "data-theme", "style"] });
    return () => {
      live = false;
      observer.disconnect();
      for (const off of offs) off();
      made?.destroy();
      renderer.current = null;
    };
  }, []);

  const graph = props.graph;
  const first = useRef(true);
  useEffect(() => {
    if (!ready) return;
    if (first.current) {
      first.current = false;
      return;
    }
    try {
      renderer.current?.setData(graph);
    } catch {
      latest.current.onFailed();
    }
  }, [graph, ready]);

  useEffect(() => {
    renderer.current?.setHighlight(props.highlight);
  }, [props.highlight, ready]);

  return <div ref={box} className={props.className ?? "relative h-full w-full"} data-testid="graph-canvas" />;
});
