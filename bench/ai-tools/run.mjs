// Assistant tool benchmark in the real program (WebKitGTK under Xvfb, driven
// by WebKitWebDriver) against the fake AI provider on loopback. For three
// tools on large documents it measures a tool round in the chat pane (from
// the last byte of the provider's tool-call answer reaching the page to the
// tool's card drawn) beside the tool's own execution on the same documents
// (the same call run directly in the page). Goal: each round within 1.5x.
//   - edit_blocks of 100 operations on a page of 2,000 blocks
//   - upsert_database_rows of 100 rows into a database of 10,000 rows
//   - add_diagram of 100 nodes on a canvas page
//   node bench/ai-tools/run.mjs [rounds, default 5]   (after `make build`)
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, "../..");
const { freshHome, launch, waitFor, quitLikeAUser, createWorkspaceFromSetup } = await import(join(repo, "e2e/lib/harness.mjs"));
const { By, Key } = await import(join(repo, "e2e/node_modules/selenium-webdriver/index.js"));
const { startFakeProvider } = await import(join(repo, "testing/ai-provider/server.mjs"));

const ROUNDS = Number(process.argv[2] ?? 5);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.floor((s.length - 1) / 2)] : NaN;
};
const ms = (x) => (Number.isFinite(x) ? `${x.toFixed(1)} ms` : "-");

function seed(home, workspaceId) {
  const out = join(home.root, "docs.json");
  const r = spawnSync("npx", ["vitest", "run", "--root", ".", "--dir", "../bench/ai-tools"], {
    cwd: join(repo, "web"),
    encoding: "utf8",
    env: { ...process.env, NV_BENCH_DB: join(home.env.XDG_DATA_HOME, "app.norvane.desktop", "norvane.sqlite3"), NV_BENCH_WS: workspaceId, NV_BENCH_OUT: out },
  });
  if (r.status !== 0) throw new Error(`seeding failed:\n${r.stdout}\n${r.stderr}`);
  return JSON.parse(readFileSync(out, "utf8"));
}

// In the page: the time the last byte of each provider answer arrives, and the number of cards drawn.
const hook = `
  if (!window.__toolBench) {
    const real = window.fetch.bind(window);
    const b = (window.__toolBench = { ends: [] });
    window.fetch = async (input, init) => {
      const res = await real(input, init);
      const url = typeof input === "string" ? input : input.url;
      if (!url.startsWith(b.base) || !res.body) return res;
      const mark = new TransformStream({ flush() { b.ends.push(performance.now()); } });
      return new Response(res.body.pipeThrough(mark), { status: res.status, statusText: res.statusText, headers: res.headers });
    };
    b.cards = () => document.querySelectorAll("[data-testid=tool-cards] > *").length;
    b.waitCard = (before, endsBefore) =>
      new Promise((resolve) => {
        const check = () => {
          if (b.cards() > before && b.ends.length > endsBefore) {
            obs.disconnect();
            requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - b.ends[endsBefore]), 0));
          }
        };
        const obs = new MutationObserver(check);
        obs.observe(document.body, { subtree: true, childList: true, characterData: true });
        check();
      });
  }`;

const ops = (n) => Array.from({ length: n }, (_, i) => ({ insert: `Bench line ${i}`, after: "end" }));
const rows = (round) => Array.from({ length: 100 }, (_, i) => ({ title: `New ${round}-${i}`, cells: { Count: i } }));
const flow = (round) =>
  "flowchart TD\n" + Array.from({ length: 99 }, (_, i) => `  r${round}n${i} --> r${round}n${i + 1}`).join("\n");

async function main() {
  const provider = await startFakeProvider();
  const home = freshHome();
  try {
    let app = await launch(home);
    let workspaceId;
    try {
      const url = await createWorkspaceFromSetup(app.driver);
      workspaceId = url.split("/w/")[1].split("/")[0];
      // The device provider, as Settings > AI would store it (no key: the fake needs none).
      await app.driver.executeScript(
        `localStorage.setItem("norvane:ai-config", JSON.stringify({ enabled: true, protocol: "openai-compatible", baseUrl: arguments[0], model: "fake-model", source: "auto", allowWithoutAsking: false }))`,
        provider.baseUrl,
      );
      await sleep(1500);
      await quitLikeAUser(app, 15000);
    } finally {
      await app.quit();
    }
    const docs = seed(home, workspaceId);
    app = await launch(home);
    const d = app.driver;
    try {
      const button = (text) => waitFor(async () => (await d.findElements(By.xpath(`//button[normalize-space(.)=${JSON.stringify(text)} or @aria-label=${JSON.stringify(text)}]`)))[0], { what: text, timeout: 30000 });
      const label = (l) => waitFor(async () => (await d.findElements(By.css(`[aria-label="${l}"]`)))[0], { what: l, timeout: 30000 });
      const press = (el) => d.executeScript("arguments[0].click()", el);
      await press(await label("Open Ask AI"));
      await label("Message AI");
      await d.executeScript(hook);
      await d.executeScript(`window.__toolBench.base = arguments[0]`, provider.baseUrl);

      const cases = [
        { name: "edit_blocks, 100 ops on 2,000 blocks", tool: "edit_blocks", input: () => ({ pageId: docs.pageId, ops: ops(100) }) },
        { name: "upsert_database_rows, 100 rows into 10,000", tool: "upsert_database_rows", input: (r) => ({ databaseId: docs.dbId, rows: rows(r) }) },
        { name: "add_diagram, 100 nodes", tool: "add_diagram", input: (r) => ({ pageId: docs.boardId, mermaid: flow(r) }) },
      ];
      const results = [];
      let round = 0;
      for (const c of cases) {
        const exec = [];
        const trip = [];
        for (let i = 0; i < ROUNDS + 1; i++) {
          // Execution: the same call run directly in the page.
          const e = await d.executeAsyncScript(
            `const [name, input, done] = arguments; const t0 = performance.now();
             window.__norvaneTest.runTool(name, input).then((out) => done(out && out.error ? -1 : performance.now() - t0), () => done(-1));`,
            c.tool,
            c.input(round++),
          );
          // Round: the provider answers with the call, the card is drawn.
          provider.script({ toolCalls: [{ name: c.tool, input: c.input(round++) }] }, { text: "Done." });
          const before = await d.executeScript("return [window.__toolBench.cards(), window.__toolBench.ends.length]");
          const wait = d.executeAsyncScript(`const [b, e, done] = arguments; window.__toolBench.waitCard(b, e).then(done);`, before[0], before[1]);
          await (await label("Message AI")).sendKeys(`run ${c.tool}`, Key.ENTER);
          const t = await wait;
          await label("Send message");
          if (i === 0) continue; // warm-up
          if (e >= 0) exec.push(e);
          trip.push(t);
        }
        results.push({ name: c.name, exec: median(exec), round: median(trip) });
      }
      console.log(`tool round (last byte of the call to the card drawn) against the tool's own execution, median of ${ROUNDS}:`);
      for (const r of results) {
        const ratio = r.round / r.exec;
        console.log(`  ${r.name}: round ${ms(r.round)}, execution ${ms(r.exec)}, ratio ${ratio.toFixed(2)}x (goal 1.5x: ${ratio <= 1.5 ? "met" : "missed"})`);
      }
    } finally {
      await app.quit();
    }
  } finally {
    await provider.close();
    home.cleanup();
  }
}

await main();
