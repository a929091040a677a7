// Block editor benchmark in the real program (WebKitGTK under Xvfb, driven by
// WebKitWebDriver): opens generated pages of 20 (the floor), 2,000 and 20,000
// top-level blocks, then types 300 characters and 50 Enters into the middle of
// each, taking each round's keys back unrecorded so the page keeps its size. Prints time to first blocks drawn, the longest main-thread stall while
// mounting, keydown-to-next-frame p50/p95, and ratios to the 20-block page.
//   node bench/editor/run.mjs [sizes, default 20,2000,20000]   (after `make build`)
// NV_BENCH_TRACE=1 also prints each measured page's editor dispatches while it mounts;
// NV_BENCH_PROFILE=1 times the editor's plugins per key; NV_BENCH_SETUP is a script run before typing;
// NV_BENCH_AFTER is a script run after typing (its result printed); NV_BENCH_KEYS_OUT=file writes each pass's per-key figures.
// "rendering alone" times frames in which only the engine works (nothing, a caret move, a text change).
// Pages compared with each other (plainN,richN) are measured in both orders in one run (A B B A), pooled.
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { probeSource } from "./probe.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, "../..");
const { freshHome, launch, waitFor } = await import(join(repo, "e2e/lib/harness.mjs"));
const { createClosedWorkspace, seedClosedWorkspace } = await import(join(repo, "bench/store/closed-workspace.mjs"));
const { By, Key } = await import(join(repo, "e2e/node_modules/selenium-webdriver/index.js"));
const { indexSettled } = await import(join(repo, "bench/store/page-store.mjs"));

// "plain500,rich500" measures a page of rich blocks beside one of paragraphs.
const sizes = (process.argv[2] ?? "20,2000,20000").split(",").map((t) => (/^(plain|rich)\d+$/.test(t) ? t : Number(t)));
if (sizes[0] !== 20) sizes.unshift(20);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const CHARS_PER_ENTER = 6;
const ENTERS = 50;

const pct = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length === 0 ? NaN : s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)];
};
const ms = (x) => (x === null || x === undefined || Number.isNaN(x) ? "-" : `${x.toFixed(1)} ms`);

const tracing = process.env.NV_BENCH_TRACE === "1";
const profiling = process.env.NV_BENCH_PROFILE === "1";

async function openPage(d, { id, title }, trace = false) {
  await d.executeScript(`return window.__nvBench.open(${JSON.stringify(id)}, ${trace})`);
  const r = await waitFor(async () => {
    const o = await d.executeScript("return window.__nvBench.opened()");
    return o && o.done ? o : null;
  }, { what: `${title} to mount`, timeout: 150000, interval: 250 });
  return r;
}

async function typeInMiddle(d) {
  const caret = await d.executeScript("return window.__nvBench.caretToMiddle()");
  await sleep(1000);
  if (process.env.NV_BENCH_SETUP) {
    const said = await d.executeScript(process.env.NV_BENCH_SETUP);
    if (said !== null && said !== undefined && said !== true) console.log("setup:", JSON.stringify(said));
  }
  if (process.env.NV_BENCH_EXPERIMENT) await d.manage().setTimeouts({ script: 600000 });
  if (process.env.NV_BENCH_EXPERIMENT) console.log("experiment:", JSON.stringify(await d.executeAsyncScript(process.env.NV_BENCH_EXPERIMENT)));
  const render = await d.executeAsyncScript("const done = arguments[arguments.length - 1]; window.__nvBench.renderFrames().then(done, (e) => done(String(e)))")
    .catch((e) => String(e));
  await sleep(300);
  if (profiling) await d.executeScript("return window.__nvBench.profile()");
  const call = (method) =>
    d.executeAsyncScript(`const done = arguments[arguments.length - 1]; window.__nvBench.${method}().then(done, (e) => done(String(e)))`);
  await d.executeScript("return window.__nvBench.startKeys()");
  // Each round types six characters and an Enter (recorded), then takes them
  // back with seven Backspaces (not recorded): every key lands on a page of
  // the stated size, the floor page included.
  const letters = "abcdefghijklmnopqrstuvwxyz";
  for (let e = 0; e < ENTERS; e++) {
    for (let c = 0; c < CHARS_PER_ENTER; c++) {
      await d.actions({ async: true }).sendKeys(letters[c]).perform();
    }
    await d.actions({ async: true }).sendKeys(Key.ENTER).perform();
    await call("pauseKeys");
    if (e === 0) {
      // The typed text must have landed where the caret was put.
      const typed = await d.executeScript(`return window.__nvBench.blocksAround(${caret.index}, 2)`);
      if (typed.blocks !== caret.blocks + 1) throw new Error(`expected ${caret.blocks + 1} blocks after an Enter, found ${typed.blocks}`);
      if (!typed.around.some(([, text]) => text.endsWith("abcdef"))) throw new Error(`typed text not found at block ${caret.index}`);
    }
    for (let b = 0; b <= CHARS_PER_ENTER; b++) await d.actions({ async: true }).sendKeys(Key.BACK_SPACE).perform();
    await call("resumeKeys");
  }
  await sleep(500);
  if (process.env.NV_BENCH_AFTER) console.log("after typing:", JSON.stringify(await d.executeScript(process.env.NV_BENCH_AFTER)));
  const keys = await d.executeScript("return window.__nvBench.stopKeys()");
  const after = await d.executeScript(`return window.__nvBench.blocksAround(${caret.index}, 2)`);
  if (after.blocks !== caret.blocks) throw new Error(`the page should be back at ${caret.blocks} blocks, found ${after.blocks}`);
  if (keys.latencies.length !== ENTERS * (CHARS_PER_ENTER + 1)) {
    throw new Error(`recorded ${keys.latencies.length} keys, expected ${ENTERS * (CHARS_PER_ENTER + 1)}`);
  }
  return { ...caret, ...keys, render };
}

/** Types 150 characters at the end of a line of the code block nearest the middle. */
async function typeInCode(d) {
  const caret = await d.executeScript("return window.__nvBench.caretToCode()");
  if (!caret) return null;
  await sleep(1000);
  await d.executeScript("return window.__nvBench.startKeys()");
  const letters = "abcdefghijklmnopqrstuvwxyz";
  for (let i = 0; i < 150; i++) await d.actions({ async: true }).sendKeys(letters[i % letters.length]).perform();
  await sleep(500);
  const keys = await d.executeScript("return window.__nvBench.stopKeys()");
  // Take the characters back unrecorded, so a later pass types on a line of the same length.
  const typed = Array.from({ length: 150 }, (_, i) => letters[i % letters.length]).join("");
  const removed = await d.executeScript(`return window.__nvBench.deleteRange(${caret.pos}, ${caret.pos + typed.length})`);
  if (removed !== typed) throw new Error(`the code typed was not found where the caret was put (found "${removed.slice(0, 40)}…")`);
  return keys;
}

function printTrace(trace) {
  const total = trace.reduce((sum, t) => sum + t.took, 0);
  const releases = trace.filter((t) => t.release !== null).length;
  console.log(`    ${trace.length} dispatches (${releases} releases), ${ms(total)} in all; those over 50 ms:`);
  for (const t of trace.filter((x) => x.took > 50).slice(0, 12)) {
    console.log(`    dispatch at ${ms(t.at)} took ${ms(t.took)}${t.docChanged ? " (document change)" : ""}` +
      `${t.release !== null ? ` releasing ${t.release}` : ""}, deferred after ${t.deferredAfter}`);
    if (t.stack) console.log(t.stack.split("\n").slice(0, 8).map((l) => `      ${l}`).join("\n"));
  }
}

const home = freshHome();
const passes = [];
let features;
try {
  // First run: the setup screen creates the workspace; then the pages, written into the closed program's database.
  const workspaceId = await createClosedWorkspace(home);
  const pages = seedClosedWorkspace(home, workspaceId, "editor", null, { NV_BENCH_SIZES: ["start", ...sizes].join(",") });
  const app = await launch(home);
  try {
    const d = app.driver;
    await waitFor(async () => (await d.findElements(By.css(".ProseMirror"))).length > 0, { what: "the last page", timeout: 60000 }).catch(async (e) => {
      // Say where the program stood instead.
      const at = await d.getCurrentUrl().catch(() => "?");
      const text = await d.executeScript("return document.body.innerText.slice(0, 600)").catch(() => "?");
      throw new Error(`${e.message}; the program shows ${at}:\n${text}`);
    });
    // The program indexes the new pages first; measure once it is quiet, so
    // the first page measured (the floor) does not wait behind the indexing.
    await waitFor(() => indexSettled(d, pages.length), { what: "the index to settle", timeout: 600000, interval: 1000 });
    await d.executeScript(probeSource);
    features = await d.executeScript("return window.__nvBench.features()");
    const start = pages.find((p) => p.size === "start");
    // A page measured later in the run pays for what the run did before it
    // (the store's saving and indexing of the pages typed before, a grown
    // heap), so pages compared with each other (rich beside plain) are
    // measured in both orders, A B B A, and each one's passes are pooled.
    const measured = pages.filter((p) => p !== start);
    const paired = measured.filter((p) => /^(plain|rich)/.test(String(p.size)));
    const order = paired.length > 1 ? [...measured, ...[...paired].reverse()] : measured;
    for (const page of order) {
      await openPage(d, start);
      await sleep(1500);
      const mount = await openPage(d, page, tracing);
      await sleep(1000);
      // Diagrams and equations drawn before any scrolling, against those on the page.
      const drawn = await d.executeScript("return window.__nvBench.richDrawn()");
      const typing = await typeInMiddle(d);
      const code = String(page.size).startsWith("rich") ? await typeInCode(d) : null;
      passes.push({ size: page.size, mount, typing, drawn, code });
      await sleep(1000);
    }
  } finally {
    // NV_BENCH_PROGRAM_LOG names a file for what the program and its web processes wrote to stderr.
    if (process.env.NV_BENCH_PROGRAM_LOG) (await import("node:fs")).writeFileSync(process.env.NV_BENCH_PROGRAM_LOG, app.log());
    await app.quit();
  }
} finally {
  home.cleanup();
}

// NV_BENCH_KEYS_OUT names a file for every pass's raw per-key figures (for looking at the slowest keys).
if (process.env.NV_BENCH_KEYS_OUT) {
  const { writeFileSync } = await import("node:fs");
  writeFileSync(process.env.NV_BENCH_KEYS_OUT, JSON.stringify(passes.map((p) => ({ size: p.size, typing: p.typing }))));
}

// One result per page: a page measured twice has its keys pooled and its opens averaged.
const results = [];
for (const pass of passes) {
  const seen = results.find((r) => r.size === pass.size);
  if (!seen) {
    results.push({ ...pass, passes: [pass] });
    continue;
  }
  seen.passes.push(pass);
  const n = seen.passes.length;
  const join = (a, b) => (a && b ? { ...a, ...Object.fromEntries(Object.entries(b).filter(([, v]) => Array.isArray(v)).map(([k, v]) => [k, [...(a[k] ?? []), ...v]])) } : a ?? b);
  seen.mount = { ...seen.mount, firstDrawn: seen.passes.reduce((sum, p) => sum + p.mount.firstDrawn, 0) / n, maxTask: Math.max(seen.mount.maxTask, pass.mount.maxTask) };
  seen.typing = join(seen.typing, pass.typing);
  seen.code = join(seen.code, pass.code);
}

console.log(`Block editor in the real program (WebKitGTK under Xvfb); window height ${features.innerHeight} px;` +
  ` idle callbacks ${features.idleCallback ? "yes" : "no"}, long-task entries ${features.longTaskEntries ? "yes" : "no"}`);
for (const { size, mount, typing } of results) {
  const l = typing.latencies;
  console.log(`\n${size} top-level blocks`);
  const own = results.find((x) => x.size === size).passes;
  if (own.length > 1) {
    const at = (p) => passes.indexOf(p) + 1;
    console.log(`  measured ${own.length} times (passes ${own.map(at).join(" and ")} of ${passes.length}), keys pooled, opens averaged:` +
      own.map((p) => ` first drawn ${ms(p.mount.firstDrawn)}, typing p95 ${ms(pct(p.typing.latencies, 95))}` +
        (p.code ? `, code p95 ${ms(pct(p.code.latencies, 95))}` : "")).join(";"));
  }
  const mounted = mount.timedOut ? `not finished after 120 s (${mount.stillDeferred} still deferred)` : ms(mount.mounted);
  console.log(`  open: first blocks drawn ${ms(mount.firstDrawn)}, screen and its surroundings drawn ${mounted}` +
    ` (${mount.drawnAtEnd ?? "-"} blocks drawn), placeholders at first draw ${mount.deferred ?? "-"}`);
  console.log(`  while mounting: longest task ~${ms(mount.maxTask)} (timer gap), longest frame gap ${ms(mount.maxFrameGap)},` +
    ` tasks over 50 ms ${mount.over50}` + (mount.longTasks?.length ? `, long-task entries ${mount.longTasks.length} (max ${ms(Math.max(...mount.longTasks))})` : ""));
  if (mount.gaps?.length) console.log(`  tasks over 30 ms (from the click, length): ${mount.gaps.map(([at, t]) => `${at.toFixed(0)}+${t.toFixed(0)}`).join(", ")}`);
  if (mount.marks?.length) console.log(`  marks: ${mount.marks.map(([n, at]) => `${n} ${at.toFixed(1)}`).join(", ")}`);
  if (mount.trace) printTrace(mount.trace);
  console.log(`  typing at block ${typing.index} of ${typing.blocks} (${l.length} keys): keydown to next frame` +
    ` p50 ${ms(pct(l, 50))}, p95 ${ms(pct(l, 95))}, max ${ms(Math.max(...l))}` +
    ` (from the page's first keydown handler: p50 ${ms(pct(typing.fromHandler, 50))}, p95 ${ms(pct(typing.fromHandler, 95))})`);
  // Each recorded round is six letters and an Enter.
  const enters = l.filter((_, i) => i % (CHARS_PER_ENTER + 1) === CHARS_PER_ENTER);
  const letters = l.filter((_, i) => i % (CHARS_PER_ENTER + 1) !== CHARS_PER_ENTER);
  console.log(`  of which letters p50 ${ms(pct(letters, 50))}, p95 ${ms(pct(letters, 95))}; Enters p50 ${ms(pct(enters, 50))}, p95 ${ms(pct(enters, 95))}`);
  console.log(`  keydown handler to next animation frame p50 ${ms(pct(typing.toFrame, 50))}, p95 ${ms(pct(typing.toFrame, 95))};` +
    ` animation frame to after paint p50 ${ms(pct(typing.frameToPaint, 50))}, p95 ${ms(pct(typing.frameToPaint, 95))}`);
  const printProfile = (what, profile) => {
    if (!profile) return;
    const { totals, keys } = profile;
    const rows = Object.entries(totals).sort((a, b) => b[1] - a[1]).filter(([, t]) => t / keys >= 0.05);
    console.log(`    ${what} per key (${keys} keys): ` + rows.map(([n, t]) => `${n} ${(t / keys).toFixed(2)}`).join(", "));
  };
  printProfile("paragraph", typing.profile);
  for (const [kind, profile] of Object.entries(typing.profile?.kinds ?? {})) printProfile(`paragraph, ${kind} only,`, profile);
  printProfile("code", results.find((x) => x.size === size)?.code?.profile);
  const r = typing.render;
  if (typeof r === "string") console.log(`  rendering alone: ${r}`);
  else if (r) {
    console.log(`  rendering alone (editor observer paused), animation frame to after paint: empty frame ${ms(r.empty)},` +
      ` caret move ${ms(r.caret)}, text change and caret move ${ms(r.typed)}`);
  }
  const drawn = results.find((x) => x.size === size)?.drawn;
  if (drawn && drawn.onPage.diagrams + drawn.onPage.equations > 0)
    console.log(`  before scrolling: ${drawn.diagrams} of ${drawn.onPage.diagrams} diagrams and ${drawn.equations} of ${drawn.onPage.equations} equations drawn`);
  const code = results.find((x) => x.size === size)?.code;
  if (code) {
    console.log(`  typing in a code block (${code.latencies.length} keys): p50 ${ms(pct(code.latencies, 50))}, p95 ${ms(pct(code.latencies, 95))};` +
      ` keydown handler to next animation frame p95 ${ms(pct(code.toFrame, 95))}, animation frame to after paint p95 ${ms(pct(code.frameToPaint, 95))},` +
      ` dispatches p95 ${ms(pct(code.dispatches, 95))}`);
  }
  const disp = typing.dispatches;
  console.log(`  editor dispatches while typing: ${disp.length}, each p50 ${ms(pct(disp, 50))}, p95 ${ms(pct(disp, 95))}, max ${ms(Math.max(...disp))}`);
}
const p95 = (size) => pct(results.find((r) => r.size === size)?.typing.latencies ?? [], 95);
for (const rich of results.filter((r) => String(r.size).startsWith("rich"))) {
  const plain = results.find((r) => r.size === String(rich.size).replace("rich", "plain"));
  if (!plain) continue;
  const first = rich.mount.firstDrawn / plain.mount.firstDrawn;
  const typing = p95(rich.size) / p95(plain.size);
  const code = rich.code ? pct(rich.code.latencies, 95) / p95(plain.size) : NaN;
  console.log(`\n${rich.size} against ${plain.size}: first blocks drawn ${first.toFixed(2)}x, typing p95 in a paragraph ${typing.toFixed(2)}x, in a code block ${code.toFixed(2)}x`);
  const goal = (ok, text) => console.log(`  [${ok ? "met" : "MISSED"}] ${text}`);
  goal(first <= 1.5, `first draw within 1.5x: ${first.toFixed(2)}x`);
  goal(typing <= 1.25, `paragraph typing within 1.25x: ${typing.toFixed(2)}x`);
  goal(code <= 1.5, `code typing within 1.5x: ${code.toFixed(2)}x`);
}
const floor = p95(20);
console.log("\nRatios to the 20-block page:");
for (const { size, mount } of results.filter((r) => r.size !== 20)) {
  console.log(`  ${size} blocks: typing p95 ${(p95(size) / floor).toFixed(2)}x, first blocks drawn ${(mount.firstDrawn / results[0].mount.firstDrawn).toFixed(2)}x`);
}
console.log("\nGoals:");
const goal = (ok, text) => console.log(`  [${ok ? "met" : "MISSED"}] ${text}`);
for (const [size, limit] of [[2000, 16], [20000, 33]]) {
  if (results.some((r) => r.size === size)) goal(p95(size) <= limit, `typing p95 on ${size} blocks at most ${limit} ms: ${ms(p95(size))}`);
}
for (const { size, mount } of results.filter((r) => r.size >= 2000)) {
  goal(mount.maxTask <= 50, `no task over 50 ms while ${size} blocks mount: longest ~${ms(mount.maxTask)}`);
}
if (results.some((r) => r.size === 2000)) goal(p95(2000) <= 1.3 * floor, `2000-block typing p95 within 1.3x of the 20-block page: ${(p95(2000) / floor).toFixed(2)}x`);
if (results.some((r) => r.size === 20000)) goal(p95(20000) <= 2 * floor, `20000-block typing p95 within 2x of the 20-block page: ${(p95(20000) / floor).toFixed(2)}x`);
const long = results.find((r) => r.size === 20000);
if (long) {
  const first = long.mount.firstDrawn / results[0].mount.firstDrawn;
  goal(first <= 2, `20000-block first blocks drawn within 2x of the 20-block page: ${first.toFixed(2)}x`);
}
process.exit(0);
