// Start-up benchmark: time from process start to a visible main window, for
// the program on an existing workspace (the page shows the window once its
// first screen rendered) and for a bare WebKitGTK window showing an empty
// page from a custom scheme (the floor). Runs them in turn under one Xvfb and
// prints the medians and their ratio.
//   node bench/startup/run.mjs [runs]     (after `make build`)
// NV_BENCH_BASE_APP=<binary> also times another build of the program (an
// earlier one, say) in the same runs, on the same workspace.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { launchEnv, median, prepareWorkspace, windowVisible } from "./workspace.mjs";

const repo = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const app = join(repo, "build/release/norvane");
const bare = join(repo, "build/test/bench/bench_bare_window");
const baseApp = process.env.NV_BENCH_BASE_APP ?? null;
const runs = Number(process.argv[2] ?? 7);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The harness's display (Xvfb and a window manager), ended with this process.
const harness = await import(join(repo, "e2e/lib/harness.mjs"));
const display = await harness.ensureDisplay();

const root = mkdtempSync(join(tmpdir(), "norvane-bench-"));
const env = launchEnv(root, display);
const visible = (title) => windowVisible(env, title);

/** Milliseconds from spawning `cmd` to its window titled `title` being visible; throws if it never is. */
async function timeToWindow(cmd, title) {
  const start = process.hrtime.bigint();
  const child = spawn(cmd, [], { env, stdio: "ignore" });
  let ended = null;
  const exited = new Promise((r) => child.once("exit", (code, signal) => r((ended = signal ?? code))));
  let ms = 0;
  try {
    while (!visible(title)) {
      ms = Number(process.hrtime.bigint() - start) / 1e6;
      if (ended !== null) throw new Error(`${cmd} ended (${ended}) before its window "${title}" appeared`);
      if (ms > 20000) throw new Error(`the window "${title}" of ${cmd} did not appear within 20 s`);
      await sleep(5);
    }
    ms = Number(process.hrtime.bigint() - start) / 1e6;
  } finally {
    child.kill("SIGKILL");
    await exited;
    await sleep(200);
  }
  return ms;
}

try {
  await prepareWorkspace(harness, repo, root, env);
  const a = [];
  const b = [];
  const c = [];
  await timeToWindow(app, "Norvane"); // warm-up
  await timeToWindow(bare, "Bare");
  if (baseApp) await timeToWindow(baseApp, "Norvane");
  // The order turns each round: a launch right after another one's exit
  // reads slower, so no program always takes the same place.
  const slots = [() => timeToWindow(app, "Norvane").then((t) => a.push(t)), () => timeToWindow(bare, "Bare").then((t) => b.push(t))];
  if (baseApp) slots.push(() => timeToWindow(baseApp, "Norvane").then((t) => c.push(t)));
  for (let i = 0; i < runs; i++) {
    for (let k = 0; k < slots.length; k++) await slots[(i + k) % slots.length]();
  }
  const ma = median(a);
  const mb = median(b);
  const list = (xs) => xs.map((x) => x.toFixed(0)).join(", ");
  console.log(`start-up to first screen, existing workspace: median ${ma.toFixed(0)} ms (runs: ${list(a)})`);
  console.log(`bare WebKitGTK window, empty page:            median ${mb.toFixed(0)} ms (runs: ${list(b)})`);
  if (baseApp) console.log(`${baseApp}: median ${median(c).toFixed(0)} ms (runs: ${list(c)}), ratio ${(median(c) / mb).toFixed(2)}x`);
  console.log(`ratio: ${(ma / mb).toFixed(2)}x (goal: at most 1.3x)`);
} catch (e) {
  console.error(`start-up benchmark failed: ${e instanceof Error ? e.message : e}`);
  process.exitCode = 1;
} finally {
  harness.endAll();
  rmSync(root, { recursive: true, force: true });
  process.exit();
}
