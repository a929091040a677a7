// Graph benchmark in the real program (WebKitGTK under Xvfb, driven by
// WebKitWebDriver): a workspace of 3,000 pages and 6,000 links, written into
// the closed program's database and indexed by the program itself. Prints
// - the navigation to the graph screen's first frame and to its settled layout, with the iterations run;
// - the same layout from the same placement in a fresh worker of the engine with nothing drawn (the engine's
//   floor) and bare in Node (the floor of the layout code), with the ratios;
// - the reopen from the saved layout (no iterations), against the first open;
// - wheel zoom frame times (p50, p95) against a one-node graph in the same run.
//   node bench/graph/run.mjs [pages, default 3000] [links, default 6000]   (after `make build`)
import { spawnSync } from "node:child_process";
import { join, resolve, dirname } from "node:path";
import { readFileSync, writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, "../..");
const { freshHome, launch, waitFor } = await import(join(repo, "e2e/lib/harness.mjs"));
const { createClosedWorkspace, seedClosedWorkspace } = await import(join(repo, "bench/store/closed-workspace.mjs"));
const { dockSidebar } = await import(join(repo, "e2e/lib/pages.mjs"));
const { pageStoreCall } = await import(join(repo, "bench/store/page-store.mjs"));
const { By } = await import(join(repo, "e2e/node_modules/selenium-webdriver/index.js"));

const pages = Number(process.argv[2] ?? 3000);
const links = Number(process.argv[3] ?? 6000);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const pct = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length === 0 ? NaN : s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)];
};
const ms = (x) => (x === null || x === undefined || Number.isNaN(x) ? "-" : `${x.toFixed(1)} ms`);
const ratio = (a, b) => (Number.isFinite(a) && Number.isFinite(b) && b > 0 ? `${(a / b).toFixed(2)}x` : "-");

function vitest(file, env) {
  const r = spawnSync("npx", ["vitest", "run", "--root", ".", "--dir", "../bench/graph", file], {
    cwd: join(repo, "web"),
    encoding: "utf8",
    env: { ...process.env, ...env },
  });
  if (r.status !== 0) throw new Error(`${file} failed:\n${r.stdout}\n${r.stderr}`);
}

const home = freshHome();
try {
  // The workspace, created by the setup screen; then the pages, written while the program is closed.
  const workspaceId = await createClosedWorkspace(home);
  const seeded = seedClosedWorkspace(home, workspaceId, "graph", "seed-graph", { NV_BENCH_PAGES: String(pages), NV_BENCH_LINKS: String(links) });

  const app = await launch(home);
  try {
    const d = app.driver;
    await d.manage().setTimeouts({ script: 600000 });
    const indexStart = Date.now();
    await waitFor(async () => {
      const g = (await pageStoreCall(d, null, "linkGraph", [workspaceId], "store")).result;
      return g && g.edges.reduce((n, e) => n + e.count, 0) >= seeded.links;
    }, { what: "the program to index the links", timeout: 600000, interval: 1000 });
    console.log(`seeded ${seeded.pages} pages and ${seeded.links} links; indexed in ${((Date.now() - indexStart) / 1000).toFixed(1)} s`);
    await dockSidebar(d);
    const graphButton = "//nav[@aria-label='Sidebar']//button[@aria-label='Graph' or .//span[normalize-space()='Graph']]";
    const awayButton = "//nav[@aria-label='Sidebar']//button[@aria-label='All pages' or .//span[normalize-space()='All pages']]";

    const openGraph = async () => {
      const t0 = await d.executeScript(`
        const t = window.__norvaneTest;
        t.keepLayoutInput = true;
        // Notes the workers' script addresses, for the bare run below.
        if (!window.__nvWorkerUrls) {
          const Base = window.Worker;
          window.__nvWorkerUrls = [];
          window.Worker = class extends Base {
            constructor(url, options) {
              super(url, options);
              window.__nvWorkerUrls.push(String(url));
            }
          };
        }
        delete t.graphLayout;
        return performance.now();`);
      await d.findElement(By.xpath(graphButton)).click();
      const record = await waitFor(async () => {
        const r = await d.executeScript("return window.__norvaneTest.graphLayout ?? null");
        return r && r.state === "settled" && r.firstFrameAt ? r : null;
      }, { what: "the graph to settle", timeout: 600000, interval: 200 });
      return { ...record, t0 };
    };

    const first = await openGraph();
    const { input, iterations } = await d.executeScript("return window.__norvaneTest.layoutInput");
    const layoutFile = join(home.root, "layout.json");
    writeFileSync(layoutFile, JSON.stringify({ input, iterations }));
    const nodeOut = join(home.root, "node.json");
    vitest("layout-node", { NV_BENCH_LAYOUT: layoutFile, NV_BENCH_OUT: nodeOut });
    const node = JSON.parse(readFileSync(nodeOut, "utf8"));

    // Let the saver write the settled layout, then leave.
    await sleep(2500);
    await d.findElement(By.xpath(awayButton)).click();
    await sleep(1000);

    // The same layout in a fresh worker of the engine, with nothing drawn meanwhile: the engine's floor.
    const bare = await d.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const [input, iterations] = [arguments[0], arguments[1]];
      const url = window.__nvWorkerUrls.find((n) => /layout-worker/.test(n));
      if (!url) return done({ error: "the layout worker's script was not loaded" });
      const worker = new Worker(url, { type: "module" });
      const start = performance.now();
      worker.onmessage = (e) => {
        if (!e.data.done) return;
        worker.terminate();
        done({ ms: performance.now() - start, iterations: e.data.iterations });
      };
      worker.postMessage({ type: "run", run: 1, input, iterations });`, input, iterations);
    const again = await openGraph();

    const wheel = () =>
      d.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const el = document.querySelector('[data-testid="graph-canvas"]');
        const box = el.getBoundingClientRect();
        const frames = [];
        let last = performance.now();
        let i = 0;
        const step = () => {
          const now = performance.now();
          if (i > 5) frames.push(now - last);
          last = now;
          if (i++ >= 125) return done(frames);
          el.dispatchEvent(new WheelEvent("wheel", {
            deltaY: i % 40 < 20 ? 30 : -30, deltaMode: 0,
            clientX: box.left + box.width * 0.4, clientY: box.top + box.height * 0.6,
            bubbles: true, cancelable: true,
          }));
          requestAnimationFrame(step);
        };
        requestAnimationFrame(step);`);
    await sleep(500);
    const big = await wheel();

    // One node: the folder filter keeps only a root folder with nothing in it.
    await d.findElement(By.xpath("//button[normalize-space()='Filters']")).click();
    await waitFor(async () => (await d.findElements(By.xpath("//div[normalize-space()='Folders']"))).length > 0, { what: "the filters" });
    await d.executeScript(`
      const boxes = [...document.querySelectorAll('[data-radix-popper-content-wrapper] label')];
      const folders = boxes.slice(4);
      const keep = folders.find((l) => l.textContent.trim() === "Areas") ?? folders[folders.length - 1];
      for (const l of folders) if (l !== keep) l.querySelector("input").click();`);
    await waitFor(async () => /^1 page/.test(await d.findElement(By.css('[data-testid="graph-counts"]')).getText()), { what: "a one-node graph" });
    await d.executeScript("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))");
    await sleep(800);
    const small = await wheel();

    const firstFrame = first.firstFrameAt - first.t0;
    const settled = first.settledAt - first.t0;
    const layoutMs = first.settledAt - first.runningAt;
    const reopen = again.settledAt - again.t0;
    console.log(`first open: first frame ${ms(firstFrame)}, settled ${ms(settled)} after ${first.iterations} iterations (layout ${ms(layoutMs)})`);
    console.log(`same layout bare in Node: ${ms(node.ms)} for ${node.iterations} iterations (${ms(pct(node.chunkMs, 50))} per 20); program/Node ${ratio(layoutMs, node.ms)}`);
    console.log(`same layout in a bare worker of the engine: ${bare.error ?? `${ms(bare.ms)} for ${bare.iterations} iterations`}; program/engine ${ratio(layoutMs, bare.ms)}, engine/Node ${ratio(bare.ms, node.ms)}`);
    console.log(`reopen from the saved layout: ${ms(reopen)} with ${again.iterations} iterations; reopen/first ${ratio(reopen, settled)}`);
    console.log(`wheel zoom, ${seeded.pages} pages: p50 ${ms(pct(big, 50))}, p95 ${ms(pct(big, 95))}`);
    console.log(`wheel zoom, one node:    p50 ${ms(pct(small, 50))}, p95 ${ms(pct(small, 95))}; p95 ratio ${ratio(pct(big, 95), pct(small, 95))}`);
  } finally {
    await app.quit();
  }
} finally {
  home.cleanup();
}
