// Closing the program: the window manager's close, and being told to end,
// let the page save first and end the process with status 0.
import { test, afterEach } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { freshHome, launch, waitFor, visibleWindows, programPid, isRunning, closeWindows } from "../lib/harness.mjs";

let home;
let app;

afterEach(async () => {
  await app?.quit();
  home?.cleanup();
  app = home = null;
});

async function start() {
  home = freshHome();
  home.env.NORVANE_TEST_EXIT_FILE = join(home.root, "exit-status");
  app = await launch(home);
  await waitFor(() => app.driver.executeScript("return !!window.__NORVANE_PLATFORM__"), { what: "the platform" });
  await waitFor(() => visibleWindows(app.env, "Norvane").length === 1, { what: "a visible window" });
  // Let the platform's close-request listening settle in.
  await new Promise((r) => setTimeout(r, 300));
  const pid = programPid(home);
  assert.ok(pid, "the program's process");
  return pid;
}

/** Waits for the process to end; returns how long it took and its status. */
async function ended(pid, since, timeout = 9000) {
  await waitFor(() => !isRunning(pid), { timeout, interval: 50, what: "the program to exit" });
  const elapsed = Date.now() - since;
  const file = home.env.NORVANE_TEST_EXIT_FILE;
  return { elapsed, status: existsSync(file) ? readFileSync(file, "utf8").trim() : "none" };
}

const lookupToken = () =>
  spawnSync("secret-tool", ["lookup", "service", "app.norvane.desktop", "account", "session-token"], {
    env: app.env,
    encoding: "utf8",
  }).stdout;

test("closing the window lets the page save, then exits 0", async () => {
  const pid = await start();
  await app.driver.executeScript(`const p = window.__NORVANE_PLATFORM__;
    p.onCloseRequested(async () => {
      await new Promise((r) => setTimeout(r, 400));
      await p.tokenStore.set("saved-before-exit");
    });`);
  const t0 = Date.now();
  closeWindows(app.env);
  const { elapsed, status } = await ended(pid, t0);
  assert.equal(status, "0");
  assert.ok(elapsed >= 400 && elapsed < 4000, `exited after ${elapsed} ms`);
  assert.equal(lookupToken(), "saved-before-exit");
});

test("a close handler that never finishes still exits 0 about 5 seconds later", async () => {
  const pid = await start();
  await app.driver.executeScript(`window.__NORVANE_PLATFORM__.onCloseRequested(() => new Promise(() => {}));`);
  const t0 = Date.now();
  closeWindows(app.env);
  await new Promise((r) => setTimeout(r, 1500));
  assert.ok(isRunning(pid), "still waiting for the page");
  closeWindows(app.env); // a second close changes nothing
  const { elapsed, status } = await ended(pid, t0);
  assert.equal(status, "0");
  assert.ok(elapsed >= 4800 && elapsed < 7000, `exited after ${elapsed} ms`);
});

test("being told to terminate goes through the same handshake", async () => {
  const pid = await start();
  await app.driver.executeScript(`const p = window.__NORVANE_PLATFORM__;
    p.onPause(() => p.tokenStore.set("paused-on-terminate"));`);
  const t0 = Date.now();
  process.kill(pid, "SIGTERM");
  const { elapsed, status } = await ended(pid, t0);
  assert.equal(status, "0");
  assert.ok(elapsed < 4000, `exited after ${elapsed} ms`);
  assert.equal(lookupToken(), "paused-on-terminate");
});
