// The force layout's module worker: runs one layout at a time in chunks,
// posting positions after each chunk; a newer run or "stop" ends the current
// one between chunks.
import { createLayoutRun, type LayoutInput } from "./force-loop";

export type LayoutRequest = { type: "run"; run: number; input: LayoutInput; iterations: number } | { type: "stop" };

export interface LayoutProgress {
  run: number;
  positions: Float64Array;
  iterations: number;
  settled: boolean;
  done: boolean;
}

const scope = self as unknown as {
  onmessage: ((e: MessageEvent<LayoutRequest>) => void) | null;
  postMessage(message: LayoutProgress, transfer: Transferable[]): void;
};

let current = 0;

scope.onmessage = (event) => {
  const request = event.data;
  if (request.type === "stop") {
    current = 0;
    return;
  }
  current = request.run;
  const run = createLayoutRun(request.input, request.iterations);
  const tick = () => {
    if (current !== request.run) return;
    const report = run.step();
    const positions = report.positions.slice();
    scope.postMessage({ run: request.run, positions, iterations: report.iterations, settled: report.settled, done: report.done }, [positions.buffer]);
    if (!report.done) setTimeout(tick, 0);
  };
  tick();
};
