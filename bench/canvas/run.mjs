// Canvas benchmark in the real program (WebKitGTK under Xvfb, driven by
// WebKitWebDriver and real X input): a board of 5,000 generated elements
// (notes, shapes, a quarter connectors, one note joined by 100 connectors)
// written into the closed program's database, beside an empty canvas page in the same run.
// Prints
// - the first draw when the board is opened (to the first elements drawn), with the longest frame while it mounts;
// - frame times p50 / p95 while panning and zooming with real wheel input, board against empty canvas;
// - frame times p50 / p95 while dragging the note with 100 connectors, beside an unconnected note's drag.
// Goals: pan and zoom p95 within 2x of the empty canvas; the connected drag's p95 within 2x of the
// unconnected one and at most 33 ms; no frame over 50 ms while the board mounts.
//   node bench/canvas/run.mjs [elements, default 5000]   (after `make build`)
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, "../..");
const { freshHome, launch, waitFor } = await import(join(repo, "e2e/lib/harness.mjs"));
const { dockSidebar } = await import(join(repo, "e2e/lib/pages.mjs"));
const { openCanvasFromTree, pointerClick, screenOfElement, windowOrigin, xdotool } = await import(join(repo, "e2e/lib/canvas.mjs"));
const { By } = await import(join(repo, "e2e/node_modules/selenium-webdriver/index.js"));
const { createClosedWorkspace, seedClosedWorkspace } = await import(join(repo, "bench/store/closed-workspace.mjs"));

const total = Number(process.argv[2] ?? 5000);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const pct = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length === 0 ? NaN : s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)];
};
const ms = (x) => (x === null || x === undefined || Number.isNaN(x) ? "-" : `${x.toFixed(1)} ms`);
const ratio = (a, b) => (Number.isFinite(a) && Number.isFinite(b) && b > 0 ? `${(a / b).toFixed(2)}x` : "-");
const started = Date.now();
const step = (what) => process.stderr.write(`[${((Date.now() - started) / 1000).toFixed(1)} s] ${what}\n`);
const verdict = (ok) => (ok ? "met" : "MISSED");

/** Starts recording frame intervals in the page. */
const startFrames = (d) =>
  d.executeScript(`
    const rec = (window.__nvFrames = { frames: [], last: performance.now(), on: true });
    const step = () => {
      if (!rec.on) return;
      const now = performance.now();
      rec.frames.push(now - rec.last);
      rec.last = now;
      requestAnimationFrame(step);
    };
    requestAnimationFrame(step);`);
const stopFrames = async (d) => (await d.executeScript(`window.__nvFrames.on = false; return window.__nvFrames.frames.slice(1);`)) ?? [];

const treeRow = (title) => By.xpath(`//nav[@aria-label='Sidebar']//section[@aria-label='Folders']//*[normalize-space()=${JSON.stringify(title)}]`);
const openCanvas = (d, title) => openCanvasFromTree(d, title);
// The board's grid pitch and the hub's connectors, as payload.ts lays them out.
const PITCH = 320;
const HUB_LINKS = 100;

async function hostCentre(app) {
  const r = await app.driver.executeScript(`const r = document.querySelector("[data-canvas-host]").getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`);
  const o = windowOrigin(app.env);
  return { x: Math.round(o.x + r.x), y: Math.round(o.y + r.y) };
}

/** Frame times during real wheel input: panning, then zooming with Control held. */
async function wheelFrames(app) {
  const d = app.driver;
  const at = await hostCentre(app);
  xdotool(app.env, "mousemove", String(at.x), String(at.y));
  await sleep(300);
  await startFrames(d);
  for (const button of ["5", "7", "4", "6"]) xdotool(app.env, "click", "--repeat", "15", "--delay", "25", button);
  const pan = await stopFrames(d);
  await sleep(300);
  await startFrames(d);
  xdotool(app.env, "keydown", "ctrl");
  xdotool(app.env, "click", "--repeat", "20", "--delay", "25", "5");
  xdotool(app.env, "click", "--repeat", "20", "--delay", "25", "4");
  xdotool(app.env, "keyup", "ctrl");
  const zoom = await stopFrames(d);
  return { pan, zoom };
}

/** Frame times while a note is dragged with real pointer input. */
async function dragFrames(app, id) {
  const d = app.driver;
  const from = await screenOfElement(app, id, 0.5, 0.8);
  xdotool(app.env, "mousemove", String(from.x), String(from.y));
  await sleep(150);
  xdotool(app.env, "mousedown", "1");
  await sleep(100);
  await startFrames(d);
  for (let i = 1; i <= 60; i++) {
    xdotool(app.env, "mousemove", String(from.x + Math.round(Math.sin(i / 6) * 120)), String(from.y + i * 2));
    await sleep(16);
  }
  const frames = await stopFrames(d);
  xdotool(app.env, "mouseup", "1");
  await sleep(300);
  return frames;
}

const home = freshHome();
const workspaceId = await createClosedWorkspace(home);
seedClosedWorkspace(home, workspaceId, "canvas", "seed-canvas", { NV_BENCH_ELEMENTS: String(total) });
step("seeded");
const app = await launch(home);
try {
  const d = app.driver;
  await d.manage().setTimeouts({ script: 600000 });
  await dockSidebar(d);
  await openCanvas(d, "Big board");
  await waitFor(async () => (await d.findElements(By.css("[data-canvas-layer=world] > [data-element-id]"))).length > 20, { what: "the board", timeout: 120000 });
  // At 100% around the board's corner, then remembered for the next open.
  await (await d.findElement(By.css("[data-zoom-level]"))).click();
  await (await d.findElement(By.xpath("//div[@role='menu'][@aria-label='Zoom level']//button[normalize-space()='100%']"))).click();
  await sleep(1500);
  step("board open");

  // First draw: from the click that opens the board to its first drawn elements, and the longest frame while it mounts.
  await openCanvas(d, "Empty board");
  await sleep(1000);
  const row = await waitFor(async () => (await d.findElements(treeRow("Big board")))[0], { what: "the board in the tree" });
  await d.executeScript(`
    const rec = (window.__nvMount = { t0: performance.now(), first: null, frames: [], last: performance.now(), on: true });
    const step = () => {
      if (!rec.on) return;
      const now = performance.now();
      rec.frames.push(now - rec.last);
      rec.last = now;
      if (rec.first === null && document.querySelectorAll("[data-canvas-layer=world] > [data-element-type=shape]").length > 0) rec.first = now - rec.t0;
      requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
    arguments[0].click();`, row);
  await waitFor(() => d.executeScript("return window.__nvMount.first !== null"), { what: "the board's first draw", timeout: 120000 });
  await sleep(2000);
  const mount = await d.executeScript("window.__nvMount.on = false; return window.__nvMount");
  await sleep(1000);

  // The drags first. The whole board is fitted, the hub found once the middle of the board is mounted (it mounts
  // nearest the centre first, and the hub sits in the middle), panned to the middle of the view, and the view set
  // to 100% around it.
  await d.executeScript('document.querySelector("[data-canvas-host]").focus()');
  xdotool(app.env, "key", "shift+1");
  await sleep(1500);
  // The board's only run of three notes in one row is the hub, the unconnected note and one more (the other
  // boxes alternate notes and shapes), so the hub is its first note and the unconnected note its second. The run
  // counts only once the box three cells after its start is mounted too, so that a run still mounting is not
  // taken for another.
  const picked = await waitFor(
    () =>
      d.executeScript(`
    const host = document.querySelector("[data-canvas-host]").getBoundingClientRect();
    const key = (el, dx) => Math.round(parseFloat(el.style.left) + dx) + "," + Math.round(parseFloat(el.style.top));
    const boxes = new Map([...document.querySelectorAll("[data-canvas-layer=world] > [data-element-type=note], [data-canvas-layer=world] > [data-element-type=shape]")].map((el) => [key(el, 0), el]));
    const note = (el, dx) => { const b = boxes.get(key(el, dx)); return b && b.dataset.elementType === "note" ? b : undefined; };
    const notes = [...boxes.values()].filter((el) => el.dataset.elementType === "note");
    // The note before the hub (the board's last box) is a note too when the board has an odd count of boxes.
    const start = notes.find((el) => note(el, ${PITCH}) && note(el, ${2 * PITCH}) && !note(el, -${PITCH}) && boxes.has(key(el, ${3 * PITCH})));
    const hub = start && (note(start, ${3 * PITCH}) ? note(start, ${PITCH}) : start);
    const lone = hub && note(hub, ${PITCH});
    if (!hub || !lone) return null;
    // How far the hub's centre is from the host's: the camera pans by that first.
    const r = hub.getBoundingClientRect();
    return { hub: hub.dataset.elementId, hubEnds: ${HUB_LINKS}, lone: lone.dataset.elementId, dx: Math.round(host.left + host.width / 2 - r.left - r.width / 2), dy: Math.round(host.top + host.height / 2 - r.top - r.height / 2) };`),
    { what: "the hub and its unconnected neighbour mounted", timeout: 300000, interval: 1000 },
  ).catch(() => null);
  if (picked) {
    // Where the hub is now that the fit has settled.
    await sleep(1000);
    Object.assign(picked, await d.executeScript(`
      const host = document.querySelector("[data-canvas-host]").getBoundingClientRect();
      const r = document.querySelector('[data-element-id="' + arguments[0] + '"]').getBoundingClientRect();
      return { dx: Math.round(host.left + host.width / 2 - r.left - r.width / 2), dy: Math.round(host.top + host.height / 2 - r.top - r.height / 2) };`, picked.hub));
  }
  if (picked && Math.hypot(picked.dx, picked.dy) > 8) {
    // A middle-button drag pans the camera one to one.
    const from = await screenOfElement(app, picked.hub, 0.5, 0.5);
    xdotool(app.env, "mousemove", String(from.x), String(from.y));
    await sleep(150);
    xdotool(app.env, "mousedown", "2");
    for (let i = 1; i <= 10; i++) {
      xdotool(app.env, "mousemove", String(from.x + Math.round((picked.dx * i) / 10)), String(from.y + Math.round((picked.dy * i) / 10)));
      await sleep(30);
    }
    xdotool(app.env, "mouseup", "2");
    await sleep(1500);
  }
  if (picked) {
    await (await d.findElement(By.css("[data-zoom-level]"))).click();
    await (await d.findElement(By.xpath("//div[@role='menu'][@aria-label='Zoom level']//button[normalize-space()='100%']"))).click();
    await sleep(3000);
  }
  step('picked');
  // Without both notes on screen the drags are reported as not measured.
  let loneDrag = null;
  let hubDrag = null;
  if (picked) {
    await pointerClick(app.env, await screenOfElement(app, picked.lone, 0.5, 0.8));
    loneDrag = await dragFrames(app, picked.lone);
    await pointerClick(app.env, await screenOfElement(app, picked.hub, 0.5, 0.8));
    hubDrag = await dragFrames(app, picked.hub);
  }

  const board = await wheelFrames(app);
  step('wheel on the board');

  await openCanvas(d, "Empty board");
  await sleep(1000);
  const empty = await wheelFrames(app);
  step('empty');

  console.log(`board of ${total} elements (${Math.floor(total / 4)} connectors), empty canvas beside it`);
  console.log(`first draw: ${ms(mount.first)} to the first elements; longest frame while mounting ${ms(Math.max(...mount.frames))} (${verdict(Math.max(...mount.frames) <= 50)}: none over 50 ms)`);
  for (const kind of ["pan", "zoom"]) {
    const a = pct(board[kind], 95);
    const b = pct(empty[kind], 95);
    console.log(`${kind}: board p50 ${ms(pct(board[kind], 50))}, p95 ${ms(a)}; empty p50 ${ms(pct(empty[kind], 50))}, p95 ${ms(b)}; p95 ratio ${ratio(a, b)} (${verdict(a <= 2 * b)}: within 2x)`);
  }
  if (!picked) console.log("drags: not measured (the hub and its unconnected neighbour were not found)");
  else {
    const hp = pct(hubDrag, 95);
    const lp = pct(loneDrag, 95);
    console.log(`drag, note with ${picked.hubEnds} connector ends drawn on it: p50 ${ms(pct(hubDrag, 50))}, p95 ${ms(hp)}; unconnected note: p50 ${ms(pct(loneDrag, 50))}, p95 ${ms(lp)}; p95 ratio ${ratio(hp, lp)} (${verdict(hp <= 2 * lp && hp <= 33)}: within 2x and at most 33 ms)`);
  }
} finally {
  await app.quit();
  home.cleanup();
}
