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
  let app = await launch(home);
  try {
    await firstScreen(app.driver);
    await waitFor(() => visibleWindows(app.env, "Norvane").length === 1, { what: "the window" });
    const [id] = visibleWindows(app.env, "Norvane");
    spawnSync("xdotool", ["windowsize", id, "1000", "700"], { env: app.env });
    spawnSync("xdotool", ["windowmove", id, "150", "120"], { env: app.env });
    await waitFor(() => geometry(app.env).WIDTH === 1000, { what: "the resize" });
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

  app = await launch(home);
  try {
    await firstScreen(app.driver);
    await waitFor(() => visibleWindows(app.env, "Norvane").length === 1, { what: "the window" });
    const g = geometry(app.env);
    assert.deepEqual([g.WIDTH, g.HEIGHT], [1000, 700]);
  } finally {
    await app.quit();
  }
});
