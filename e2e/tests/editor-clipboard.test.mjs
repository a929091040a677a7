// Paste and drops as a user meets them: HTML from another program arrives as
// a heading and a list, Markdown text as blocks, copied blocks paste into
// another page, a picture dragged in from a file manager becomes an image;
// all there after a restart.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { Key } from "selenium-webdriver";
import { freshHome, waitFor, createWorkspaceFromSetup, withProgram } from "../lib/harness.mjs";
import { buildHelper, startHelper, stopHelper, stopHelpers } from "../lib/helper-programs.mjs";
import { caretToEnd, editorAtEnd } from "../lib/editor.mjs";
import { newPage } from "../lib/pages.mjs";
import { drag, screenPoint } from "../lib/pointer.mjs";

const home = freshHome();
after(() => {
  stopHelpers();
  home.cleanup();
});
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const PNG = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==", "base64");

/** The page's blocks as "type text" lines. */
const blocks = (d) =>
  d.executeScript(`return [...document.querySelectorAll(".ProseMirror [data-node-type=blockContainer] > [data-content-type]")].map((c) => c.dataset.contentType + (c.dataset.contentType === "heading" ? (c.dataset.level ?? "1") : "") + " " + c.textContent.trim())`);

async function waitForBlocks(d, expected, what) {
  await waitFor(async () => {
    const list = await blocks(d);
    const at = list.findIndex((b) => b === expected[0]);
    return at >= 0 && JSON.stringify(list.slice(at, at + expected.length)) === JSON.stringify(expected);
  }, { what, timeout: 30000 });
}

async function pasteFrom(d, editor, env, owner, html, text) {
  const child = await startHelper(owner, [html, text], env);
  await caretToEnd(d);
  await editor.sendKeys(Key.ENTER);
  await editor.sendKeys(Key.chord(Key.CONTROL, "v"));
  return child;
}

test("HTML and Markdown paste as blocks, copied blocks paste into another page, a dropped picture becomes an image", async () => {
  const owner = buildHelper(home.root, "clipboard-owner");
  const dragSource = buildHelper(home.root, "drag-source");
  const picture = join(home.root, "files", "Sunset.png");
  mkdirSync(join(home.root, "files"), { recursive: true });
  writeFileSync(picture, PNG);

  let targetUrl;
  await withProgram(home, { closeLikeAUser: true }, async (d, app) => {
    await createWorkspaceFromSetup(d);
    let editor = await editorAtEnd(d);

    let child = await pasteFrom(d, editor, app.env, owner, "<meta charset='utf-8'><h2>Shopping</h2><ul><li>Milk</li><li>Eggs</li></ul>", "Shopping\nMilk\nEggs");
    await waitForBlocks(d, ["heading2 Shopping", "bulletListItem Milk", "bulletListItem Eggs"], "the pasted heading and list");
    stopHelper(child);

    child = await pasteFrom(d, editor, app.env, owner, "", "# Notes\n\n- first\n- second");
    await waitForBlocks(d, ["heading1 Notes", "bulletListItem first", "bulletListItem second"], "the pasted Markdown");
    stopHelper(child);

    // Select from "Notes" to the end and copy.
    await caretToEnd(d);
    const selected = () => d.executeScript("return window.getSelection().toString()");
    for (let i = 0; i < 6 && !(await selected()).includes("Notes"); i++) await editor.sendKeys(Key.chord(Key.SHIFT, Key.ARROW_UP));
    await editor.sendKeys(Key.chord(Key.SHIFT, Key.HOME));
    assert.match(await selected(), /^Notes[\s\S]*second/);
    await editor.sendKeys(Key.chord(Key.CONTROL, "c"));
    await sleep(300);

    await newPage(d, "Copy target");
    targetUrl = await d.getCurrentUrl();
    editor = await editorAtEnd(d);
    await editor.sendKeys(Key.chord(Key.CONTROL, "v"));
    await waitForBlocks(d, ["heading1 Notes", "bulletListItem first", "bulletListItem second"], "the copied blocks in the other page");

    // A picture dragged in from a file manager.
    const source = await startHelper(dragSource, ["1380", "60", pathToFileURL(picture).href], app.env);
    await sleep(500);
    const target = await screenPoint(d, app.env, ".ProseMirror [data-node-type=blockContainer]:last-child", 0.3, 0.5);
    await drag(app.env, { x: 1480, y: 160 }, target, 25);
    await waitFor(() => d.executeScript(`return [...document.querySelectorAll(".ProseMirror [data-content-type=image]")].some((i) => (i.getAttribute("data-src") ?? i.querySelector("img")?.src ?? "").length > 0)`), {
      what: "the dropped picture as an image block",
      timeout: 30000,
    });
    stopHelper(source);
    await sleep(800);
  });

  await withProgram(home, async (d) => {
    await waitFor(async () => (await d.getCurrentUrl()) === targetUrl, { what: "the copy target after the restart", timeout: 30000 });
    await waitForBlocks(d, ["heading1 Notes", "bulletListItem first", "bulletListItem second"], "the copied blocks after the restart");
    await waitFor(() => d.executeScript(`return document.querySelectorAll(".ProseMirror [data-content-type=image]").length === 1`), { what: "the image after the restart", timeout: 30000 });
  });
});
