// Runs the layout the program ran, from the same placement and for the same
// iterations, bare in Node: the floor the program's worker is compared with.
//   NV_BENCH_LAYOUT=layout.json NV_BENCH_OUT=node.json npx vitest run --root web --dir ../bench/graph layout-node
import { readFileSync, writeFileSync } from "node:fs";
import { performance } from "node:perf_hooks";
import { expect, test } from "vitest";
import { createLayoutRun, type LayoutInput } from "@/graph/layout/force-loop";

const env = process.env;

test.skipIf(!env.NV_BENCH_LAYOUT)("the program's layout, bare in Node", () => {
  const { input, iterations } = JSON.parse(readFileSync(env.NV_BENCH_LAYOUT!, "utf8")) as { input: LayoutInput; iterations: number };
  // The same chunks and settle checks as the worker, without the messages.
  const start = performance.now();
  const run = createLayoutRun(input, iterations);
  const chunks: number[] = [];
  while (!run.last.done) {
    const t = performance.now();
    run.step();
    chunks.push(performance.now() - t);
  }
  const ms = performance.now() - start;
  expect(run.last.iterations).toBeGreaterThan(0);
  writeFileSync(env.NV_BENCH_OUT!, JSON.stringify({ ms, iterations: run.last.iterations, chunkMs: chunks }));
}, 300000);
