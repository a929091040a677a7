// Files dragged from another program onto the window reach the page by id;
// drags inside the page stay the web engine's.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { freshHome, launch, waitFor, visibleWindows, repo } from "../lib/harness.mjs";

let home;
let app;
let source;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

before(async () => {
  home = freshHome();
  app = await launch(home);
  await waitFor(() => app.driver.executeScript("return !!window.__NORVANE_PLATFORM__"), { what: "the platform" });
  await waitFor(() => visibleWindows(app.env, "Norvane").length === 1, { what: "a visible window" });
});

after(async () => {
  source?.kill();
  await app?.quit();
  home?.cleanup();
});

const xdotool = (...args) => spawnSync("xdotool", args, { env: app.env, encoding: "utf8" });

/** Where the main window's content starts on the screen (the largest window of that title). */
function mainWindowOrigin() {
  const boxes = visibleWindows(app.env, "Norvane").map((id) => {
    const info = spawnSync("xwininfo", ["-id", id], { env: app.env, encoding: "utf8" }).stdout;
    const num = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))?.[1] ?? 0);
    return { x: num("Absolute upper-left X"), y: num("Absolute upper-left Y"), area: num("Width") * num("Height") };
  });
  return boxes.sort((a, b) => b.area - a.area)[0];
}

/** Presses at `from`, moves in small steps to `to`, releases: a drag as a hand does it. */
async function drag(from, to) {
  xdotool("mousemove", String(from.x), String(from.y));
  await sleep(150);
  xdotool("mousedown", "1");
  await sleep(100);
  for (let i = 1; i <= 20; i++) {
    const x = Math.round(from.x + ((to.x - from.x) * i) / 20);
    const y = Math.round(from.y + ((to.y - from.y) * i) / 20);
    xdotool("mousemove", String(x), String(y));
    await sleep(50);
  }
  await sleep(300);
  xdotool("mouseup", "1");
}

test("a drag that starts inside the page is the page's own", async () => {
  await app.driver.executeScript(`document.body.insertAdjacentHTML("afterbegin",
      '<div id="from" draggable="true" style="position:fixed;z-index:2147483647;left:20px;top:20px;width:80px;height:80px;background:#39f">drag</div>' +
      '<div id="to" style="position:fixed;z-index:2147483647;left:300px;top:300px;width:200px;height:200px;background:#eee">here</div>');
    window.__internal = [];
    const to = document.getElementById("to");
    document.getElementById("from").addEventListener("dragstart", (e) => e.dataTransfer.setData("text/plain", "inside"));
    to.addEventListener("dragover", (e) => e.preventDefault());
    to.addEventListener("drop", (e) => { e.preventDefault(); window.__internal.push(e.dataTransfer.getData("text/plain")); });`);
  const before = await app.driver.executeScript("return window.__drops?.length ?? 0");
  // Both boxes must be what the pointer meets, not a screen still settling above them.
  await waitFor(
    () => app.driver.executeScript(`return document.elementFromPoint(60, 60)?.id === "from" && document.elementFromPoint(400, 400)?.id === "to"`),
    { what: "the boxes on top", timeout: 30000 },
  );
  const origin = mainWindowOrigin();
  // Real pointer input on a loaded machine can miss the drag threshold once; a second hand drag is the same flow.
  for (let attempt = 0; attempt < 2; attempt++) {
    await drag({ x: origin.x + 60, y: origin.y + 60 }, { x: origin.x + 400, y: origin.y + 400 });
    const landed = await waitFor(() => app.driver.executeScript("return window.__internal.length > 0"), {
      what: "the page's drop",
      timeout: 10000,
    }).catch(() => false);
    if (landed) break;
  }
  await waitFor(() => app.driver.executeScript("return window.__internal.length === 1"), { what: "the page's drop" });
  assert.deepEqual(await app.driver.executeScript("return window.__internal"), ["inside"]);
  assert.equal(await app.driver.executeScript("return window.__drops?.length ?? 0"), before);
});

/** Resolves once the drag source prints "ready"; fails if it dies first or takes over 15 s. */
function helperReady(child, timeoutMs = 15000) {
  return new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => done(new Error(`the drag source printed no "ready" in ${timeoutMs} ms`)), timeoutMs);
    const done = (error) => {
      clearTimeout(timer);
      child.stdout.off("data", onData);
      child.off("exit", onExit);
      error ? reject(error) : resolve();
    };
    const onData = (d) => {
      out += d;
      if (out.includes("ready\n")) done();
    };
    const onExit = (code, signal) => done(new Error(`the drag source ended (${signal ?? code}) before "ready"`));
    child.stdout.on("data", onData);
    child.once("exit", onExit);
  });
}

test("files dropped from another program arrive with their names, types and bytes", async () => {
  const files = join(home.root, "files");
  mkdirSync(join(files, "folder"), { recursive: true });
  writeFileSync(join(files, "Shot.PNG"), "png-bytes");
  writeFileSync(join(files, "notes.txt"), "hello");
  const helper = join(home.root, "drag-source");
  const cc = spawnSync("sh", ["-c", `cc -o '${helper}' '${join(repo, "e2e/lib/drag-source.c")}' $(pkg-config --cflags --libs gtk+-3.0)`], { encoding: "utf8" });
  assert.equal(cc.status, 0, cc.stderr);

  await app.driver.executeScript(`window.__drops = [];
    window.__NORVANE_PLATFORM__.onFileDrop(async (d) => {
      const files = await Promise.all((await d.read()).map(async (f) => [f.name, f.type, await f.text()]));
      window.__drops.push({ x: d.x, y: d.y, files });
    });`);
  await sleep(300);

  const uris = ["Shot.PNG", "folder", "gone.txt", "notes.txt"].map((n) => pathToFileURL(join(files, n)).href);
  source = spawn(helper, ["1380", "60", ...uris], { env: app.env, stdio: ["ignore", "pipe", "ignore"] });
  await helperReady(source);
  await sleep(500);

  const origin = mainWindowOrigin();
  const target = { x: origin.x + 400, y: origin.y + 300 };
  await drag({ x: 1480, y: 160 }, target);

  const drops = await waitFor(() => app.driver.executeScript("return window.__drops.length && window.__drops"), {
    what: "the drop in the page",
  });
  assert.equal(drops.length, 1);
  assert.deepEqual(drops[0].files, [
    ["Shot.PNG", "image/png", "png-bytes"],
    ["notes.txt", "application/octet-stream", "hello"],
  ]);
  assert.ok(Math.abs(drops[0].x - 400) <= 2 && Math.abs(drops[0].y - 300) <= 2, JSON.stringify(drops[0]));
});
