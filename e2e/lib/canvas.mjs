// Canvas steps with real pointer input: screen points of world positions,
// drags, clicks and double clicks through the X server, and the stored board.
import { spawnSync } from "node:child_process";
import { By } from "selenium-webdriver";
import { programPid, visibleWindows, waitFor } from "./harness.mjs";
import { dockSidebar } from "./pages.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export const xdotool = (env, ...args) => spawnSync("xdotool", args, { env, encoding: "utf8" });

/**
 * Where the main window's content starts on the screen: the window `app.window`
 * names (see `raiseWindow`), else the largest one titled "Norvane".
 */
export function windowOrigin(env, ids = visibleWindows(env, "Norvane")) {
  const boxes = ids.map((id) => {
    const info = spawnSync("xwininfo", ["-id", id], { env, encoding: "utf8" }).stdout;
    const num = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))?.[1] ?? 0);
    return { x: num("Absolute upper-left X"), y: num("Absolute upper-left Y"), area: num("Width") * num("Height") };
  });
  return boxes.sort((a, b) => b.area - a.area)[0];
}

/**
 * Brings the main window of the program running with `home`'s folders to the
 * front, for a test that drives two programs on one display; the canvas
 * steps then place their points in that window.
 */
export async function raiseWindow(app, home) {
  const pid = programPid(home);
  const id = await waitFor(() => spawnSync("xdotool", ["search", "--onlyvisible", "--pid", String(pid), "--name", "^Norvane$"], { env: app.env, encoding: "utf8" }).stdout.split("\n").find(Boolean), {
    what: "the program's window",
  });
  xdotool(app.env, "windowactivate", "--sync", id);
  app.window = id;
  await sleep(300);
}

const originOf = (app) => windowOrigin(app.env, app.window ? [app.window] : undefined);

/** Waits for the canvas host to be placed. */
export async function canvasHost(driver) {
  return waitFor(async () => (await driver.findElements(By.css("[data-canvas-host][data-ready]")))[0], { what: "the canvas" });
}

/** Opens a canvas page by its title in the sidebar's tree and waits for its canvas. */
export async function openCanvasFromTree(driver, title) {
  await dockSidebar(driver);
  const before = await driver.executeScript(`return document.querySelector("[data-page-id]")?.dataset.pageId ?? null`);
  const row = await waitFor(
    async () => (await driver.findElements(By.xpath(`//nav[@aria-label='Sidebar']//section[@aria-label='Folders']//*[normalize-space()=${JSON.stringify(title)}]`)))[0],
    { what: `"${title}" in the tree` },
  );
  await row.click();
  await waitFor(async () => (await driver.executeScript(`return document.querySelector("[data-page-id]")?.dataset.pageId ?? null`)) !== before, { what: `the page "${title}"` });
  return canvasHost(driver);
}

/** The screen point of a world point. */
export async function screenOf(app, world) {
  const client = await app.driver.executeScript(
    `const host = document.querySelector("[data-canvas-host]");
     const r = host.getBoundingClientRect();
     const m = new DOMMatrix(getComputedStyle(host.querySelector("[data-canvas-layer=world]")).transform);
     return { x: r.left + m.e + arguments[0].x * m.a, y: r.top + m.f + arguments[0].y * m.d };`,
    world,
  );
  const o = originOf(app);
  return { x: Math.round(o.x + client.x), y: Math.round(o.y + client.y) };
}

/** The screen point at a fraction of an element's drawn box. */
export async function screenOfElement(app, id, fx = 0.5, fy = 0.5) {
  const client = await app.driver.executeScript(
    `const el = document.querySelector('[data-element-id="' + arguments[0] + '"]');
     if (!el) return null;
     const r = el.getBoundingClientRect();
     return { x: r.left + r.width * arguments[1], y: r.top + r.height * arguments[2] };`,
    id,
    fx,
    fy,
  );
  if (!client) throw new Error(`no element ${id} on the canvas`);
  const o = originOf(app);
  return { x: Math.round(o.x + client.x), y: Math.round(o.y + client.y) };
}

export async function pointerDrag(env, from, to, steps = 16) {
  xdotool(env, "mousemove", String(from.x), String(from.y));
  await sleep(120);
  xdotool(env, "mousedown", "1");
  await sleep(80);
  for (let i = 1; i <= steps; i++) {
    xdotool(env, "mousemove", String(Math.round(from.x + ((to.x - from.x) * i) / steps)), String(Math.round(from.y + ((to.y - from.y) * i) / steps)));
    await sleep(30);
  }
  await sleep(150);
  xdotool(env, "mouseup", "1");
  await sleep(300);
}

export async function pointerClick(env, at, count = 1) {
  xdotool(env, "mousemove", String(at.x), String(at.y));
  await sleep(120);
  xdotool(env, "click", "--repeat", String(count), "--delay", "90", "1");
  await sleep(300);
}

/** The elements the canvas shows, as stored: id, type and fields, read from the page document. */
export async function boardOf(driver) {
  return driver.executeScript(`return window.__canvasBoard ? window.__canvasBoard() : null`);
}
