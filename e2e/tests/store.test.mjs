// The page's store on the real program: the app opens it at start-up, the
// database file is migrated, and an update appended through a store call is
// in the file after the program has exited.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { freshHome, launch, repo, waitFor, quitLikeAUser } from "../lib/harness.mjs";
import { pageStoreCall } from "../../bench/store/page-store.mjs";

const webRequire = createRequire(join(repo, "web", "package.json"));
const Database = webRequire("better-sqlite3");
const Y = webRequire("yjs");

const home = freshHome();
after(() => home.cleanup());

const dbFile = () => join(home.env.XDG_DATA_HOME, "app.norvane.desktop", "norvane.sqlite3");

function query(sql, ...params) {
  const db = new Database(dbFile(), { readonly: true, fileMustExist: true });
  try {
    return db.prepare(sql).all(...params);
  } finally {
    db.close();
  }
}

const storeReady = (driver) =>
  waitFor(async () => (await driver.findElements(By.css('[data-testid="setup-form"], [data-testid="page-screen"]'))).length > 0, {
    what: "the store to open and the first screen to show",
    timeout: 20000,
  });

test("the store migrates the file and keeps an appended update after the program exits", async () => {
  const doc = new Y.Doc();
  const updates = [];
  doc.on("update", (u) => updates.push(u));
  doc.getText("t").insert(0, "written through the store");
  doc.getText("t").insert(0, "and by another tab: ");
  const name = "ws:e2estore:page:p1";

  const app = await launch(home);
  try {
    await storeReady(app.driver);
    assert.ok(existsSync(dbFile()));
    assert.deepEqual(query("SELECT value FROM meta WHERE key = 'schema_version'"), [{ value: "9" }]);
    const tables = query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT GLOB 'search_fts_*' AND name NOT GLOB 'search_titles_*' AND name NOT GLOB 'search_title_pairs_*' ORDER BY name").map((r) => r.name);
    assert.deepEqual(tables, ["blob", "doc_plan", "doc_snapshot", "doc_update", "meta", "native_state", "page_link", "search_fts", "search_state", "search_title_pairs", "search_titles", "sqlite_sequence"]);
    const [{ store_id: storeId }] = query("SELECT store_id FROM native_state WHERE id = 1");

    // The page's own store object, then a call as another tab makes it.
    const args = (u) => [name, [{ bytes: Array.from(u) }]];
    assert.deepEqual(await pageStoreCall(app.driver, storeId, "appendUpdates", args(updates[0]), "store"), { result: null });
    assert.deepEqual(await pageStoreCall(app.driver, storeId, "appendUpdates", args(updates[1])), { result: null });
    const loaded = await pageStoreCall(app.driver, storeId, "loadDoc", [name], "store");
    const copy = new Y.Doc();
    Y.applyUpdate(copy, Uint8Array.from(loaded.result.bytes));
    assert.equal(copy.getText("t").toString(), "and by another tab: written through the store");
    const failed = await pageStoreCall(app.driver, storeId, "compactDoc", [name, { bytes: [0] }, -1], "store");
    assert.match(failed.error, /sequence number/);

    await quitLikeAUser(app);
  } finally {
    await app.quit();
  }

  const rows = query("SELECT seq, data FROM doc_update WHERE name = ? ORDER BY seq", name);
  assert.deepEqual(rows.map((r) => r.seq), [1, 2]);
  assert.deepEqual(rows.map((r) => new Uint8Array(r.data)), updates);
});
