// The storage endpoint, reached from a worker of the real page.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { createRequire } from "node:module";
import { freshHome, launch, repo } from "../lib/harness.mjs";
import { firstScreen, inPageWorker, readReply, stmt, single, batch } from "../lib/storage.mjs";

let home;
let app;
let opened;

before(async () => {
  home = freshHome();
  app = await launch(home);
  await firstScreen(app.driver);
  // The application holds its own store session; leave it for a document of
  // the same origin that runs none of the app, so this test's session is
  // the only one.
  await app.driver.get("norvane://localhost/manifest.webmanifest");
});

after(async () => {
  await app?.quit();
  home?.cleanup();
});

const dataDir = () => join(home.env.XDG_DATA_HOME, "app.norvane.desktop");

test("a worker opens the store, writes a transaction in one batch and reads it back", async () => {
  const [open] = (await inPageWorker(app.driver, [{ op: "open", body: [] }])).out;
  assert.equal(open.status, 200);
  opened = readReply(open.bytes, "open");
  assert.match(opened.session, /^[0-9a-f]{16}$/);
  assert.match(opened.storeId, /^[0-9a-f]{32}$/);
  const s = opened.session;
  const { out } = await inPageWorker(app.driver, [
    { op: "run", body: single(s, "CREATE TABLE e2e (n INTEGER, t TEXT, b BLOB)") },
    {
      op: "batch",
      body: batch(s, [
        stmt("BEGIN IMMEDIATE"),
        stmt("INSERT INTO e2e VALUES (?, ?, ?)", [1, "één", [0, 255]]),
        stmt("INSERT INTO e2e VALUES (?, ?, ?)", [9007199254740991, "two", null]),
        stmt("COMMIT"),
      ]),
    },
    { op: "rows", body: single(s, "SELECT n, t, b FROM e2e ORDER BY rowid", []) },
    { op: "batch", body: batch(s, [stmt("INSERT INTO e2e VALUES (?, ?, ?)", [3, "x", null]), stmt("INSERT INTO nope VALUES (1)", [])]) },
    { op: "run", body: single(s, "SELECT \"it's\"; VACUUM INTO '/tmp/e2e-copy.db'") },
    { op: "run", body: single(s, "PRAGMA data_version", []) },
  ]);
  assert.deepEqual(out.map((r) => r.status), [200, 200, 200, 200, 200, 200]);
  assert.deepEqual(readReply(out[0].bytes), { ok: true });
  assert.deepEqual(readReply(out[1].bytes), { ok: true });
  assert.deepEqual(readReply(out[2].bytes, "rows"), {
    ok: true,
    columns: 3,
    rows: [
      [1, "één", [0, 255]],
      [9007199254740991, "two", null],
    ],
  });
  const failed = readReply(out[3].bytes);
  assert.equal(failed.index, 1);
  assert.match(failed.message, /no such table/);
  assert.equal(readReply(out[4].bytes).code, 23);
  assert.equal(existsSync("/tmp/e2e-copy.db"), false);
  assert.deepEqual(readReply(out[5].bytes), { ok: false, code: 1, message: "refused statement", index: -1 });
});

test("requests with a wrong secret or operation never reach the store", async () => {
  assert.ok(opened, "needs the store opened by the test before");
  const s = opened.session;
  const { out } = await inPageWorker(app.driver, [
    { op: "run", body: single(s, "INSERT INTO e2e VALUES (?, ?, ?)", [7, "wrong", null]), secret: "0".repeat(64) },
    { op: "Run", body: single(s, "INSERT INTO e2e VALUES (?, ?, ?)", [7, "case", null]) },
    { op: "run/x", body: single(s, "INSERT INTO e2e VALUES (?, ?, ?)", [7, "segment", null]) },
    { op: "rows?x=1", body: single(s, "SELECT COUNT(*) FROM e2e WHERE n = 7", []) },
  ]);
  assert.deepEqual(out.slice(0, 3).map((r) => r.status), [404, 404, 404]);
  assert.equal(out[3].status, 200);
  assert.deepEqual(readReply(out[3].bytes, "rows").rows, [[0]]);
});

test("a new open makes the earlier session stale", async () => {
  assert.ok(opened);
  const { out } = await inPageWorker(app.driver, [
    { op: "open", body: [] },
    { op: "run", body: single(opened.session, "SELECT 1", []) },
  ]);
  const again = readReply(out[0].bytes, "open");
  assert.equal(again.storeId, opened.storeId);
  assert.notEqual(again.session, opened.session);
  assert.equal(readReply(out[1].bytes).message, "stale session");
});

test("the database file sits in the data folder and holds the store id", async () => {
  assert.ok(opened);
  const dir = dataDir();
  const file = join(dir, "norvane.sqlite3");
  assert.ok(existsSync(file));
  // The reader is a web dependency that `make setup` installs: without it the check fails, never passes.
  const Database = createRequire(join(repo, "web", "package.json"))("better-sqlite3");
  const db = new Database(file, { readonly: true, fileMustExist: true });
  try {
    assert.equal(db.prepare("SELECT store_id FROM native_state WHERE id = 1").get().store_id, opened.storeId);
    assert.equal(db.pragma("journal_mode", { simple: true }), "wal");
  } finally {
    db.close();
  }
});

test("a page script with the storage secret cannot reach native pointers through fts3_tokenizer", async () => {
  const [open] = (await inPageWorker(app.driver, [{ op: "open", body: [] }])).out;
  const s = readReply(open.bytes, "open").session;
  const { out } = await inPageWorker(app.driver, [
    { op: "run", body: single(s, "SELECT fts3_tokenizer('x', x'4141414141414141')") },
    { op: "run", body: single(s, "CREATE VIRTUAL TABLE hostile USING fts3(content, tokenize=x)") },
    { op: "rows", body: single(s, "SELECT fts3_tokenizer('simple')", []) },
    { op: "rows", body: single(s, "SELECT 40 + 2", []) },
  ]);
  assert.deepEqual(out.map((r) => r.status), [200, 200, 200, 200]);
  for (const reply of out.slice(0, 3)) assert.equal(readReply(reply.bytes).ok, false);
  assert.match(readReply(out[2].bytes).message, /not authorized/);
  assert.deepEqual(readReply(out[3].bytes, "rows").rows, [[42]]);
  // The program is still running and its page still answers.
  assert.equal(await app.driver.executeScript("return 6 * 7"), 42);
});
