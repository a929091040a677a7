// "--smoke <path>" on a fresh data folder: the page opens the store by itself,
// the self-test sees it go quiet, writes its report and ends the program.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { freshHome, ensureDisplay, runBinary } from "../lib/harness.mjs";

const home = freshHome();
after(() => home.cleanup());

test("the storage self-test passes on a fresh data folder and ends the program with 0", async () => {
  const display = await ensureDisplay();
  const report = join(home.root, "smoke-report.json");
  const env = { ...process.env, ...home.env, DISPLAY: display, GDK_BACKEND: "x11", NO_AT_BRIDGE: "1" };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  const run = runBinary(env, ["--smoke", report], 100_000);
  assert.equal(run.error, undefined, String(run.error));
  assert.equal(run.status, 0, `status ${run.status}; stderr: ${run.stderr}`);
  assert.ok(existsSync(report), "no report was written");
  const r = JSON.parse(readFileSync(report, "utf8"));
  assert.deepEqual(Object.keys(r), ["ok", "ops", "storeId", "seq", "rows", "elapsedMs", "error"]);
  assert.equal(r.ok, true);
  assert.equal(r.error, null);
  assert.equal(r.seq, null);
  assert.match(r.storeId, /^[0-9a-f]{32}$/);
  assert.ok(r.ops.includes("open"), `ops: ${r.ops}`);
  assert.deepEqual([...r.ops].sort(), r.ops);
  assert.ok(r.rows.meta > 0, `rows: ${JSON.stringify(r.rows)}`);
  assert.ok(r.elapsedMs >= 3000, `elapsedMs ${r.elapsedMs}`);
  assert.ok(existsSync(join(home.env.XDG_DATA_HOME, "app.norvane.desktop", "norvane.sqlite3")));
});
