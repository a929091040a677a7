// The native services the page reaches through its platform object: the
// keyring, saving files, external links and the navigation policy, and the
// pause event of a minimized window.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { By } from "selenium-webdriver";
import { spawnSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { freshHome, launch, waitFor, invokeInPage, visibleWindows, ensureDisplay, runBinary } from "../lib/harness.mjs";

let home;
let app;
let opened;
let dialogAnswer;
let dialogLog;

/** A stand-in system opener for https and mailto addresses that records what it got. */
function fakeOpener(h) {
  opened = join(h.root, "opened.txt");
  const script = join(h.root, "opener.sh");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(script, 0o755);
  const apps = join(h.env.XDG_DATA_HOME, "applications");
  mkdirSync(apps, { recursive: true });
  writeFileSync(
    join(apps, "norvane-test-opener.desktop"),
    `[Desktop Entry]\nType=Application\nName=Test opener\nExec=${script} %u\nNoDisplay=true\n` +
      `MimeType=x-scheme-handler/https;x-scheme-handler/mailto;\n`,
  );
  writeFileSync(
    join(h.env.XDG_CONFIG_HOME, "mimeapps.list"),
    `[Default Applications]\nx-scheme-handler/https=norvane-test-opener.desktop\n` +
      `x-scheme-handler/mailto=norvane-test-opener.desktop\n`,
  );
}
const openedLinks = () => (existsSync(opened) ? readFileSync(opened, "utf8").split("\n").filter(Boolean) : []);

before(async () => {
  home = freshHome();
  fakeOpener(home);
  dialogAnswer = join(home.root, "dialog-answer");
  dialogLog = join(home.root, "dialog-log");
  home.env.NORVANE_TEST_SAVE_DIALOG = dialogAnswer;
  home.env.NORVANE_TEST_SAVE_LOG = dialogLog;
  app = await launch(home);
  await waitFor(() => app.driver.executeScript("return !!window.__NORVANE_PLATFORM__"), { what: "the platform" });
  // Count the page's calls of open_external, to see which ones never reach the shell.
  await app.driver.executeScript(`window.__openExternalCalls = 0;
    const realFetch = window.fetch;
    window.fetch = (input, init) => {
      if (String(input).endsWith("/open_external")) window.__openExternalCalls++;
      return realFetch(input, init);
    };`);
});

after(async () => {
  await app?.quit();
  home?.cleanup();
});

/** Runs `body` (an async function body with `p`, the platform) in the page; returns {ok, value|error}. */
function inPage(body, ...args) {
  return app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const p = window.__NORVANE_PLATFORM__;
     (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1))
       .then((value) => done({ ok: true, value: value ?? null }), (e) => done({ ok: false, error: String(e) }));`,
    ...args,
  );
}

const secretTool = (...args) => spawnSync("secret-tool", args, { env: app.env, encoding: "utf8" });

test("the session token lives in the keyring", async () => {
  assert.deepEqual(await inPage("return await p.tokenStore.get();"), { ok: true, value: null });
  const token = "tok-ünïcødé-✓";
  assert.deepEqual(await inPage("await p.tokenStore.set(args[0]);", token), { ok: true, value: null });
  const found = secretTool("lookup", "service", "app.norvane.desktop", "account", "session-token");
  assert.equal(found.stdout, token);
  assert.deepEqual(await inPage("return await p.tokenStore.get();"), { ok: true, value: token });
  for (let i = 0; i < 2; i++) assert.deepEqual(await invokeInPage(app.driver, "token_clear"), { ok: true, value: null });
  assert.equal(secretTool("lookup", "service", "app.norvane.desktop", "account", "session-token").status, 1);
  assert.deepEqual(await invokeInPage(app.driver, "token_get"), { ok: true, value: null });
});

test("saving writes the bytes where the dialog chose, and a cancel answers false", async () => {
  const target = join(home.root, "saved.bin");
  writeFileSync(dialogAnswer, target);
  const r = await inPage(`await p.saveFile(args[0], new Blob([new Uint8Array([0, 1, 2, 250, 255])]));`, "../../Nötes\n.md");
  assert.deepEqual(r, { ok: true, value: null });
  assert.deepEqual([...readFileSync(target)], [0, 1, 2, 250, 255]);
  assert.equal(readFileSync(dialogLog, "utf8"), "Nötes.md\n");

  const raw = (name) =>
    app.driver.executeAsyncScript(`const [name, done] = arguments; const ipc = window.__NORVANE_IPC__;
      fetch(ipc.endpoint + "save_file", { method: "POST", body: new Uint8Array([7]),
        headers: { "x-nv-key": ipc.key, "content-type": "application/octet-stream", "x-file-name": name } })
        .then(async (r) => done([r.status, await r.text()]), (e) => done([0, String(e)]));`, name);
  assert.deepEqual(await raw("again.bin"), [200, "true"]);
  assert.deepEqual([...readFileSync(target)], [7]); // replaced
  writeFileSync(dialogAnswer, "cancel");
  assert.deepEqual(await raw("x.bin"), [200, "false"]);
  writeFileSync(dialogAnswer, join(home.root, "no-such-folder", "x.bin"));
  assert.deepEqual(await raw("x.bin"), [400, "No such file or directory"]);
});

test("openExternal refuses plain http in the page and hands https and mailto to the system", async () => {
  assert.deepEqual(await inPage("await p.openExternal('http://example.com/plain');"), {
    ok: false,
    error: "Links that start with http: are not opened",
  });
  assert.equal(await app.driver.executeScript("return window.__openExternalCalls"), 0);
  assert.deepEqual(await inPage("await p.openExternal('https://example.com/secure?q=1');"), { ok: true, value: null });
  assert.deepEqual(await inPage("await p.openExternal('mailto:someone@example.com');"), { ok: true, value: null });
  assert.equal(await app.driver.executeScript("return window.__openExternalCalls"), 2);
  // The shell checks too, for callers that skip the page's check.
  assert.deepEqual(await invokeInPage(app.driver, "open_external", { url: "file:///etc/passwd" }), {
    ok: false,
    status: 400,
    error: "Links that start with file: are not opened",
  });
  await waitFor(() => openedLinks().length === 2, { what: "the system opener" });
  assert.deepEqual(openedLinks(), ["https://example.com/secure?q=1", "mailto:someone@example.com"]);
});

test("the window stays on the application; outside addresses and new windows go to the system", async () => {
  const before = openedLinks().length;
  await app.driver.executeScript(`location.href = "https://example.com/navigated";`);
  await app.driver.executeScript(`const a = document.createElement("a");
    a.id = "outside"; a.href = "https://example.com/new-window"; a.target = "_blank"; a.textContent = "outside";
    document.body.prepend(a);`);
  await app.driver.findElement(By.id("outside")).click(); // a user's click asks for a new window
  await app.driver.executeScript(`location.href = "http://example.com/plain-nav";`);
  await waitFor(() => openedLinks().length === before + 2, { what: "the system opener" });
  await new Promise((r) => setTimeout(r, 300)); // and nothing opened twice
  assert.deepEqual(openedLinks().slice(before), ["https://example.com/navigated", "https://example.com/new-window"]);
  assert.match(await app.driver.getCurrentUrl(), /^norvane:\/\/localhost\//);
  assert.equal((await app.driver.getAllWindowHandles()).length, 1);
  assert.equal(visibleWindows(app.env, "Norvane").length, 1);
  await app.driver.navigate().refresh(); // a reload of our own page is allowed
  await waitFor(() => app.driver.executeScript("return !!window.__NORVANE_PLATFORM__"), { what: "the reloaded page" });
});

test("minimizing the window sends the pause event", async () => {
  await waitFor(() => visibleWindows(app.env, "Norvane").length === 1, { what: "a visible window" });
  await app.driver.executeScript(`window.__paused = 0; window.__NORVANE_PLATFORM__.onPause(() => window.__paused++);`);
  // The subscription reaches the shell in the background; give it time under load.
  await new Promise((r) => setTimeout(r, 1000));
  await inPage("await p.minimize();");
  await waitFor(() => app.driver.executeScript("return window.__paused"), { what: "qv://pause" });
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(await app.driver.executeScript("return window.__paused"), 1);
});

test("without a reachable keyring the program says so once and still starts", async () => {
  const h = freshHome();
  try {
    const env = { ...process.env, ...h.env, DISPLAY: await ensureDisplay(), GDK_BACKEND: "x11", NO_AT_BRIDGE: "1" };
    env.DBUS_SESSION_BUS_ADDRESS = `unix:path=${join(h.root, "no-bus")}`;
    // The program keeps running; the time limit ends it.
    const r = runBinary(env, [], 3000);
    assert.equal(r.error?.code, "ETIMEDOUT", "it was still running");
    const lines = r.stderr.split("\n").filter((l) => l.startsWith("credential store unavailable: "));
    assert.equal(lines.length, 1, r.stderr);
    assert.ok(lines[0].length > "credential store unavailable: ".length);
  } finally {
    h.cleanup();
  }
});
