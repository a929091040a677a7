// End-to-end harness: the real program under Xvfb with a small window
// manager, a fresh D-Bus session and fresh XDG folders per test, driven by
// WebKitWebDriver through selenium-webdriver (which downloads nothing here:
// it only talks to the server we start).
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, existsSync, rmSync, mkdirSync, readdirSync, realpathSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve, dirname } from "node:path";
import { createServer } from "node:net";
import { fileURLToPath } from "node:url";
import { WebDriver, Capabilities } from "selenium-webdriver";
import { Executor, HttpClient } from "selenium-webdriver/http/index.js";

const here = dirname(fileURLToPath(import.meta.url));
export const repo = resolve(here, "../..");
export const binary = process.env.NORVANE_BIN ?? join(repo, "build/test/norvane");

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function freePort() {
  return new Promise((res, rej) => {
    const s = createServer();
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => res(port));
    });
    s.on("error", rej);
  });
}

// Everything the harness starts, by PID, so that exactly those end: at each
// program's quit, and for whatever is left in endAll(), which runs when the
// process exits or is told to stop, and which a Vitest file (whose worker
// thread never sees "exit") calls from its teardown.
const started = new Map(); // pid -> whether it leads a process group of its own

/** Spawns a process that endAll() will end; `group` gives it its own process group. */
function startTracked(command, args, options, group) {
  const child = spawn(command, args, { ...options, detached: group });
  if (child.pid !== undefined) {
    started.set(child.pid, group);
    child.once("exit", () => started.delete(child.pid));
  }
  return child;
}

function end(pid) {
  const group = started.get(pid);
  if (group === undefined) return;
  started.delete(pid);
  try {
    process.kill(group ? -pid : pid, "SIGKILL");
  } catch {}
}

/** The PIDs of what the harness started and has not ended. */
export function startedPids() {
  return [...started.keys()];
}

/** Ends every process the harness started and still runs (the display too). */
export function endAll() {
  for (const pid of [...started.keys()]) end(pid);
  display = null;
}

process.on("exit", endAll);
for (const signal of ["SIGINT", "SIGTERM"]) {
  process.once(signal, () => {
    endAll();
    process.exit(128 + (signal === "SIGINT" ? 2 : 15));
  });
}

let display = null;
/**
 * One Xvfb and window manager for the whole test file. The server picks a free
 * display itself and names it on a pipe (-displayfd): probing for a free
 * number here would race other test files starting at the same moment, and
 * two programs on one display close and steal focus from each other.
 */
export async function ensureDisplay() {
  if (process.env.NORVANE_E2E_DISPLAY) return process.env.NORVANE_E2E_DISPLAY;
  if (display) return display;
  const x = startTracked("Xvfb", ["-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  }, false);
  const number = await new Promise((resolve, reject) => {
    let text = "";
    const timer = setTimeout(() => reject(new Error("Xvfb named no display within 20 s")), 20000);
    x.stdio[3].on("data", (chunk) => {
      text += chunk;
      const m = /^(\d+)\n/.exec(text);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    x.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`Xvfb ended (${code}) before naming a display`));
    });
  }).catch((e) => {
    end(x.pid);
    throw e;
  });
  x.stdio[3].destroy();
  // The window manager may start helpers of its own: its group ends with it.
  const wm = startTracked("openbox", [], { stdio: "ignore", env: { ...process.env, DISPLAY: `:${number}` } }, true);
  x.unref();
  wm.unref();
  await sleep(300);
  display = `:${number}`;
  return display;
}

/** Fresh folders and environment for one run of the program. */
export function freshHome() {
  return homeAt(mkdtempSync(join(tmpdir(), "norvane-e2e-")));
}

/** The folders and environment of a home in `root` (made where missing). */
export function homeAt(root) {
  const env = {
    HOME: join(root, "home"),
    XDG_DATA_HOME: join(root, "data"),
    XDG_CONFIG_HOME: join(root, "config"),
    XDG_CACHE_HOME: join(root, "cache"),
    XDG_RUNTIME_DIR: join(root, "run"),
  };
  for (const d of Object.values(env)) mkdirSync(d, { recursive: true, mode: 0o700 });
  // The engine's helper processes outlive a killed program by a moment and may
  // still write their caches: retry while the folders keep changing.
  return { root, env, cleanup: () => rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 }) };
}

/**
 * Starts WebKitWebDriver in its own D-Bus session with `home`'s folders and
 * opens a session on the program (`program`, the test build unless given).
 * Returns { driver, bus, env, group, quit }.
 */
export async function launch(home, { args = [], program = binary, hints = false } = {}) {
  const disp = await ensureDisplay();
  const port = await freePort();
  const env = { ...process.env, ...home.env, DISPLAY: disp, GDK_BACKEND: "x11", NO_AT_BRIDGE: "1" };
  // First-use hints would cover header controls in every other flow.
  if (hints) delete env.NORVANE_TEST_HINTS_OFF;
  else env.NORVANE_TEST_HINTS_OFF = "1";
  delete env.DBUS_SESSION_BUS_ADDRESS;
  // Its group holds the bus, the keyring, WebDriver, the program and the
  // program's web processes (session.sh keeps the keyring in the group).
  const server = startTracked("dbus-run-session", ["--", join(here, "session.sh"), home.root, String(port)], {
    env,
    stdio: ["ignore", "ignore", "pipe"],
  }, true);
  let serverLog = "";
  // When each piece of the log came (wall clock, and where it starts in the log).
  const arrivals = [];
  server.stderr.on("data", (d) => {
    arrivals.push([Date.now(), serverLog.length]);
    serverLog += d;
  });
  for (let i = 0; i < 100 && !existsSync(join(home.root, "bus")); i++) await sleep(50);
  // Wait for the WebDriver port.
  for (let i = 0; i < 100; i++) {
    try {
      const r = await fetch(`http://127.0.0.1:${port}/status`);
      if (r.ok) break;
    } catch {}
    await sleep(100);
  }
  const caps = new Capabilities();
  caps.set("webkitgtk:browserOptions", { binary: program, args: ["--automation", ...args] });
  const driver = await WebDriver.createSession(new Executor(new HttpClient(`http://127.0.0.1:${port}`)), caps);
  const bus = readFileSync(join(home.root, "bus"), "utf8");
  const sessionEnv = { ...env, DBUS_SESSION_BUS_ADDRESS: bus };
  return {
    driver,
    bus,
    env: sessionEnv,
    /** The process group of the session (bus, keyring, WebDriver, the program). */
    group: server.pid,
    log: () => serverLog,
    /** The wall-clock time the log's text at `offset` came. */
    loggedAt: (offset) => {
      let at = NaN;
      for (const [t, start] of arrivals) {
        if (start > offset) break;
        at = t;
      }
      return at;
    },
    async quit() {
      // A program that serves no session leaves quit unanswered: wait 5 s at most.
      await Promise.race([driver.quit().catch(() => {}), sleep(5000)]);
      end(server.pid);
      server.stderr.destroy();
      await sleep(100);
    },
  };
}

/** Waits until `fn` returns a truthy value (polling), or throws. */
export async function waitFor(fn, { timeout = 15000, interval = 100, what = "condition" } = {}) {
  const end = Date.now() + timeout;
  let last;
  while (Date.now() < end) {
    try {
      last = await fn();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    await sleep(interval);
  }
  throw new Error(`timed out waiting for ${what}: ${last instanceof Error ? last.message : String(last)}`);
}

/**
 * Loads `url` in the program's view as a typed address would. The navigation
 * starts after the script returns (a script that navigates can lose its own
 * reply), and this waits for the new document to finish loading.
 */
export async function navigateTo(driver, url) {
  await driver.executeScript("const u = arguments[0]; window.__norvaneLeaving = true; setTimeout(() => location.assign(u), 0);", url);
  await waitFor(
    () => driver.executeScript("return !window.__norvaneLeaving && document.readyState === 'complete'"),
    { what: `the page ${url}`, timeout: 30000 },
  );
}

/** Waits until the application has rendered its first screen (after its store opened). */
export async function firstScreen(driver) {
  const { By } = await import("selenium-webdriver");
  return waitFor(
    async () => (await driver.findElements(By.css("[data-testid=setup-form], [data-testid=page-screen], #root [data-slot], #root h1"))).length > 0,
    { what: "the first screen" },
  );
}

/**
 * On the setup screen, creates the workspace and waits for its welcome page
 * to be drawn; returns that page's address. The address comes first, while
 * the router still settles on the page: an address loaded into the window in
 * that moment could be lost (seen under load: the window reloaded the welcome
 * page instead).
 */
export async function createWorkspaceFromSetup(driver, timeout = 30000) {
  const { By } = await import("selenium-webdriver");
  const button = await waitFor(async () => (await driver.findElements(By.css("[data-testid=setup-form] button[type=submit]")))[0], {
    what: "the setup screen",
    timeout,
  });
  await button.click();
  const url = await waitFor(async () => {
    const url = await driver.getCurrentUrl();
    return /\/w\/[^/]+\/p\/[^/]+$/.test(url) ? url : null;
  }, { what: "the welcome page", timeout });
  const pageId = url.slice(url.lastIndexOf("/") + 1);
  await waitFor(async () => (await driver.findElements(By.css(`[data-testid=page-screen][data-page-id="${pageId}"] .ProseMirror`))).length > 0, {
    what: "the welcome page drawn",
    timeout,
  });
  return url;
}

/** Closes the window through the window manager, as a user would, and waits for the program to end. */
export async function quitLikeAUser(app, timeout = 20000) {
  spawnSync("wmctrl", ["-c", "Norvane"], { env: app.env });
  await waitFor(async () => {
    try {
      await app.driver.getCurrentUrl();
      return false;
    } catch {
      return true;
    }
  }, { what: "the program to exit", timeout });
}

/**
 * Starts the program on `home`, hands its driver (and the launched program)
 * to `fn`, and always ends it afterwards. With `closeLikeAUser` the window is
 * closed through the window manager once `fn` succeeds, so what the program
 * saves on close is on disk for the next launch. Other options go to `launch`.
 */
export async function withProgram(home, options, fn) {
  if (typeof options === "function") [fn, options] = [options, {}];
  const { closeLikeAUser = false, ...launchOptions } = options;
  const app = await launch(home, launchOptions);
  try {
    const result = await fn(app.driver, app);
    if (closeLikeAUser) await quitLikeAUser(app);
    return result;
  } finally {
    await app.quit();
  }
}

/**
 * Runs the program's binary directly (not under WebDriver). At the time limit
 * the program and its engine's helper processes end together (coreutils'
 * timeout signals its own process group), and the result's `error.code` is
 * "ETIMEDOUT".
 */
export function runBinary(env, args = [], timeoutMs = 10000) {
  const r = spawnSync("timeout", ["--signal=KILL", `${timeoutMs / 1000}`, binary, ...args], {
    env,
    timeout: timeoutMs + 10000,
    encoding: "utf8",
  });
  // Killed with its group, timeout itself may end by the same signal.
  if (r.status === 124 || r.status === 137 || r.signal === "SIGKILL") r.error = Object.assign(new Error("the program ran past its time limit"), { code: "ETIMEDOUT" });
  return r;
}

/** Lists the X11 windows titled `title` (mapped ones only). */
export function visibleWindows(env, title) {
  const r = spawnSync("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`], { env, encoding: "utf8" });
  return r.stdout.split("\n").filter(Boolean);
}

/** Calls a native command from the page and returns {ok, value|error}. */
export async function invokeInPage(driver, command, args) {
  return driver.executeAsyncScript(
    `const [cmd, args, done] = arguments;
     const ipc = window.__NORVANE_IPC__;
     fetch(ipc.endpoint + encodeURIComponent(cmd), { method: "POST",
       headers: { "x-nv-key": ipc.key, "content-type": "application/json" }, body: JSON.stringify(args ?? {}) })
       .then(async (r) => done(r.status === 200 ? { ok: true, value: await r.json() } : { ok: false, status: r.status, error: await r.text() }))
       .catch((e) => done({ ok: false, error: String(e) }));`,
    command,
    args ?? {},
  );
}

/** The pid of the program (the test build unless `program` is given) running with `home`'s folders, or null. */
export function programPid(home, program = binary) {
  const marker = `XDG_DATA_HOME=${home.env.XDG_DATA_HOME}\0`;
  const exe = realpathSync(program);
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (realpathSync(`/proc/${entry}/exe`) !== exe) continue;
      if (readFileSync(`/proc/${entry}/environ`, "latin1").includes(marker)) return Number(entry);
    } catch {}
  }
  return null;
}

/** Whether `pid` is still running (a zombie has ended). */
export function isRunning(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2)[0] !== "Z";
  } catch {
    return false;
  }
}

/** Asks the window manager to close the windows titled `title`, as the close button does. */
export function closeWindows(env, title = "Norvane") {
  for (const id of visibleWindows(env, title)) spawnSync("wmctrl", ["-i", "-c", id], { env });
}
