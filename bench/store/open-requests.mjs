// Run: node bench/store/open-requests.mjs [size, default 20000] [opens, default 2]  (NORVANE_BIN picks the program)
// The storage requests a page open makes, from the click to the first blocks
// drawn and on to the mount: for each request the program's marks
// (NORVANE_TRACE_REQUESTS) give when it reached the shell, the storage
// thread's time, the reply's size and when the engine had read all of it.
// Opens the small start page first and the 20-block page once before, as
// bench/editor/opens.mjs does. Before that, the requests of the start-up, up
// to the page's asking for its window (NV_DEBUG=1 lists every request then).
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { loadavg } from "node:os";
import { openProbedPage, probeSource } from "../editor/probe.mjs";

const repo = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const { freshHome, launch, waitFor, binary } = await import(join(repo, "e2e/lib/harness.mjs"));
const { createClosedWorkspace, seedClosedWorkspace } = await import(join(repo, "bench/store/closed-workspace.mjs"));
const { By } = await import(join(repo, "e2e/node_modules/selenium-webdriver/index.js"));
const { indexSettled } = await import(join(repo, "bench/store/page-store.mjs"));

const size = Number(process.argv[2] ?? 20000);
const opens = Number(process.argv[3] ?? 2);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
process.env.NORVANE_TRACE_REQUESTS = "1";

function requests(log, from, to) {
  const out = [];
  let cur = null;
  for (const line of log.split("\n")) {
    const m = /^request-trace (\d+\.\d+) (\S+)(?: (\S+))?(.*)$/.exec(line);
    if (!m) continue;
    const t = Number(m[1]);
    if (t < from || t > to) continue;
    const [, , what, arg, rest] = m;
    if (what === "arrive" && arg?.startsWith("qvsql:")) out.push((cur = { op: arg.slice(arg.lastIndexOf("/") + 1), arrive: t }));
    else if (!cur) continue;
    else if (what === "body") cur.body = Number(rest.trim());
    else if (what === "picked") cur.picked = t;
    else if (what === "handled") cur.handled = t;
    else if (what === "respond") cur.reply = Number(arg);
    else if (what === "end" && arg === "read" && rest.includes("qvsql")) cur.end = t;
  }
  return out;
}

const home = freshHome();
try {
  const workspaceId = await createClosedWorkspace(home);
  const pages = seedClosedWorkspace(home, workspaceId, "editor", null, { NV_BENCH_SIZES: ["start", 20, size].join(",") });
  const start = pages.find((p) => p.size === "start");
  const page = pages.find((p) => p.size === size);
  const app = await launch(home, { program: process.env.NORVANE_BIN ?? binary });
  try {
    const d = app.driver;
    await waitFor(async () => (await d.findElements(By.css(".ProseMirror"))).length > 0, { what: "the last page", timeout: 60000 });
    await waitFor(() => indexSettled(d, pages.length), { what: "the index to settle", timeout: 600000, interval: 1000 });
    // Start-up: the requests from the page's first file until it asked for its window to be shown.
    {
      const log = app.log();
      const first = /^request-trace (\d+\.\d+) arrive norvane:/m.exec(log);
      const shown = /^request-trace (\d+\.\d+) arrive nvipc:\S*window\.show/m.exec(log);
      if (first && shown) {
        const t0 = Number(first[1]);
        const reqs = requests(log, t0, Number(shown[1]));
        const span = reqs.length ? `${(reqs[0].arrive - t0).toFixed(0)}-${(reqs.at(-1).end - t0).toFixed(0)} ms` : "";
        const storage = reqs.reduce((s, r) => s + (r.handled - r.picked || 0), 0);
        const through = reqs.reduce((s, r) => s + (r.end - r.arrive || 0), 0);
        console.log(`start-up: window asked for at ${(Number(shown[1]) - t0).toFixed(0)} ms, ${reqs.length} storage requests before it (${span}),` +
          ` storage thread ${storage.toFixed(1)} ms, arrival to reply read ${through.toFixed(1)} ms in all`);
        if (process.env.NV_DEBUG) {
          for (const m of log.matchAll(/^request-trace (\d+\.\d+) arrive (\S+)/gm)) if (Number(m[1]) - t0 < 3000) console.log(`    ${(Number(m[1]) - t0).toFixed(1)} ${m[2].slice(0, 80)}`);
        }
        for (const r of reqs) console.log(`  ${r.op.padEnd(6)} at ${(r.arrive - t0).toFixed(1).padStart(7)}  storage ${(r.handled - r.picked).toFixed(2)} ms  body ${r.body}  reply ${r.reply}`);
      }
    }
    await d.executeScript(probeSource);
    await openProbedPage(d, start.id, waitFor);
    await sleep(1500);
    await openProbedPage(d, pages.find((p) => p.size === 20).id, waitFor);
    await sleep(1000);
    for (let i = 0; i < opens; i++) {
      await openProbedPage(d, start.id, waitFor);
      await sleep(1500);
      const m = await openProbedPage(d, page.id, waitFor);
      await sleep(300);
      const t0 = m.wallT0;
      const reqs = requests(app.log(), t0 - 50, t0 + (m.mounted ?? m.firstDrawn) + 50);
      console.log(`open ${i + 1}, load ${loadavg()[0].toFixed(1)}: first drawn ${m.firstDrawn?.toFixed(0)} ms, mounted ${m.mounted?.toFixed(0)} ms, ${reqs.length} requests`);
      for (const r of reqs) {
        const f = (x) => (x === undefined ? "     -" : (x - t0).toFixed(1).padStart(6));
        console.log(`  ${r.op.padEnd(6)} at ${f(r.arrive)}  storage ${r.handled !== undefined ? (r.handled - r.picked).toFixed(2).padStart(6) : "     -"} ms` +
          `  body ${String(r.body ?? 0).padStart(8)}  reply ${String(r.reply ?? 0).padStart(8)}  read out at ${f(r.end)}`);
      }
      await sleep(1000);
    }
  } finally {
    // NV_BENCH_PROGRAM_LOG names a file for what the program wrote to stderr.
    if (process.env.NV_BENCH_PROGRAM_LOG) (await import("node:fs")).writeFileSync(process.env.NV_BENCH_PROGRAM_LOG, app.log());
    await app.quit();
  }
} finally {
  home.cleanup();
}
process.exit(0);
