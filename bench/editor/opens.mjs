// Opening pages side by side: program builds take turns (A B B A) on one
// seeded workspace, each opening the generated pages a few times after the
// small start page, and the longest main-thread task of each open is printed
// with when every task over 30 ms began (from the click) and how long it took.
// Only the opening is measured, no typing, so a pair of builds fits one quiet
// window of the machine.
//   NV_BENCH_BINS=a/norvane,b/norvane node bench/editor/opens.mjs [sizes, default 20,20000] [opens per turn, default 2]
// Without NV_BENCH_BINS the test build is measured alone.
// NV_BENCH_GC=1 has the engine log its garbage collections and prints those
// of each open, from the click (every heap of the page's process: the page's
// own thread and its workers).
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { openProbedPage, probeSource } from "./probe.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, "../..");
const { freshHome, launch, waitFor, binary } = await import(join(repo, "e2e/lib/harness.mjs"));
const { createClosedWorkspace, seedClosedWorkspace } = await import(join(repo, "bench/store/closed-workspace.mjs"));
const { By } = await import(join(repo, "e2e/node_modules/selenium-webdriver/index.js"));
const { indexSettled } = await import(join(repo, "bench/store/page-store.mjs"));

const sizes = (process.argv[2] ?? "20,20000").split(",").map(Number);
const opens = Number(process.argv[3] ?? 2);
const bins = (process.env.NV_BENCH_BINS ?? binary).split(",");
const turns = bins.length === 2 ? [0, 1, 1, 0] : bins.map((_, i) => i);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length === 0 ? NaN : s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const load = async () => (await import("node:os")).loadavg()[0].toFixed(1);

const gcLog = process.env.NV_BENCH_GC === "1";
if (gcLog) process.env.JSC_logGC = "1";

/** The collections the engine logged from `t0` (wall clock) for `span` ms: heap, kind, start and end from `t0`, MB before and after, the last pause. */
function collections(app, t0, span) {
  const log = app.log();
  const out = [];
  const open = new Map();
  for (const m of log.matchAll(/\[GC<(0x[0-9a-f]+)>:([^\]]*)\]/g)) {
    const [, heap, body] = m;
    const at = app.loggedAt(m.index) - t0;
    const start = /START \S+ (\d+)kb\s*=>\s*(\w+)Collection/.exec(body);
    if (start) open.set(heap, { heap: heap.slice(-6), kind: start[2], from: at, before: Number(start[1]) / 1024 });
    const end = /=>\s*(\d+)kb, p=([\d.]+)ms.*END/.exec(body);
    const c = open.get(heap);
    if (end && c) {
      open.delete(heap);
      if (c.from >= -100 && c.from <= span) out.push({ ...c, to: app.loggedAt(m.index + m[0].length - 1) - t0, after: Number(end[1]) / 1024, pause: Number(end[2]) });
    }
  }
  return out;
}

const results = bins.map(() => new Map(sizes.map((s) => [s, []])));
const home = freshHome();
try {
  const workspaceId = await createClosedWorkspace(home);
  const pages = seedClosedWorkspace(home, workspaceId, "editor", null, { NV_BENCH_SIZES: ["start", ...sizes].join(",") });
  const start = pages.find((p) => p.size === "start");
  for (const b of turns) {
    const app = await launch(home, { program: bins[b] });
    try {
      const d = app.driver;
      await waitFor(async () => (await d.findElements(By.css(".ProseMirror"))).length > 0, { what: "the last page", timeout: 60000 });
      await waitFor(() => indexSettled(d, pages.length), { what: "the index to settle", timeout: 600000, interval: 1000 });
      await d.executeScript(probeSource);
      for (let i = 0; i < opens; i++) {
        for (const size of sizes) {
          await openProbedPage(d, start.id, waitFor);
          await sleep(1500);
          const m = await openProbedPage(d, pages.find((p) => p.size === size).id, waitFor);
          if (gcLog) {
            await sleep(300);
            m.gcs = collections(app, m.wallT0, (m.mounted ?? 0) + 500);
          }
          results[b].get(size).push({ ...m, load: await load() });
          await sleep(1000);
        }
      }
    } finally {
      await app.quit();
    }
  }
} finally {
  home.cleanup();
}

for (const [b, bin] of bins.entries()) {
  console.log(`\n${String.fromCharCode(65 + b)}: ${bin}`);
  for (const size of sizes) {
    const runs = results[b].get(size);
    console.log(`  ${size} blocks: longest task median ${median(runs.map((r) => r.maxTask)).toFixed(0)} ms` +
      ` (${runs.map((r) => r.maxTask.toFixed(0)).join(", ")}), first drawn median ${median(runs.map((r) => r.firstDrawn)).toFixed(0)} ms,` +
      ` mounted median ${median(runs.map((r) => r.mounted ?? NaN)).toFixed(0)} ms`);
    for (const r of runs) {
      console.log(`    load ${r.load}: first drawn ${r.firstDrawn.toFixed(0)}, longest ${r.maxTask.toFixed(0)}; over 30 ms: ${r.gaps.map(([at, t]) => `${at.toFixed(0)}+${t.toFixed(0)}`).join(", ") || "none"}`);
      if (r.gcs?.length) {
        console.log(`      collections: ${r.gcs.map((c) => `${c.heap} ${c.kind} ${c.from.toFixed(0)}-${c.to.toFixed(0)} ` +
          `(${c.before.toFixed(0)} -> ${c.after.toFixed(0)} MB, last pause ${c.pause.toFixed(1)} ms)`).join(", ")}`);
      }
      if (r.marks?.length) console.log(`      marks: ${r.marks.map(([n, at]) => `${n.slice(3)} ${at.toFixed(1)}`).join(", ")}`);
    }
  }
}
process.exit(0);
