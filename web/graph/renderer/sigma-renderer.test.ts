// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";
import type { Graph } from "@/graph/types";
import type { LayoutProgress, LayoutRequest } from "@/graph/layout/layout-worker";
import { createSigmaRenderer } from "./sigma-renderer";

// The drawing library reads WebGL constants when it loads; these runs never mount it.
vi.hoisted(() => {
  const constants = new Proxy({}, { get: () => 0 });
  const scope = globalThis as Record<string, unknown>;
  scope.WebGL2RenderingContext ??= constants;
  scope.WebGLRenderingContext ??= constants;
});

class FakeWorker {
  sent: LayoutRequest[] = [];
  terminated = false;
  onmessage: ((e: MessageEvent<LayoutProgress>) => void) | null = null;
  postMessage(m: LayoutRequest) {
    this.sent.push(m);
  }
  terminate() {
    this.terminated = true;
  }
  /** Answers the numbered run with every node at (x, x). */
  answer(run: number, x: number, done: boolean) {
    const last = [...this.sent].reverse().find((m) => m.type === "run" && m.run === run);
    if (!last || last.type !== "run") throw new Error(`no run ${run}`);
    const positions = new Float64Array(last.input.nodes.length * 2).fill(x);
    this.onmessage?.({ data: { run, positions, iterations: 20, settled: done, done } } as MessageEvent<LayoutProgress>);
  }
}

const node = (id: string) => ({ id, title: id, kind: "page" as const, group: "none" as const, folder: "", degree: 1, size: 6, linksIn: 0, linksOut: 1 });
const pair = (a: string, b: string): Graph => ({ nodes: [node(a), node(b)], edges: [{ source: a, target: b, count: 1, hierarchy: false }] });
const runs = (w: FakeWorker) => w.sent.flatMap((m) => (m.type === "run" ? [m.run] : []));

describe("createSigmaRenderer layout runs", () => {
  it("drops positions of an earlier data and after destroy, and ends its worker", () => {
    const worker = new FakeWorker();
    const renderer = createSigmaRenderer(() => worker as unknown as Worker);
    const states: string[] = [];
    renderer.on("layout", ({ state }) => states.push(state));

    renderer.setData(pair("a", "b"));
    const [firstRun] = runs(worker);
    expect(worker.sent.find((m) => m.type === "run")).toMatchObject({ iterations: 500 });
    renderer.setData(pair("a", "b"));
    const secondRun = runs(worker).at(-1)!;
    expect(secondRun).not.toBe(firstRun);

    const before = renderer.getPositions();
    worker.answer(firstRun, 99, true);
    expect(renderer.getPositions()).toEqual(before);

    worker.answer(secondRun, 5, true);
    expect(renderer.getPositions().a).toEqual([5, 5]);
    expect(states.at(-1)).toBe("settled");

    renderer.destroy();
    expect(worker.terminated).toBe(true);
    worker.answer(secondRun, 42, true);
    expect(renderer.getPositions().a).toEqual([5, 5]);
  });

  it("starts from saved positions without running the layout when every node has one", () => {
    const worker = new FakeWorker();
    const renderer = createSigmaRenderer(() => worker as unknown as Worker);
    const settled: (number | undefined)[] = [];
    renderer.on("layout", (e) => e.state === "settled" && settled.push(e.iterations));
    renderer.setData(pair("a", "b"), { a: [1, 2], b: [3, 4] });
    expect(runs(worker)).toEqual([]);
    expect(settled).toEqual([0]);
    expect(renderer.getPositions()).toEqual({ a: [1, 2], b: [3, 4] });
    renderer.destroy();
  });
});
