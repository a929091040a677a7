// A canvas as a new user meets it: open the welcome canvas, draw two shapes
// and connect them, move one, label a shape, write a note, draw with the pen,
// undo and redo, copy and paste; quit and start again and find it all, with
// the camera where it was.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { createRequire } from "node:module";
import { By, Key } from "selenium-webdriver";
import { freshHome, launch, waitFor, repo, quitLikeAUser, createWorkspaceFromSetup, firstScreen, withProgram } from "../lib/harness.mjs";
import { canvasHost, openCanvasFromTree, pointerClick, pointerDrag, screenOfElement, windowOrigin, xdotool } from "../lib/canvas.mjs";

const home = freshHome();
after(() => home.cleanup());
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** What the canvas draws: per element its id, type, label or text and box on screen. */
const drawn = (d) =>
  d.executeScript(`return [...document.querySelectorAll("[data-canvas-layer=world] [data-element-id]")].map((el) => {
    const r = el.getBoundingClientRect();
    return { id: el.dataset.elementId, type: el.dataset.elementType, text: el.textContent.trim(), x: r.left, y: r.top, w: r.width, h: r.height,
             path: el.querySelector("path")?.getAttribute("d") ?? null };
  })`);
const ofType = async (d, type) => (await drawn(d)).filter((e) => e.type === type);
const worldTransform = (d) => d.executeScript(`return document.querySelector("[data-canvas-layer=world]").style.transform`);

/** A point of the canvas host, as fractions of its size, on the screen. */
async function hostPoint(app, fx, fy) {
  const r = await app.driver.executeScript(`const r = document.querySelector("[data-canvas-host]").getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height };`);
  const o = windowOrigin(app.env);
  return { x: Math.round(o.x + r.x + r.w * fx), y: Math.round(o.y + r.y + r.h * fy) };
}

async function tool(d, name) {
  await (await d.findElement(By.css(`[data-canvas-chrome] button[data-tool=${name}]`))).click();
  await waitFor(async () => (await d.findElement(By.css("[data-canvas-host]")).getAttribute("data-tool")) === name, { what: `the ${name} tool` });
}

async function openWelcomeCanvas(d) {
  await openCanvasFromTree(d, "Welcome canvas");
  await sleep(500);
}

const keys = async (d, ...k) => {
  await d.actions().sendKeys(...k).perform();
  await sleep(250);
};

test("shapes, a connector, a note and a drawing survive a restart, with the camera", async () => {
  let app = await launch(home);
  let pageUrl;
  let camera;
  let shapeIds;
  try {
    const d = app.driver;
    pageUrl = await createWorkspaceFromSetup(d);
    await openWelcomeCanvas(d);
    pageUrl = await d.getCurrentUrl();

    // Two shapes drawn by dragging.
    // The welcome canvas already holds shapes and connectors; the new ones are told apart by id.
    const welcome = new Set((await drawn(d)).map((e) => e.id));
    // A first real click on the empty canvas gives the window the pointer.
    await pointerClick(app.env, await hostPoint(app, 0.97, 0.15));
    const fresh = async (type) => (await ofType(d, type)).filter((e) => !welcome.has(e.id));
    for (const [n, fx] of [[1, 0.1], [2, 0.6]]) {
      await tool(d, "shape");
      await pointerDrag(app.env, await hostPoint(app, fx, 0.78), await hostPoint(app, fx + 0.12, 0.86));
        await waitFor(async () => (await fresh("shape")).length === n, { what: `shape ${n}` });
    }
    shapeIds = (await fresh("shape")).map((s) => s.id);

    // Connected by dragging from one to the other.
    await tool(d, "connector");
    await pointerDrag(app.env, await screenOfElement(app, shapeIds[0]), await screenOfElement(app, shapeIds[1]));
    const [connector] = await waitFor(async () => {
      const c = await fresh("connector");
      return c.length === 1 ? c : null;
    }, { what: "the connector" });
    assert.ok(connector.path && connector.path.startsWith("M"), "the connector is drawn");

    // Moving the first shape takes the connector along (Escape first: the style bar sits over the selection).
    xdotool(app.env, "key", "Escape");
    await sleep(200);
    const before = (await drawn(d)).find((e) => e.id === shapeIds[0]);
    await pointerDrag(app.env, await screenOfElement(app, shapeIds[0], 0.3, 0.3), await screenOfElement(app, shapeIds[0], 0.3, -1.2));
    const moved = await waitFor(async () => {
      const now = (await drawn(d)).find((e) => e.id === shapeIds[0]);
      return now.y < before.y - 20 ? now : null;
    }, { what: "the moved shape" });
    assert.ok(Math.abs(moved.h - before.h) < 1, "a move keeps the size");
    const [afterMove] = await fresh("connector");
    assert.notEqual(afterMove.path, connector.path, "the connector follows the shape");

    // A double click writes the second shape's label.
    await pointerClick(app.env, await screenOfElement(app, shapeIds[1]), 2);
    await waitFor(async () => (await d.switchTo().activeElement().getAttribute("aria-label")) === "Shape label", { what: "the label field" });
    await keys(d, "Done");
    await keys(d, Key.ESCAPE);
    await waitFor(async () => (await drawn(d)).find((e) => e.id === shapeIds[1]).text === "Done", { what: "the label" });

    // A note, written in at once.
    await tool(d, "note");
    await pointerClick(app.env, await hostPoint(app, 0.35, 0.05));
    await waitFor(async () => (await d.findElements(By.css("[data-element-type=note][data-editing] .ProseMirror[contenteditable=true]"))).length === 1, { what: "the note editor" });
    await sleep(300);
    await keys(d, "Hello canvas");
    await keys(d, Key.ESCAPE);
    await waitFor(async () => (await ofType(d, "note")).some((n) => n.text === "Hello canvas"), { what: "the written note" });

    // A pen stroke; undo takes it away, redo brings it back.
    await tool(d, "pen");
    await (await d.findElement(By.css('[role=group][aria-label="Pen options"] button[aria-label=Red]'))).click();
    await pointerDrag(app.env, await hostPoint(app, 0.22, 0.7), await hostPoint(app, 0.36, 0.66));
    await waitFor(async () => (await ofType(d, "pen")).length === 1, { what: "the drawing" });
    assert.equal(await d.executeScript(`return document.querySelector("[data-element-type=pen] path").getAttribute("fill")`), "var(--block-red-text)");
    xdotool(app.env, "key", "ctrl+z");
    await waitFor(async () => (await ofType(d, "pen")).length === 0, { what: "the undone drawing" });
    xdotool(app.env, "key", "ctrl+shift+z");
    await waitFor(async () => (await ofType(d, "pen")).length === 1, { what: "the redone drawing" });

    // Copy and paste the labelled shape.
    await keys(d, "v");
    await pointerClick(app.env, await screenOfElement(app, shapeIds[1]));
    xdotool(app.env, "key", "ctrl+c");
    await sleep(300);
    xdotool(app.env, "mousemove", ...Object.values(await hostPoint(app, 0.45, 0.55)).map(String));
    await sleep(200);
    xdotool(app.env, "key", "ctrl+v");
    await waitFor(async () => (await fresh("shape")).filter((s) => s.text === "Done").length === 2, { what: "the pasted shape" });

    // The zoom level menu, then a pan by the wheel: the camera is remembered.
    await (await d.findElement(By.css("[data-zoom-level]"))).click();
    await (await d.findElement(By.xpath(`//*[@role='menu' and @aria-label='Zoom level']//button[normalize-space()='100%']`))).click();
    await waitFor(async () => (await d.findElement(By.css("[data-zoom-level]")).getText()) === "100%", { what: "zoom 100%" });
    await sleep(300);
    xdotool(app.env, "click", "5");
    xdotool(app.env, "click", "5");
    await sleep(600);
    camera = await worldTransform(d);
    await sleep(400);
    await quitLikeAUser(app);
  } finally {
    await app.quit();
  }

  await withProgram(home, { closeLikeAUser: true }, async (d) => {
    await firstScreen(d);
    await d.get(pageUrl);
    await canvasHost(d);
    await waitFor(async () => (await ofType(d, "shape")).length === 3 + 3, { what: "the three new shapes again" });
    assert.equal((await ofType(d, "connector")).length, 3 + 1);
    assert.equal((await ofType(d, "pen")).length, 1);
    assert.ok((await ofType(d, "note")).some((n) => n.text === "Hello canvas"));
    assert.equal(await worldTransform(d), camera, "the camera is where it was");
  });

  // The stored board: the connector joins the two first shapes and its box follows the moved one.
  const require = createRequire(join(repo, "web/package.json"));
  const Database = require("better-sqlite3");
  const Y = require("yjs");
  const db = new Database(join(home.env.XDG_DATA_HOME, "app.norvane.desktop", "norvane.sqlite3"), { readonly: true });
  const pageId = pageUrl.split("/p/")[1].split(/[?#]/)[0];
  const name = `ws:${pageUrl.split("/w/")[1].split("/")[0]}:page:${pageId}`;
  const doc = new Y.Doc();
  const snap = db.prepare("SELECT * FROM doc_snapshot WHERE name = ?").get(name);
  if (snap) Y.applyUpdate(doc, snap.state ?? snap.snapshot ?? snap.data);
  for (const row of db.prepare("SELECT * FROM doc_update WHERE name = ? ORDER BY seq").all(name)) Y.applyUpdate(doc, row.update ?? row.data);
  db.close();
  const surface = doc.getMap("surface").toJSON();
  const conn = Object.values(surface).find((e) => e.type === "connector" && e.from.id === shapeIds[0]);
  assert.deepEqual([conn.from.id, conn.to.id], shapeIds);
  const a = surface[shapeIds[0]];
  const b = surface[shapeIds[1]];
  assert.equal(b.label, "Done");
  assert.ok(conn.y <= Math.max(a.y + a.h / 2, b.y + b.h / 2) && conn.y + conn.h >= Math.min(a.y + a.h / 2, b.y + b.h / 2), "the connector's box spans both ends");
});
