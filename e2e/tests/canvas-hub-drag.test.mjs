// Dragging a shape that many connectors join: while the pointer moves, the
// connectors are drawn on the drag canvas instead of their own views; at the
// drop their views come back, routed to the shape's new place.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { By } from "selenium-webdriver";
import { freshHome, launch, waitFor, createWorkspaceFromSetup } from "../lib/harness.mjs";
import { openCanvasFromTree, pointerClick, screenOfElement, windowOrigin, xdotool } from "../lib/canvas.mjs";
import { decodePng, differingPixels } from "../lib/png.mjs";

const home = freshHome();
after(() => home.cleanup());
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const SPOKES = 14;

/** A hub shape joined by straight connectors to a ring of shapes, as the canvas's own clipboard format. */
function hubPayload() {
  const common = { z: "a0", createdAt: 0, createdBy: "test", updatedAt: 0 };
  const shape = (id, x, y, label, w = 160, h = 100) => ({
    ...common, id, type: "shape", x, y, w, h, shape: "rect", fill: "default", stroke: "default",
    strokeWidth: 2, strokeStyle: "solid", label, labelSize: "m",
  });
  const elements = [shape("hub", -120, -70, "Hub", 400, 240)];
  for (let i = 0; i < SPOKES; i++) {
    const a = (2 * Math.PI * i) / SPOKES;
    elements.push(shape(`s${i}`, Math.round(Math.cos(a) * 1400), Math.round(Math.sin(a) * 900), `S${i}`));
    elements.push({
      ...common, id: `c${i}`, type: "connector", x: 0, y: 0, w: 0, h: 0, from: { id: "hub" }, to: { id: `s${i}` }, mode: "straight",
      startArrow: "none", endArrow: "arrow", stroke: "default", strokeWidth: 2, strokeStyle: "solid", label: i === 0 ? "Spoke" : "", labelSize: "s", labelPos: 0.5,
    });
  }
  return { version: 1, elements, notes: {} };
}

/** The drawn connectors with their paths, and whether the drag canvas is shown. */
const lines = (d) =>
  d.executeScript(`
    return {
      dragCanvas: [...document.querySelectorAll("[data-canvas-drag-lines]")].some((c) => c.style.display !== "none"),
      paths: Object.fromEntries([...document.querySelectorAll("[data-canvas-layer=world] > [data-element-type=connector]")].map((el) => [el.dataset.elementId, el.querySelector("path")?.getAttribute("d") ?? null])),
    };`);

test("the connectors of a dragged hub are drawn apart during the drag and come back routed at the drop", async () => {
  const app = await launch(home);
  try {
    const d = app.driver;
    await createWorkspaceFromSetup(d);
    await openCanvasFromTree(d, "Welcome canvas");
    // The welcome canvas mounted whole first, so that only pasted connectors are new.
    let count = -1;
    await waitFor(async () => {
      const n = await d.executeScript(`return document.querySelectorAll("[data-canvas-layer=world] > [data-element-id]").length`);
      const still = n > 0 && n === count;
      count = n;
      return still;
    }, { what: "the welcome canvas mounted", timeout: 30000, interval: 1000 });
    const before = new Set(Object.keys((await lines(d)).paths));
    // Pasted at the pointer, over an empty part of the canvas, then everything fitted into view.
    const host = await d.executeScript(`const r = document.querySelector("[data-canvas-host]").getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height };`);
    const o = windowOrigin(app.env);
    await pointerClick(app.env, { x: Math.round(o.x + host.x + host.w * 0.97), y: Math.round(o.y + host.y + host.h * 0.15) });
    await d.executeScript(
      `document.querySelector("[data-canvas-host]").focus();
       const data = new DataTransfer();
       data.setData("application/x-tarnlewicks-canvas+json", arguments[0]);
       document.querySelector("[data-canvas-host]").dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true }));`,
      JSON.stringify(hubPayload()),
    );
    const spokes = await waitFor(async () => {
      const ids = Object.keys((await lines(d)).paths).filter((id) => !before.has(id));
      return ids.length === SPOKES ? ids : null;
    }, { what: "the pasted connectors" });
    xdotool(app.env, "key", "Escape");
    xdotool(app.env, "key", "shift+1");
    await sleep(800);
    const hub = await d.executeScript(`return [...document.querySelectorAll("[data-element-type=shape]")].find((el) => el.textContent.trim() === "Hub")?.dataset.elementId ?? null`);
    assert.ok(hub, "the hub is drawn");
    // Zoomed in around the hub (Control and the wheel), so a press on it is far from its handles and connectors.
    // The fit's camera move must be over before the wheel: wait until the hub stays put.
    const hubBox = () => d.executeScript(`const r = document.querySelector('[data-element-id="' + arguments[0] + '"]').getBoundingClientRect(); return [r.x, r.y, r.width].map(Math.round).join()`, hub);
    let seen = await hubBox();
    await waitFor(async () => seen === (seen = await hubBox()), { what: "the fitted board at rest", interval: 300 });
    const zoomedIn = () => d.executeScript(`return document.querySelector('[data-element-id="' + arguments[0] + '"]').getBoundingClientRect().width > 200`, hub);
    // Wheel clicks can be lost by a window still busy drawing the board: wheel again until it zooms.
    await waitFor(async () => {
      const centre = await screenOfElement(app, hub);
      xdotool(app.env, "mousemove", String(centre.x), String(centre.y));
      await sleep(150);
      xdotool(app.env, "keydown", "ctrl");
      xdotool(app.env, "click", "--repeat", "3", "--delay", "150", "4");
      xdotool(app.env, "keyup", "ctrl");
      const t0 = Date.now();
      while (Date.now() - t0 < 8000) {
        if (await zoomedIn()) return true;
        await sleep(200);
      }
      return false;
    }, { what: "the hub zoomed in", timeout: 40000 });
    await sleep(500);
    const start = await lines(d);
    assert.equal(start.dragCanvas, false, "no drag canvas before the drag");
    for (const id of spokes) assert.ok(start.paths[id]?.startsWith("M"), `connector ${id} draws its path`);

    // Pressed and moved, not yet released: the connectors are on the drag canvas.
    // Off the middle lines, where the connectors leave the hub.
    const from = await screenOfElement(app, hub, 0.3, 0.7);
    await pointerClick(app.env, from);
    // Apart from the click, so the press is not a double press.
    await sleep(600);
    xdotool(app.env, "mousedown", "1");
    for (let i = 1; i <= 12; i++) {
      xdotool(app.env, "mousemove", String(from.x + i * 6), String(from.y + i * 3));
      await sleep(40);
    }
    const during = await waitFor(async () => {
      const now = await lines(d);
      return now.dragCanvas ? now : null;
    }, { what: "the drag canvas", timeout: 30000 });
    for (const id of spokes) assert.equal(during.paths[id], null, `connector ${id} is drawn on the drag canvas`);
    // What the drag canvases show: the host with them and without them, the pointer held still.
    const hostElement = await d.findElement(By.css("[data-canvas-host]"));
    const shot = async () => decodePng(Buffer.from(await hostElement.takeScreenshot(), "base64"));
    const withLines = await shot();
    await d.executeScript(`for (const c of document.querySelectorAll("[data-canvas-drag-lines]")) c.style.visibility = "hidden";`);
    const without = await shot();
    await d.executeScript(`for (const c of document.querySelectorAll("[data-canvas-drag-lines]")) c.style.visibility = "";`);
    const pixels = differingPixels(withLines, without);
    assert.ok(pixels > 500, `the drag canvas holds the lines (${pixels} painted pixels)`);
    xdotool(app.env, "mouseup", "1");

    // Dropped: the views are back, routed to the hub's new place.
    const dropped = await waitFor(async () => {
      const now = await lines(d);
      return !now.dragCanvas && spokes.every((id) => now.paths[id]) ? now : null;
    }, { what: "the connector views after the drop", timeout: 30000 });
    for (const id of spokes) assert.notEqual(dropped.paths[id], start.paths[id], `connector ${id} follows the hub`);
    const label = await d.executeScript(`return [...document.querySelectorAll("[data-element-type=connector] [data-connector-label]")].some((el) => el.textContent === "Spoke")`);
    assert.ok(label, "the labelled connector shows its label again");
  } finally {
    await app.quit();
  }
});
