// Search benchmark in the real program (WebKitGTK under Xvfb, driven by
// WebKitWebDriver, Debian's SQLite behind the native storage endpoint): a
// workspace of 10,000 pages (a title and six paragraphs each) written into the
// closed program's database and indexed by the program itself. Prints p50 and
// p95 of the store's "search" (limit 20, called from the page as the palette
// calls it) per query kind, beside
// - the floor: a plain full-text MATCH of the common word with LIMIT 20 on the same database through the same endpoint;
// - the same query kinds ranked in one statement (every match ranked and given a snippet before the limit: the search
//   before it ranked in steps), on the same database through the same endpoint;
// with the ratios. Goal: every kind's p95 at most 20 ms.
//   node bench/search/run.mjs [pages, default 10000] [runs per kind, default 40]   (after `make build`)
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, "../..");
const { freshHome, launch, waitFor } = await import(join(repo, "e2e/lib/harness.mjs"));
const { createClosedWorkspace, seedClosedWorkspace } = await import(join(repo, "bench/store/closed-workspace.mjs"));
const { inPageWorker, readReply, single } = await import(join(repo, "e2e/lib/storage.mjs"));
const { pageStoreCall } = await import(join(repo, "bench/store/page-store.mjs"));

const pages = Number(process.argv[2] ?? 10000);
const runs = Number(process.argv[3] ?? 40);
const GOAL_MS = 20;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const pct = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length === 0 ? NaN : s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)];
};
const ms = (x) => (Number.isFinite(x) ? `${x.toFixed(1)} ms` : "-");
const ratio = (a, b) => (Number.isFinite(a) && Number.isFinite(b) && b > 0 ? `${(a / b).toFixed(1)}x` : "-");

// The expression the store builds: each token quoted, the last one a prefix.
const expression = (q) => q.split(" ").map((t, i, all) => (i === all.length - 1 ? `"${t}"*` : `"${t}"`)).join(" ");
const FLOOR = "SELECT rowid FROM search_fts WHERE search_fts MATCH ?1 LIMIT 20";
const COUNT = "SELECT count(*) FROM search_fts WHERE search_fts MATCH ?1";
const ONE_STATEMENT = `
SELECT search_fts.page_id, search_fts.block_id, s.title,
  snippet(search_fts, -1, ?1, ?2, '…', 16),
  bm25(search_fts, 10.0, 1.0) * CASE s.archived WHEN 1 THEN 0.5 ELSE 1.0 END AS rank
FROM search_fts JOIN search_state s ON s.page_id = search_fts.page_id AND s.workspace_id = search_fts.workspace_id
WHERE search_fts MATCH ?3 AND search_fts.workspace_id = ?4 AND s.trashed = 0
ORDER BY rank, s.updated_at DESC
LIMIT ?5`;

const home = freshHome();
try {
  // The workspace, created by the setup screen; then the pages, written while the program is closed.
  const workspaceId = await createClosedWorkspace(home);
  const { words } = seedClosedWorkspace(home, workspaceId, "search", "seed-search", { NV_BENCH_PAGES: String(pages) });
  const common = words[0];
  const kinds = [
    ["1-letter prefix", common.slice(0, 1)],
    ["2-letter prefix", common.slice(0, 2)],
    ["3-letter prefix", common.slice(0, 3)],
    ["common word", common],
    ["rare word", "quillwort"],
    ["two words", `${common} ${words[5]}`],
    ["no match", "zyqxwvj"],
  ];

  const app = await launch(home);
  try {
    const d = app.driver;
    await d.manage().setTimeouts({ script: 900000 });
    const indexStart = Date.now();
    await waitFor(async () => {
      const s = (await pageStoreCall(d, null, "searchStats", [], "store")).result;
      return s && s.pages >= pages && !s.pending;
    }, { what: "the program to index the pages", timeout: 900000, interval: 1000 });
    console.log(`seeded ${pages} pages; indexed by the program in ${((Date.now() - indexStart) / 1000).toFixed(1)} s`);
    await sleep(3000);

    // The store's search as the palette calls it, timed in the page.
    const store = await d.executeAsyncScript(`
      const [ws, kinds, runs, done] = arguments;
      const store = window.__norvaneTest?.store;
      if (!store) return done({ error: "the page exposes no store" });
      (async () => {
        const out = {};
        for (const [kind, q] of kinds) {
          let hits = 0;
          for (let i = 0; i < 3; i++) hits = (await store.call("search", ws, q, { limit: 20 })).length;
          const times = [];
          for (let i = 0; i < runs; i++) {
            const t0 = performance.now();
            await store.call("search", ws, q, { limit: 20 });
            times.push(performance.now() - t0);
          }
          out[kind] = { hits, times };
        }
        return out;
      })().then(done, (e) => done({ error: String(e) }));`, workspaceId, kinds, runs);
    if (store.error) throw new Error(store.error);

    // The same database through the same endpoint from a worker of a page that runs none of the app
    // (the app's page holds the store's session): the floor and the one-statement ranking.
    await d.get("norvane://localhost/manifest.webmanifest");
    await sleep(500);
    const [open] = (await inPageWorker(d, [{ op: "open", body: [] }])).out;
    const { session } = readReply(open.bytes, "open");
    const timed = async (sql, params) => {
      const times = [];
      for (let i = 0; i < runs + 3; i++) {
        const r = await inPageWorker(d, [{ op: "rows", body: single(session, sql, params) }]);
        const reply = readReply(r.out[0].bytes, "rows");
        if (!reply.ok) throw new Error(reply.message);
        if (i >= 3) times.push(r.ms);
      }
      return times;
    };
    const count = async (q) => readReply((await inPageWorker(d, [{ op: "rows", body: single(session, COUNT, [expression(q)]) }])).out[0].bytes, "rows").rows[0][0];
    const floor = await timed(FLOOR, [expression(common)]);
    const floorP50 = pct(floor, 50);
    const floorP95 = pct(floor, 95);
    console.log(`floor: MATCH "${common}" LIMIT 20: p50 ${ms(floorP50)}, p95 ${ms(floorP95)}`);
    console.log("kind             query                 matching rows  hits   p50 (vs floor)      p95 (vs floor)      one statement p50 / p95 (p95 / ours)");
    let missed = 0;
    for (const [kind, q] of kinds) {
      const { hits, times } = store[kind];
      const before = await timed(ONE_STATEMENT, ["\u0001", "\u0002", expression(q), workspaceId, 80]);
      const p50 = pct(times, 50);
      const p95 = pct(times, 95);
      if (!(p95 <= GOAL_MS)) missed++;
      console.log(
        `${kind.padEnd(16)} ${JSON.stringify(q).padEnd(21)} ${String(await count(q)).padStart(13)}  ${String(hits).padStart(4)}   ` +
          `${ms(p50).padStart(8)} (${ratio(p50, floorP50).padStart(6)})   ${ms(p95).padStart(8)} (${ratio(p95, floorP95).padStart(6)})   ` +
          `${ms(pct(before, 50))} / ${ms(pct(before, 95))} (${ratio(pct(before, 95), p95)})${p95 <= GOAL_MS ? "" : "   goal missed"}`,
      );
    }
    console.log(missed === 0 ? `goal met: every kind's p95 at most ${GOAL_MS} ms` : `goal missed by ${missed} kind(s): p95 above ${GOAL_MS} ms`);
  } finally {
    await app.quit();
  }
} finally {
  home.cleanup?.();
}
