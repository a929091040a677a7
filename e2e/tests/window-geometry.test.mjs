// The window keeps its size and position between runs, and still starts
// hidden until the page shows it.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { freshHome, launch, waitFor, firstScreen, closeWindows, programPid, isRunning, visibleWindows } from "../lib/harness.mjs";

const home = freshHome();
after(() => home.cleanup());

function geometry(env) {
  const [id] = visibleWindows(env, "Norvane");
  const out = spawnSync("xdotool", ["getwindowgeometry", "--shell", id], { env, encoding: "utf8" }).stdout;
  return Object.fromEntries(out.trim().split("\n").map((l) => l.split("=")).map(([k, v]) => [k, Number(v)]));
}

test("size and position come back after a restart", async () => {
  let moved;
  let app = await launch(home);
  try {
    await firstScreen(app.driver);
    await waitFor(() => visibleWindows(app.env, "Norvane").length === 1, { what: "the window" });
    const [id] = visibleWindows(app.env, "Norvane");
    spawnSync("xdotool", ["windowsize", id, "1000", "700"], { env: app.env });
    spawnSync("xdotool", ["windowmove", id, "150", "120"], { env: app.env });
    await waitFor(() => geometry(app.env).WIDTH === 1000, { what: "the resize" });
    // Where the window manager put it (its frame offsets the client window).
    await waitFor(() => geometry(app.env).X !== 0 || geometry(app.env).Y !== 0, { what: "the move" });
    await new Promise((r) => setTimeout(r, 300));
    moved = geometry(app.env);
    const pid = programPid(home);
    closeWindows(app.env);
    await waitFor(() => !isRunning(pid), { what: "the program to exit", timeout: 10000 });
  } finally {
    await app.quit();
  }
  const saved = JSON.parse(readFileSync(join(home.env.XDG_CONFIG_HOME, "app.norvane.desktop", ".window-state.json"), "utf8"));
  assert.equal(saved.main.width, 1000);
  assert.equal(saved.main.height, 700);
  assert.equal("visible" in saved.main, false);
  assert.deepEqual([saved.main.x, saved.main.y], [150, 120]);

  app = await launch(home);
  try {
    await firstScreen(app.driver);
    await waitFor(() => visibleWindows(app.env, "Norvane").length === 1, { what: "the window" });
    const g = geometry(app.env);
    assert.deepEqual([g.WIDTH, g.HEIGHT], [1000, 700]);
    assert.deepEqual([g.X, g.Y], [moved.X, moved.Y], `moved to ${JSON.stringify(moved)}, came back at ${JSON.stringify(g)}`);
  } finally {
    await app.quit();
  }
});
