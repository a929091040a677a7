// What the start-up benchmarks share: the environment a launch runs in (its
// own XDG folders under `root`, the harness's display, no session bus), the
// check that a window is visible, and the set-up run that leaves an existing
// workspace behind for the timed launches.
import { spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { createRequire } from "node:module";

/** The environment of a timed launch, with its folders under `root`. */
export function launchEnv(root, display, extra = {}) {
  const env = {
    ...process.env,
    DISPLAY: display,
    GDK_BACKEND: "x11",
    NO_AT_BRIDGE: "1",
    XDG_DATA_HOME: join(root, "data"),
    XDG_CONFIG_HOME: join(root, "config"),
    XDG_CACHE_HOME: join(root, "cache"),
    ...extra,
  };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  return env;
}

/** Whether a window titled exactly `title` is visible on `env`'s display. */
export function windowVisible(env, title) {
  return spawnSync("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`], { env, encoding: "utf8" }).stdout.trim() !== "";
}

/** One run through the setup screen, leaving a workspace in the store under `root` (checked). */
export async function prepareWorkspace(harness, repo, root, env) {
  const home = {
    root,
    env: { HOME: root, XDG_DATA_HOME: env.XDG_DATA_HOME, XDG_CONFIG_HOME: env.XDG_CONFIG_HOME, XDG_CACHE_HOME: env.XDG_CACHE_HOME, XDG_RUNTIME_DIR: root },
    cleanup() {},
  };
  const session = await harness.launch(home);
  await harness.createWorkspaceFromSetup(session.driver);
  await new Promise((r) => setTimeout(r, 1000));
  await session.quit();
  // The timed runs must open that workspace, not the setup screen.
  const file = join(env.XDG_DATA_HOME, "app.norvane.desktop", "norvane.sqlite3");
  if (!existsSync(file)) throw new Error(`no store at ${file} after the setup run`);
  const Database = createRequire(join(repo, "web", "package.json"))("better-sqlite3");
  const db = new Database(file, { readonly: true, fileMustExist: true });
  try {
    const index = db
      .prepare("SELECT name FROM doc_snapshot WHERE name GLOB 'ws:*:index' UNION SELECT name FROM doc_update WHERE name GLOB 'ws:*:index' LIMIT 1")
      .get();
    if (!index) throw new Error("the setup run left no workspace in the store");
  } finally {
    db.close();
  }
}

export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
