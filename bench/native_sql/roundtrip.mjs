// Run: NORVANE_BIN=build/test/norvane node bench/native_sql/roundtrip.mjs  (needs the e2e set-up: cd e2e && npm ci)
// Storage round trips from a worker of the real page (synchronous requests,
// as the database worker makes them) against the same number of requests for
// the asset scheme from the same worker: a POST with the same body (refused
// at once on the main thread with 405, so it measures the engine's own
// custom-scheme round trip) and a GET of a small file. Every reply is checked.
import { freshHome, launch } from "../../e2e/lib/harness.mjs";
import { firstScreen, inPageWorker, readReply, stmt, single, batch } from "../../e2e/lib/storage.mjs";

const N = Number(process.env.ROUNDS ?? 500);
const home = freshHome();
const app = await launch(home);
try {
  await firstScreen(app.driver);
  // Leave the app page (it holds its own store session) for a document of the
  // same origin that runs none of the app.
  await app.driver.get("norvane://localhost/manifest.webmanifest");
  const reply = async (step, kind) => {
    const result = await inPageWorker(app.driver, [step]);
    if (result.error) throw new Error(result.error);
    const [{ status, bytes }] = result.out;
    const read = readReply(bytes, kind);
    if (status !== 200 || !read.ok) throw new Error(`${step.op}: status ${status}, ${read.message ?? "error reply"}`);
    return read;
  };
  const { session } = await reply({ op: "open", body: [] }, "open");
  await reply({ op: "run", body: single(session, "CREATE TABLE bench (n INTEGER, t TEXT)") });
  await reply({ op: "rows", body: single(session, "SELECT 1", []) }, "rows");

  const rowsBody = single(session, "SELECT 1", []);
  const rows = [{ op: "rows", body: rowsBody }];
  // The asset scheme refuses a POST at once with 405: the bare round trip.
  const assetPost = [{ method: "POST", url: "norvane://localhost/icon.svg", body: rowsBody, expect: 405 }];
  const assetGet = [{ method: "GET", url: "norvane://localhost/icon.svg" }];
  const tx = [
    {
      op: "batch",
      body: batch(session, [
        stmt("BEGIN IMMEDIATE"),
        ...Array.from({ length: 100 }, (_, i) => stmt("INSERT INTO bench VALUES (?, ?)", [i, "row " + i])),
        stmt("COMMIT"),
      ]),
    },
  ];
  // A figure counts only when every reply in it was a success.
  const time = async (steps, n) => {
    const r = await inPageWorker(app.driver, steps, { repeat: n });
    if (r.error) throw new Error(r.error);
    if (r.failures !== 0) throw new Error(`${r.failures} of ${n * steps.length} replies failed, first: ${r.firstFailure}`);
    return r.ms;
  };
  await time(rows, 50); // warm-up
  await time(assetPost, 50);
  const results = [];
  for (let round = 0; round < 3; round++) {
    results.push({
      rows: await time(rows, N),
      post: await time(assetPost, N),
      get: await time(assetGet, N),
      batch: await time(tx, N / 5),
    });
  }
  const best = (k) => Math.min(...results.map((r) => r[k]));
  const us = (ms, n) => ((ms * 1000) / n).toFixed(1);
  console.log(`storage "rows" SELECT 1          ${us(best("rows"), N)} us per round trip`);
  console.log(`asset POST, same body (baseline) ${us(best("post"), N)} us per round trip`);
  console.log(`asset GET of a small file        ${us(best("get"), N)} us per round trip`);
  console.log(`ratio storage / asset POST       ${(best("rows") / best("post")).toFixed(2)}x`);
  console.log(`"batch" of 100 inserts           ${us(best("batch"), N / 5)} us per transaction`);
} finally {
  await app.quit();
  home.cleanup();
}
