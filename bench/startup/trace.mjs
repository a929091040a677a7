// Start-up timeline: where the time from process start to a visible window
// goes. Launches a build with NORVANE_TRACE_START on an existing workspace
// (as run.mjs does) and prints, per launch, the shell's marks and the page's
// (navigation timing and its own marks), in ms since the process was
// spawned, then the medians of the main steps.
//   node bench/startup/trace.mjs [runs] [binary]     (default: build/release/norvane)
// NV_TRACE_REQUESTS=1 also lists each request the shell answers.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { launchEnv, median, prepareWorkspace, windowVisible } from "./workspace.mjs";

const repo = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const runs = Number(process.argv[2] ?? 3);
const app = resolve(process.argv[3] ?? join(repo, "build/release/norvane"));
const requests = !!process.env.NV_TRACE_REQUESTS;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const harness = await import(join(repo, "e2e/lib/harness.mjs"));
const display = await harness.ensureDisplay();
const root = mkdtempSync(join(tmpdir(), "norvane-trace-"));
const env = launchEnv(root, display, { NORVANE_TRACE_START: "1" });

const now = () => performance.timeOrigin + performance.now();
const visible = () => windowVisible(env, "Norvane");

/** One launch: the marks of both sides as [ms since spawn, what], sorted, and when the window was seen. */
async function launch() {
  const t0 = now();
  const child = spawn(app, [], { env, stdio: ["ignore", "ignore", "pipe"] });
  let err = "";
  child.stderr.on("data", (d) => (err += d));
  let ended = null;
  const exited = new Promise((r) => child.once("exit", (code, signal) => r((ended = signal ?? code))));
  let seen = 0;
  try {
    while (!visible()) {
      if (ended !== null) throw new Error(`${app} ended (${ended}) before its window appeared`);
      if (now() - t0 > 20000) throw new Error("the window did not appear within 20 s");
      await sleep(5);
    }
    seen = now() - t0;
    await sleep(300); // the page's timeline line comes just after the show request
  } finally {
    child.kill("SIGKILL");
    await exited;
    await sleep(200);
  }
  const marks = [];
  for (const line of err.split("\n")) {
    let m;
    if ((m = /^start-trace ([\d.]+) (.*)$/.exec(line))) {
      if (requests || !/^(request|reply) /.test(m[2])) marks.push([Number(m[1]) - t0, m[2]]);
    } else if ((m = /^start-trace-page (.*)$/.exec(line))) {
      const page = JSON.parse(m[1]);
      const origin = page.origin - t0;
      const nav = page.nav[0] ?? {};
      for (const key of ["responseEnd", "domInteractive", "domContentLoadedEventStart"])
        if (nav[key]) marks.push([origin + nav[key], `page ${key}`]);
      for (const [what, at] of page.marks) marks.push([origin + at, `page ${what}`]);
    }
  }
  marks.sort((a, b) => a[0] - b[0]);
  return { marks, seen };
}

try {
  await prepareWorkspace(harness, repo, root, env);

  await launch(); // warm-up
  const all = [];
  for (let i = 0; i < runs; i++) {
    const run = await launch();
    all.push(run);
    console.log(`--- launch ${i + 1}: window visible at ${run.seen.toFixed(0)} ms`);
    for (const [at, what] of run.marks) console.log(`${at.toFixed(1).padStart(8)}  ${what}`);
  }
  const at = (run, what) => run.marks.find((m) => m[1] === what)?.[0] ?? NaN;
  const steps = [
    ["main", "main"],
    ["gtk_init", "gtk_init"],
    ["web context", "web context"],
    ["load started", "load started"],
    ["page DOMContentLoaded", "page dcl"],
    ["show requested", "show"],
    ["mapped", "mapped"],
  ];
  console.log("--- medians (ms since spawn)");
  for (const [label, what] of steps) console.log(`${label.padEnd(24)} ${median(all.map((r) => at(r, what))).toFixed(0)}`);
  console.log(`${"window visible".padEnd(24)} ${median(all.map((r) => r.seen)).toFixed(0)}`);
} catch (e) {
  console.error(`start-up trace failed: ${e instanceof Error ? e.message : e}`);
  process.exitCode = 1;
} finally {
  harness.endAll();
  rmSync(root, { recursive: true, force: true });
  process.exit();
}
