// The program starts, serves its pages and answers its command bridge.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { By } from "selenium-webdriver";
import { freshHome, launch, waitFor, invokeInPage, runBinary, visibleWindows, firstScreen as waitForFirstScreen } from "../lib/harness.mjs";

let home;
let app;

before(async () => {
  home = freshHome();
  app = await launch(home);
});

after(async () => {
  await app?.quit();
  home?.cleanup();
});

const firstScreen = () => waitForFirstScreen(app.driver);

test("the window appears and shows the first screen", async () => {
  await firstScreen();
  // The page shows the window itself, well before the 5-second fallback.
  await waitFor(() => visibleWindows(app.env, "Norvane").length === 1, { what: "a visible window", timeout: 4000 });
  assert.equal(await app.driver.getTitle(), "Norvane");
});

test("a second launch exits 0 and leaves one window", async () => {
  await firstScreen();
  const second = runBinary(app.env, ["--some", "args"]);
  assert.equal(second.status, 0, second.stderr);
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(visibleWindows(app.env, "Norvane").length, 1);
});

test("an in-app address that names no file loads index.html", async () => {
  await app.driver.get("norvane://localhost/w/abc/p/def");
  await firstScreen();
  assert.equal(await app.driver.getCurrentUrl(), "norvane://localhost/w/abc/p/def");
});

test("unknown commands and case variants are not found", async () => {
  await firstScreen();
  for (const name of ["nope", "Token_get", "storage_connectionx"]) {
    const r = await invokeInPage(app.driver, name);
    assert.deepEqual([r.ok, r.error], [false, `Command ${name} not found`]);
  }
  const text = await app.driver.executeAsyncScript(`const done = arguments[0]; const ipc = window.__NORVANE_IPC__;
    fetch(ipc.endpoint + "storage_connection", { method: "POST", headers: { "x-nv-key": ipc.key, "content-type": "application/json" }, body: "{}" })
      .then((r) => r.text()).then(done, (e) => done(String(e)));`);
  assert.deepEqual(Object.keys(JSON.parse(text)), ["url", "secret", "transport", "mode"]);
});

test("framework operations outside the six are refused", async () => {
  await firstScreen();
  for (const op of ["window.close", "window.set_size", "event.emit"]) {
    const r = await invokeInPage(app.driver, `fw:${op}`, { label: "main" });
    assert.deepEqual([r.ok, r.error], [false, `The operation ${op} is not allowed`]);
  }
  assert.equal(visibleWindows(app.env, "Norvane").length, 1);
});

test("a request without the bridge key is refused", async () => {
  await firstScreen();
  const r = await app.driver.executeAsyncScript(`const done = arguments[0];
    fetch("nvipc://localhost/storage_connection", { method: "POST", headers: { "content-type": "application/json" }, body: "{}" })
      .then((r) => done(r.status)).catch((e) => done(String(e)));`);
  assert.equal(r, 403);
});

test("HTML responses carry the policy with hashes, scripts do not", async () => {
  await firstScreen();
  const [html, script] = await app.driver.executeAsyncScript(`const done = arguments[0];
    const src = document.querySelector('script[type="module"]').src;
    Promise.all([fetch("/index.html"), fetch(src)])
      .then((rs) => done(rs.map((r) => r.headers.get("content-security-policy"))))
      .catch((e) => done([String(e), null]));`);
  assert.match(html, /^default-src 'self'; script-src 'self' 'wasm-unsafe-eval'( 'sha256-[A-Za-z0-9+/=]+')+; worker-src/);
  assert.equal(script, null);
});

test("a document left while it opens a database for the first time holds nothing back", async () => {
  // Left for another address while its IndexedDB upgrade still runs, the old
  // document must end rather than wait in a back/forward cache: a suspended
  // upgrade would hold every later open of that database (the key store's
  // first open in a fresh program) until the program ends.
  await firstScreen();
  const name = `left-in-upgrade-${Date.now()}`;
  await app.driver.executeScript(
    `window.__upgrade = "asked"; const r = indexedDB.open(arguments[0], 1);
     r.onupgradeneeded = () => {
       const s = r.result.createObjectStore("keys");
       window.__upgrade = "running";
       const end = performance.now() + 3000;
       const step = () => { if (performance.now() < end) s.get("x").onsuccess = step; };
       step();
     };`,
    name,
  );
  await waitFor(() => app.driver.executeScript("return window.__upgrade === 'running'"), { what: "the upgrade running" });
  await app.driver.get("norvane://localhost/w/abc/p/elsewhere");
  await firstScreen();
  const opened = await app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1]; const t = setTimeout(() => done("no answer in 10 s"), 10000);
     const r = indexedDB.open(arguments[0], 1);
     r.onupgradeneeded = () => r.result.createObjectStore("keys");
     r.onsuccess = () => { clearTimeout(t); r.result.close(); done("opened"); };
     r.onerror = () => { clearTimeout(t); done(String(r.error)); };`,
    name,
  );
  assert.equal(opened, "opened");
});
