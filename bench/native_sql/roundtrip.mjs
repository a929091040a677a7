// Run: NORVANE_BIN=build/test/norvane node bench/native_sql/roundtrip.mjs  (needs the e2e set-up: cd e2e && npm ci)
// Storage round trips from a worker of the real page (synchronous requests,
// as the database worker makes them) against the same number of requests for
// the asset scheme from the same worker: a POST with the same body (answered
// at once on the main thread, so it measures the engine's own custom-scheme
// round trip) and a GET of a small file.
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
  const [open] = (await inPageWorker(app.driver, [{ op: "open", body: [] }])).out;
  const { session } = readReply(open.bytes, "open");
  await inPageWorker(app.driver, [{ op: "run", body: single(session, "CREATE TABLE bench (n INTEGER, t TEXT)") }]);

  const rowsBody = single(session, "SELECT 1", []);
  const rows = [{ op: "rows", body: rowsBody }];
  const assetPost = [{ method: "POST", url: "norvane://localhost/icon.svg", body: rowsBody }];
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
  const time = async (steps, n) => (await inPageWorker(app.driver, steps, { repeat: n })).ms;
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
