// The update flow as a user meets it: About's "Check for updates" against a
// local feed, the offer's "Update", the download's progress, the AppImage
// replaced and the new program up owning the single-instance name; a replayed
// older package offered as newer is refused; what's new after an update; and
// the storage self-test refusing to run beside the running program.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { chmodSync, existsSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { binary, createWorkspaceFromSetup, freshHome, launch, programPid, repo, runBinary, waitFor } from "../lib/harness.mjs";
import { noticeButton } from "../lib/ui.mjs";
import { createUpdateFeed } from "../../testing/update-feed/server.mjs";

const cleanups = [];
after(async () => {
  for (const fn of cleanups.reverse()) await fn();
});

const byText = (d, text) => d.findElements(By.xpath(`//*[normalize-space(text())=${JSON.stringify(text)}]`));
const textShown = (d, text) => d.executeScript(`return document.body.innerText.includes(${JSON.stringify(text)})`);

async function openAbout(d) {
  const base = (await createWorkspaceFromSetup(d)).replace(/\/p\/[^/]+$/, "");
  await d.get(`${base}/settings/about`);
  try {
    await waitFor(async () => (await byText(d, "Check for updates")).length > 0, { what: "the update row", timeout: 30000 });
  } catch (e) {
    // Say what was on screen instead, so a failure on another machine can be read from its log.
    const shown = await d.executeScript("return location.href + ' | ' + document.body.innerText.slice(0, 600)").catch(() => "");
    throw new Error(`${e.message}; on screen: ${shown}`);
  }
  return base;
}

const Database = createRequire(join(repo, "web", "package.json"))("better-sqlite3");

/**
 * The value the web view's local storage in `home` holds for `key` now. The
 * first start already wrote the newest entry's id, so a search for its bytes
 * could find that old copy while the latest write is still on its way.
 */
function storedLocally(home, key) {
  const dir = join(home.env.XDG_DATA_HOME, "app.norvane.desktop", "webview", "localstorage");
  if (!existsSync(dir)) return null;
  for (const f of readdirSync(dir).filter((n) => !/-(wal|shm|journal)$/.test(n))) {
    let db;
    try {
      db = new Database(join(dir, f), { readonly: true, fileMustExist: true });
      const row = db.prepare("SELECT value FROM ItemTable WHERE key = ?").get(key);
      if (row) return Buffer.from(row.value).toString("utf16le");
    } catch {
      // Not a storage file, or busy: read again on the next poll.
    } finally {
      db?.close();
    }
  }
  return null;
}

function gdbus(env, ...args) {
  return spawnSync("gdbus", ["call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", ...args], {
    env,
    encoding: "utf8",
  }).stdout;
}

async function start(feedOptions, { appimage = true } = {}) {
  const home = freshHome();
  const feed = await createUpdateFeed(feedOptions);
  cleanups.push(() => home.cleanup(), () => feed.close());
  home.env.NORVANE_TEST_UPDATE_FEED = feed.feed;
  home.env.NORVANE_TEST_UPDATE_PUBKEY = feed.pubkey;
  if (appimage) {
    home.env.APPIMAGE = join(home.root, "Norvane.AppImage");
    writeFileSync(home.env.APPIMAGE, "#!/bin/sh\nexit 0\n");
    chmodSync(home.env.APPIMAGE, 0o755);
  }
  const app = await launch(home);
  cleanups.push(() => app.quit());
  return { home, feed, app };
}

test("update from About: offer, progress, the AppImage replaced and the new program up with the bus name", async () => {
  // The new version starts the real program again, in the same process.
  const { home, feed, app } = await start({ version: "0.14.0", slow: 150 });
  const marker = join(home.root, "started-after-update");
  const newVersion = `#!/bin/sh\necho started > '${marker}'\nexec '${binary}' "$@"\n`;
  feed.set({ packageBytes: Buffer.from(newVersion.padEnd(200_000, "\n")) });
  const d = app.driver;
  await openAbout(d);
  const before = programPid(home);

  await (await byText(d, "Check for updates"))[0].click();
  await waitFor(async () => (await byText(d, "Norvane 0.14.0 is available")).length >= 2, { what: "the offer in the row and the notice", timeout: 30000 });
  assert.ok(await textShown(d, "See what's new after the update"));
  await (await noticeButton(d, "Norvane 0.14.0 is available", "Update")).click();
  await waitFor(async () => /Downloading Norvane 0\.14\.0\.\.\. \d+%/.test(await d.executeScript("return document.body.innerText")), {
    what: "the download's progress",
  });

  await waitFor(() => existsSync(marker), { what: "the updated program to start", timeout: 20000 });
  assert.equal(readFileSync(home.env.APPIMAGE, "utf8"), newVersion.padEnd(200_000, "\n"));
  // The same process runs the new program, and it owns the single-instance name.
  const name = "app.norvane.desktop.SingleInstance";
  const owner = await waitFor(
    () => {
      const out = gdbus(app.env, "--method", "org.freedesktop.DBus.GetNameOwner", name);
      return /'(:[\d.]+)'/.exec(out)?.[1] ?? null;
    },
    { what: "an owner of the name", timeout: 20000 },
  );
  const pid = Number(/uint32 (\d+)/.exec(gdbus(app.env, "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID", owner))?.[1]);
  assert.equal(pid, before, "the restarted program owns the name");
  assert.equal(programPid(home), before);
});

test("a replayed older package offered as newer is refused", async () => {
  const { app } = await start({ version: "0.15.0", replay: "0.14.0" });
  const d = app.driver;
  await openAbout(d);
  await (await byText(d, "Check for updates"))[0].click();
  await waitFor(() => textShown(d, "Couldn't check for updates: "), { what: "the check's error", timeout: 30000 });
  assert.ok(await textShown(d, "signature is for version 0.14.0, not 0.15.0"));
  assert.equal(await textShown(d, "Norvane 0.15.0 is available"), false);
});

test("what's new after an update, once; the self-test refuses to run beside the program", async () => {
  const { home, app } = await start({ version: "0.13.0" }, { appimage: false });
  const d = app.driver;
  await createWorkspaceFromSetup(d);
  await d.executeScript(`localStorage.setItem("norvane:changelog-seen", "2026-12-12-canvas-video-audio")`);
  await d.navigate().refresh();
  await waitFor(async () => (await d.findElements(By.css('[data-testid="whats-new"]')))[0], { what: "what's new", timeout: 30000 });
  const entries = await d.executeScript(`return [...document.querySelectorAll("[data-entry]")].map((e) => e.dataset.entry)`);
  assert.deepEqual(entries, ["2026-12-16-columns", "2026-12-14-folders"]);
  assert.ok(await d.executeScript(`return document.querySelector('[data-testid="whats-new"]').textContent.includes("· Norvane 0.13.0")`));
  await (await byText(d, "Got it"))[0].click();
  await waitFor(async () => (await d.findElements(By.css('[data-testid="whats-new"]'))).length === 0, { what: "the dialog to close" });

  // Beside the running program the self-test does not run.
  const report = join(home.root, "smoke.json");
  const run = runBinary(app.env, ["--smoke", report], 30_000);
  assert.equal(run.status, 1, `status ${run.status}; ${run.stderr}`);
  const r = JSON.parse(readFileSync(report, "utf8"));
  assert.equal(r.ok, false);
  assert.match(r.error, /app\.norvane\.desktop\.SingleInstance/);
  assert.ok(await d.executeScript("return !!document.body"), "the running program goes on");

  // The engine stores local settings a moment after they are set; a program
  // ended before that would show what's new again.
  await waitFor(() => storedLocally(home, "norvane:changelog-seen") === "2026-12-16-columns", { what: "the seen mark on disk", timeout: 30000 });
  await app.quit();
  const again = await launch(home);
  cleanups.push(() => again.quit());
  await waitFor(async () => (await again.driver.findElements(By.css('[data-testid="page-screen"]'))).length > 0, { what: "the page after a restart" });
  await new Promise((r) => setTimeout(r, 1200));
  assert.equal((await again.driver.findElements(By.css('[data-testid="whats-new"]'))).length, 0);
});
