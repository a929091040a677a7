// The block handle as a user works it with the mouse: a block dragged by its
// grip moves above another, and a click on the grip opens the block menu,
// which turns a paragraph into a quote; both there after a restart.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { Key } from "selenium-webdriver";
import { freshHome, waitFor, createWorkspaceFromSetup, withProgram } from "../lib/harness.mjs";
import { caretToEnd, editorAtEnd } from "../lib/editor.mjs";
import { drag, screenPoint, windowOrigin } from "../lib/pointer.mjs";

const home = freshHome();
after(() => home.cleanup());
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const lastTexts = (d, n) =>
  d.executeScript(`return [...document.querySelectorAll(".ProseMirror > [data-node-type=blockGroup] > [data-node-type=blockContainer] > [data-content-type]")].slice(-${n}).map((c) => c.dataset.contentType + " " + c.textContent.trim())`);

/** The screen point at fractions of the block whose text is `text`. */
async function blockPoint(d, env, text, fx, fy) {
  const r = await d.executeScript(
    `const el = [...document.querySelectorAll(".ProseMirror [data-content-type]")].find((c) => c.textContent.trim() === arguments[0]); const r = el.getBoundingClientRect(); return [r.left, r.top, r.width, r.height];`,
    text,
  );
  const origin = windowOrigin(env);
  return { x: Math.round(origin.x + r[0] + r[2] * fx), y: Math.round(origin.y + r[1] + r[3] * fy) };
}

/** Moves the real pointer over the block holding `text` and waits for its handle. */
async function hoverBlock(d, env, text) {
  await d.executeScript(`[...document.querySelectorAll(".ProseMirror [data-content-type]")].find((c) => c.textContent.trim() === arguments[0]).scrollIntoView({ block: "center" })`, text);
  await sleep(300);
  const point = await blockPoint(d, env, text, 0.2, 0.5);
  spawnSync("xdotool", ["mousemove", String(point.x), String(point.y + 1)], { env });
  spawnSync("xdotool", ["mousemove", String(point.x), String(point.y)], { env });
  await waitFor(() => d.executeScript(`return document.querySelector(".qv-block-handle") !== null`), { what: `the handle beside ${text}` });
}

test("a block dragged by its handle moves, and its block menu turns a paragraph into a quote", async () => {
  let pageUrl;
  await withProgram(home, { closeLikeAUser: true }, async (d, app) => {
    pageUrl = await createWorkspaceFromSetup(d);
    const editor = await editorAtEnd(d);
    await editor.sendKeys(Key.ENTER, "Alpha", Key.ENTER, "Beta");
    await caretToEnd(d);
    await waitFor(async () => JSON.stringify(await lastTexts(d, 2)) === JSON.stringify(["paragraph Alpha", "paragraph Beta"]), { what: "two paragraphs" });

    // Drag Beta by its grip onto the upper half of Alpha. Real pointer input on a loaded machine
    // can miss the drag's start once; a second hand drag is the same flow.
    const moved = async () => JSON.stringify(await lastTexts(d, 2)) === JSON.stringify(["paragraph Beta", "paragraph Alpha"]);
    for (let attempt = 0; attempt < 2 && !(await moved()); attempt++) {
      await hoverBlock(d, app.env, "Beta");
      const grip = await screenPoint(d, app.env, ".qv-handle-grip");
      const to = await blockPoint(d, app.env, "Alpha", 0.3, 0.15);
      await drag(app.env, grip, { x: grip.x, y: to.y }, 20);
      await waitFor(moved, { what: "Beta above Alpha", timeout: 10000 }).catch(() => false);
    }
    await waitFor(moved, { what: "Beta above Alpha" });

    // A click on Alpha's grip opens its block menu; Turn into, Quote.
    await hoverBlock(d, app.env, "Alpha");
    const press = await screenPoint(d, app.env, ".qv-handle-grip");
    await drag(app.env, press, press);
    const menu = await waitFor(async () => (await d.findElements({ css: "[role=menu][aria-label='Block menu']" }))[0], { what: "the block menu" });
    await menu.sendKeys(Key.ARROW_RIGHT);
    for (let i = 0; i < 9; i++) await menu.sendKeys(Key.ARROW_DOWN);
    await waitFor(() => d.executeScript(`return document.querySelector(".qv-block-submenu [data-highlighted=true]")?.textContent === "Quote"`), { what: "Quote highlighted" });
    await menu.sendKeys(Key.ENTER);
    await waitFor(async () => JSON.stringify(await lastTexts(d, 2)) === JSON.stringify(["paragraph Beta", "quote Alpha"]), { what: "Alpha as a quote" });

    // A drag in the margin left of the page selects the blocks it passes.
    const left = await d.executeScript(`return document.querySelector(".ProseMirror").getBoundingClientRect().left`);
    const origin = windowOrigin(app.env);
    const beta = await blockPoint(d, app.env, "Beta", 0, 0.5);
    const alphaPoint = await blockPoint(d, app.env, "Alpha", 0, 0.5);
    const x = Math.round(origin.x + left - 100);
    await drag(app.env, { x, y: beta.y - 4 }, { x, y: alphaPoint.y + 4 }, 10);
    await waitFor(
      () => d.executeScript(`return [...document.querySelectorAll(".ProseMirror .qv-block-selected")].map((b) => b.textContent.trim()).join(",")`).then((t) => t.includes("Beta") && t.includes("Alpha")),
      { what: "Beta and Alpha selected by the rectangle" },
    );
    await sleep(800);
  });

  await withProgram(home, async (d) => {
    await waitFor(async () => (await d.getCurrentUrl()) === pageUrl, { what: "the same page after the restart", timeout: 30000 });
    await waitFor(async () => JSON.stringify(await lastTexts(d, 2)) === JSON.stringify(["paragraph Beta", "quote Alpha"]), { what: "the moved block and the quote", timeout: 30000 });
    assert.ok(true);
  });
});
