// Run: cd /work/main/web && npx vitest bench --run --root /work/main/web --dir /work/main/bench/canvas
// Boards of 1,000 and 5,000 elements (a quarter connectors, one hub with 100 connectors):
// reading and indexing, 10,000 hit tests, 500 of them beside the same hit tests over a full
// scan (run as often and as warm), a marquee select, routing every connector and moving the hub 60 times.
// Warm-up calls are left out of every figure. The summary prints each cost per element and its growth from 1k to 5k.
import { afterAll, bench, describe } from "vitest";
import * as Y from "yjs";
import {
  buildCanvasIndex,
  type CanvasIndex,
  computePorts,
  connectorGeometry,
  hitTestCanvas,
  insertCanvasElements,
  moveCanvasElements,
  readCanvasElements,
  selectInRect,
  type ConnectorElement,
  type NewCanvasElement,
} from "@/canvas";

const SPACING = 260;
const HUB_LINKS = 100;

function rng(seed: number) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

interface Board {
  n: number;
  doc: Y.Doc;
  hub: string;
  width: number;
  height: number;
}

function makeBoard(n: number): Board {
  const rand = rng(n);
  const connectors = Math.floor(n / 4);
  const others = n - connectors;
  const cols = Math.ceil(Math.sqrt(others));
  const els: NewCanvasElement[] = [];
  for (let i = 0; i < others; i++) {
    const x = (i % cols) * SPACING;
    const y = Math.floor(i / cols) * SPACING;
    const kind = i % 3;
    els.push(
      kind === 0
        ? { type: "shape", id: `e${i}`, x, y, shape: i % 2 ? "rect" : "ellipse" }
        : kind === 1
          ? { type: "note", id: `e${i}`, x, y, w: 240, h: 120 }
          : { type: "text", id: `e${i}`, x, y, text: "label" },
    );
  }
  const hubIndex = Math.floor(others / 2) + Math.floor(cols / 2);
  const hub = `e${hubIndex}`;
  const modes = ["elbow", "elbow", "straight", "curve"] as const;
  for (let k = 0; k < connectors; k++) {
    const from = k < HUB_LINKS ? hubIndex : Math.floor(rand() * others);
    const dx = Math.floor(rand() * 7) - 3;
    const dy = Math.floor(rand() * 7) - 3;
    let to = from + dx + dy * cols;
    if (to < 0 || to >= others || to === from) to = (from + 1) % others;
    els.push({ type: "connector", id: `c${k}`, from: { id: `e${from}` }, to: { id: `e${to}` }, mode: modes[k % 4], label: k % 5 ? "" : "yes" });
  }
  const doc = new Y.Doc();
  insertCanvasElements(doc, els, "bench");
  return { n, doc, hub, width: cols * SPACING, height: Math.ceil(others / cols) * SPACING };
}

const boards = [makeBoard(1000), makeBoard(5000)];
const timings = new Map<string, Map<number, number[]>>();
const counts = new Map<string, Map<number, number>>();

// Warm-up calls run the work but are not recorded.
let recording = false;
/** Bench options whose warm-up calls stay out of the figures. */
const measured = (options: Record<string, number> = {}) => ({
  ...options,
  setup: (_task: unknown, mode: "warmup" | "run") => {
    recording = mode === "run";
  },
});

function timed<T>(op: string, n: number, fn: () => T): T {
  const t0 = performance.now();
  const out = fn();
  const dt = performance.now() - t0;
  if (!recording) return out;
  let byN = timings.get(op);
  if (!byN) timings.set(op, (byN = new Map()));
  let list = byN.get(n);
  if (!list) byN.set(n, (list = []));
  list.push(dt);
  return out;
}

function touched(op: string, n: number, count: number) {
  let byN = counts.get(op);
  if (!byN) counts.set(op, (byN = new Map()));
  byN.set(n, count);
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

for (const board of boards) {
  const { n, doc } = board;
  const elements = readCanvasElements(doc);
  const index = buildCanvasIndex(elements);
  const rand = rng(7);
  const points = Array.from({ length: 10000 }, () => ({ x: rand() * board.width, y: rand() * board.height }));
  const marquee = { x: board.width / 2 - 500, y: board.height / 2 - 500, w: 1000, h: 1000 };
  const connectors = elements.filter((e): e is ConnectorElement => e.type === "connector");
  // The same index, but every query answers every element: the hit test's
  // own work over a full scan instead of the grid.
  const everyId = [...index.elements.keys()];
  const scanning: CanvasIndex = Object.create(index, { query: { value: () => everyId } });
  // The grid beside the scan: the same 500 points, run the same number of times, warm.
  const compared = points.slice(0, 500);
  const pairRuns = measured({ iterations: 5, time: 0, warmupIterations: 1, warmupTime: 0 });
  const hitCount = (over: CanvasIndex) => {
    let h = 0;
    for (const p of compared) if (hitTestCanvas(over, p, 4)) h++;
    return h;
  };

  describe(`board of ${n}`, () => {
    bench(`read and index (${n})`, () => {
      timed("read and index", n, () => buildCanvasIndex(readCanvasElements(doc)));
    }, measured());
    bench(`10,000 hit tests, grid (${n})`, () => {
      const hits = timed("10k hit tests", n, () => {
        let h = 0;
        for (const p of points) if (hitTestCanvas(index, p, 4)) h++;
        return h;
      });
      touched("10k hit tests", n, hits);
    }, measured());
    bench(`500 hit tests, grid (${n})`, () => {
      touched("500 hit tests (grid)", n, timed("500 hit tests (grid)", n, () => hitCount(index)));
    }, pairRuns);
    bench(`500 hit tests, full scan baseline (${n})`, () => {
      touched("500 hit tests (scan)", n, timed("500 hit tests (scan)", n, () => hitCount(scanning)));
    }, pairRuns);
    bench(`marquee select (${n})`, () => {
      const sel = timed("marquee select", n, () => selectInRect(index, marquee, "touch"));
      touched("marquee select", n, sel.length);
    }, measured());
    bench(`route every connector (${n})`, () => {
      timed("route all connectors", n, () => {
        const ports = computePorts(connectors, index.rectOf, index.shapeOf);
        for (const c of connectors) connectorGeometry(c, index.rectOf, ports);
      });
    }, measured());
    bench(`move the hub 60 times in the document (${n})`, () => {
      for (let i = 0; i < 60; i++) timed("hub move (doc write)", n, () => moveCanvasElements(doc, [board.hub], i % 2 ? -7 : 7, 3));
    }, measured({ iterations: 3, time: 0 }));
    bench(`move the hub 60 times in the index (${n})`, () => {
      for (let i = 0; i < 60; i++) {
        const hub = index.get(board.hub)!;
        timed("hub move (index)", n, () => index.set({ ...hub, x: hub.x + (i % 2 ? -7 : 7) }));
      }
    }, measured({ iterations: 3, time: 0 }));
  });
}

afterAll(() => {
  const [small, large] = boards.map((b) => b.n);
  const rows: string[] = [];
  const pad = (s: string, w: number) => s.padEnd(w);
  rows.push(`${pad("operation", 24)}${pad(`ms @${small}`, 12)}${pad(`ms @${large}`, 12)}${pad("µs/el @1k", 12)}${pad("µs/el @5k", 12)}growth 5k/1k  touched`);
  for (const [op, byN] of timings) {
    const a = median(byN.get(small) ?? [NaN]);
    const b = median(byN.get(large) ?? [NaN]);
    const c = counts.get(op);
    rows.push(
      `${pad(op, 24)}${pad(a.toFixed(3), 12)}${pad(b.toFixed(3), 12)}${pad(((a * 1000) / small).toFixed(3), 12)}${pad(((b * 1000) / large).toFixed(3), 12)}${pad((b / a).toFixed(2) + "x", 14)}${c ? `${c.get(small)} / ${c.get(large)}` : ""}`,
    );
  }
  const of = (op: string, n: number) => median(timings.get(op)?.get(n) ?? [NaN]);
  for (const n of [small, large]) {
    const grid = counts.get("500 hit tests (grid)")?.get(n);
    const scan = counts.get("500 hit tests (scan)")?.get(n);
    if (grid !== scan) throw new Error(`the grid hit ${grid} points and the full scan ${scan} on the board of ${n}`);
  }
  const ratio = (n: number) => (of("500 hit tests (scan)", n) / of("500 hit tests (grid)", n)).toFixed(1);
  rows.push(`hit tests vs the same over a full scan: ${ratio(small)}x faster @${small}, ${ratio(large)}x faster @${large}`);
  const gridA = of("10k hit tests", small);
  const gridB = of("10k hit tests", large);
  rows.push(`one hit test: ${((gridA * 1000) / 10000).toFixed(2)} µs @${small}, ${((gridB * 1000) / 10000).toFixed(2)} µs @${large}`);
  const move = timings.get("hub move (doc write)");
  if (move) rows.push(`one hub move with re-routing (goal at most 4 ms): ${median(move.get(small)!).toFixed(2)} ms @${small}, ${median(move.get(large)!).toFixed(2)} ms @${large}`);
  console.log(`\n${rows.join("\n")}\n`);
});
