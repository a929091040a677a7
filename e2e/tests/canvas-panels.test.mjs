// The canvas's panels as a user meets them on the welcome canvas: a Mermaid
// diagram typed in its dialog (a mistake shown, then inserted as shapes); the
// right-button menu; a frame inserted into the page, drawn there and peeked,
// and another one chosen from the page's "/" menu;
// a sound placed from the file picker and played; a video that gets its
// poster and proportions from its file; a connector's label and
// segment dragged, a segment drag cancelled with Escape.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import { freshHome, launch, waitFor, createWorkspaceFromSetup } from "../lib/harness.mjs";
import { editorAtEnd } from "../lib/editor.mjs";
import { mjpegVideo } from "../lib/files.mjs";
import { noticeButton, typeOver } from "../lib/ui.mjs";
import { canvasHost, openCanvasFromTree, pointerClick, pointerDrag, windowOrigin, xdotool } from "../lib/canvas.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
let home;
let app;

before(async () => {
  home = freshHome();
  app = await launch(home);
});

after(async () => {
  await app?.quit();
  home?.cleanup();
});

const drawn = (d) =>
  d.executeScript(`return [...document.querySelectorAll("[data-canvas-layer=world] > [data-element-id]")].map((el) => ({
    id: el.dataset.elementId, type: el.dataset.elementType, text: el.textContent.trim() }))`);

async function openWelcomeCanvas(d) {
  await createWorkspaceFromSetup(d);
  await openCanvasFromTree(d, "Welcome canvas");
  await waitFor(async () => (await drawn(d)).filter((e) => e.type === "frame").length === 3, { what: "the welcome frames" });
}

test("a Mermaid diagram typed in its dialog becomes shapes and connectors", async () => {
  const d = app.driver;
  await openWelcomeCanvas(d);
  const before = new Set((await drawn(d)).map((e) => e.id));

  await (await d.findElement(By.css("[data-canvas-chrome] button[aria-label='Insert Mermaid diagram']"))).click();
  const mermaidDialog = By.xpath("//div[@role='dialog'][.//h2[normalize-space()='Insert Mermaid diagram']]");
  await waitFor(async () => (await d.findElements(mermaidDialog))[0], { what: "the Mermaid dialog" });
  // The sample is drawn in the preview at once.
  await waitFor(async () => (await d.findElements(By.css("[data-mermaid-preview] svg"))).length > 0, { what: "the sample's preview" });

  const field = await d.findElement(By.css("textarea[aria-label='Mermaid code']"));
  const insert = await d.findElement(By.xpath("//div[@role='dialog']//button[normalize-space()='Insert']"));
  await typeOver(field, "flowchart LR", Key.ENTER, "  Plan -->");
  const error = await waitFor(async () => (await d.findElements(By.css("[data-mermaid-preview] [role=alert]")))[0], { what: "the parse error" });
  assert.ok((await d.executeScript("return arguments[0].textContent", error)).trim().length > 0, await d.executeScript("return arguments[0].outerHTML", error));
  assert.equal(await insert.isEnabled(), false, "a broken diagram cannot be inserted");

  await field.sendKeys(" Build -->|ready| Ship");
  await waitFor(async () => (await d.findElements(By.css("[data-mermaid-preview] svg"))).length > 0, { what: "the fixed preview" });
  await field.sendKeys(Key.chord(Key.CONTROL, Key.ENTER));
  await waitFor(async () => (await d.findElements(mermaidDialog)).length === 0, { what: "the dialog to close" });

  const fresh = await waitFor(async () => {
    const now = (await drawn(d)).filter((e) => !before.has(e.id));
    return now.filter((e) => e.type === "shape").length === 3 ? now : null;
  }, { what: "the diagram's shapes" });
  assert.deepEqual(fresh.filter((e) => e.type === "shape").map((e) => e.text).sort(), ["Build", "Plan", "Ship"]);
  assert.equal(fresh.filter((e) => e.type === "connector").length, 2);
  assert.ok(fresh.some((e) => e.type === "connector" && e.text === "ready"));
  // The new elements are the selection, and the draft is kept for next time.
  const selected = await d.executeScript(`return document.querySelectorAll("[data-canvas-layer=overlay] [data-selection-outline]").length`);
  assert.ok(selected >= 1);
  assert.match(await d.executeScript(`return localStorage.getItem("qv.canvas.mermaid-text")`), /Build -->\|ready\| Ship/);
  await sleep(100);
});

test("a frame: the right-button menu, inserted into the page, drawn there and opened in a peek", async () => {
  const d = app.driver;
  const frame = (await drawn(d)).find((e) => e.type === "frame" && e.text.startsWith("Sticky notes"));
  const yourTurn = (await drawn(d)).find((e) => e.type === "frame" && e.text.startsWith("Your turn"));
  assert.ok(frame, "the welcome frame is there");
  const title = await d.executeScript(
    `const t = document.querySelector('[data-element-id="' + arguments[0] + '"] [data-frame-title]').getBoundingClientRect(); return { x: t.left + 20, y: t.top + t.height / 2 };`,
    frame.id,
  );
  const o = windowOrigin(app.env);
  const at = { x: Math.round(o.x + title.x), y: Math.round(o.y + title.y) };

  // The right button on the frame's title selects it and opens the canvas menu; Escape closes it.
  xdotool(app.env, "mousemove", String(at.x), String(at.y));
  await sleep(150);
  xdotool(app.env, "click", "3");
  const menu = await waitFor(async () => (await d.findElements(By.css("[role=menu][aria-label='Canvas menu']")))[0], { what: "the canvas menu" });
  const items = await menu.findElements(By.css("[role^=menuitem]"));
  const labels = await Promise.all(items.map((i) => i.getText()));
  assert.ok(labels.includes("Download as image") && labels.some((l) => l.includes("Transparent background")), labels.join(", "));
  assert.equal(await d.executeScript(`return document.activeElement?.textContent`), labels[0], "the first item has the focus");
  await d.actions().sendKeys(Key.ESCAPE).perform();
  await waitFor(async () => (await d.findElements(By.css("[role=menu][aria-label='Canvas menu']"))).length === 0, { what: "the menu to close" });

  // "Insert into page" on the style bar, then "Show" on its notice.
  const insert = await waitFor(async () => (await d.findElements(By.xpath("//div[@role='toolbar'][@aria-label='Style']//button[normalize-space()='Insert into page']")))[0], { what: "Insert into page" });
  await insert.click();
  await (await noticeButton(d, "Inserted into page", "Show")).click();

  // Page mode: the frame is drawn live in the page, with its notes.
  const view = await waitFor(async () => (await d.findElements(By.css(`[data-canvas-frame-view][data-frame-id="${frame.id}"]`)))[0], { what: "the frame in the page" });
  await waitFor(async () => (await d.executeScript("return arguments[0].textContent", view)).includes("Drag a note to move it."), { what: "the frame's notes drawn in the page" });
  assert.equal((await d.findElements(By.css("[data-canvas-host]"))).length, 0, "the page is in page mode");

  // A double click opens the peek on the frame; Close closes it.

  await d.actions().move({ origin: view }).doubleClick().perform();
  const peek = By.xpath("//div[@role='dialog'][.//h2[normalize-space()='Canvas frame: Sticky notes']]");
  await waitFor(async () => (await d.findElements(peek))[0], { what: "the frame peek" });
  await waitFor(async () => (await d.findElements(By.css("[role=dialog] [data-canvas-host][data-ready]"))).length === 1, { what: "the canvas in the peek" });

  await (await d.findElement(By.xpath("//div[@role='dialog']//button[normalize-space()='Close']"))).click();
  await waitFor(async () => (await d.findElements(peek)).length === 0, { what: "the peek to close" });

  // The frame's toolbar gives it a caption: Enter keeps it, trimmed.
  await d.actions().move({ origin: view }).perform();
  const caption = await waitFor(async () => {
    const b = (await view.findElements(By.xpath(".//button[normalize-space()='Caption']")))[0];
    return b && (await b.isDisplayed()) ? b : null;
  }, { what: "the Caption button" });
  await caption.click();
  const field = await waitFor(async () => (await d.findElements(By.css("input[aria-label='Frame caption']")))[0], { what: "the caption field" });
  await field.sendKeys("  The welcome board  ", Key.ENTER);
  await waitFor(
    () => d.executeScript(`return JSON.stringify(document.querySelector(".ProseMirror").editor.getJSON()).includes('"caption":"The welcome board"')`),
    { what: "the caption stored on the frame block" },
  );

  // The "/" menu offers this page's frames in reading order; one of them goes in as a frame block.
  const editor = await editorAtEnd(d);
  await editor.sendKeys(Key.ENTER, "/frame");
  const offered = await waitFor(async () => {
    const rows = await d.executeScript(`return [...document.querySelectorAll(".qv-menu [role=option]")].map((o) => o.textContent.trim())`);
    const frames = rows.filter((t) => t.startsWith("Frame: "));
    return frames.length === 3 ? frames : null;
  }, { what: "the page's frames in the menu" });
  assert.deepEqual(offered, ["Frame: Sticky notes", "Frame: Shapes and arrows", "Frame: Your turn"]);
  await editor.sendKeys(...Array(5).fill(Key.BACK_SPACE), "your turn");
  await waitFor(async () => (await d.executeScript(`return document.querySelector(".qv-menu [role=option][aria-selected=true]")?.textContent.trim()`)) === "Frame: Your turn", {
    what: "Your turn chosen in the menu",
  });
  await editor.sendKeys(Key.ENTER);
  await waitFor(async () => (await d.findElements(By.css(`[data-canvas-frame-view][data-frame-id="${yourTurn.id}"]`))).length === 1, { what: "the chosen frame drawn in the page" });
});

/** A WAV file of a short quiet tone. */
function wav(seconds) {
  const rate = 8000;
  const n = rate * seconds;
  const b = Buffer.alloc(44 + n);
  b.write("RIFF", 0);
  b.writeUInt32LE(36 + n, 4);
  b.write("WAVEfmt ", 8);
  b.writeUInt32LE(16, 16);
  b.writeUInt16LE(1, 20);
  b.writeUInt16LE(1, 22);
  b.writeUInt32LE(rate, 24);
  b.writeUInt32LE(rate, 28);
  b.writeUInt16LE(1, 32);
  b.writeUInt16LE(8, 34);
  b.write("data", 36);
  b.writeUInt32LE(n, 40);
  for (let i = 0; i < n; i++) b[44 + i] = 128 + Math.round(20 * Math.sin(i / 4));
  return b;
}

test("a sound placed from the file picker plays on the canvas and stops with Escape", async () => {
  const d = app.driver;
  // Back on the canvas (the previous test left the page in page mode).
  await (await d.findElement(By.css("[data-mode-switch] button[title^='Canvas']"))).click();
  await canvasHost(d);
  const file = join(home.root, "tone.wav");
  writeFileSync(file, wav(2));
  await (await d.findElement(By.css("input[data-canvas-file-picker]"))).sendKeys(file);
  const audio = await waitFor(async () => (await drawn(d)).find((e) => e.type === "audio" && e.text.includes("tone.wav")), { what: "the sound on the canvas" });
  await (await d.findElement(By.css(`[data-element-id="${audio.id}"] button[aria-label='Play tone.wav']`))).click();
  // The file store hands over the sound and the player replaces the tile (or says why it cannot play here).
  const outcome = await waitFor(
    () => d.executeScript(`const el = document.querySelector('[data-element-id="' + arguments[0] + '"]');
      if (el.querySelector("[data-media-playing] audio[src]")) return "playing";
      return el.querySelector("[role=alert]")?.textContent || null;`, audio.id),
    { what: "the player" },
  );
  assert.ok(outcome === "playing" || outcome === "Can't play this file here. Download it instead.", outcome);
  if (outcome === "playing") {
    await d.actions().sendKeys(Key.ESCAPE).perform();
    await waitFor(() => d.executeScript(`return !document.querySelector('[data-element-id="' + arguments[0] + '"] [data-media-playing]')`, audio.id), { what: "the player to stop" });
  }
});

test("a video placed from the file picker gets a poster from its file and a box of its real proportions", async () => {
  const d = app.driver;
  await canvasHost(d);
  // Four 320 × 240 frames, drawn by the program's own engine as JPEG.
  const jpegs = (
    await d.executeScript(`return ["#c33", "#36c", "#3a3", "#cc3"].map((c) => {
      const k = document.createElement("canvas"); k.width = 320; k.height = 240;
      const x = k.getContext("2d"); x.fillStyle = c; x.fillRect(0, 0, 320, 240);
      return k.toDataURL("image/jpeg", 0.9).split(",")[1]; })`)
  ).map((b) => Buffer.from(b, "base64"));
  const file = join(home.root, "clip.webm");
  writeFileSync(file, mjpegVideo(jpegs, 320, 240, 250));
  await (await d.findElement(By.css("input[data-canvas-file-picker]"))).sendKeys(file);
  const video = await waitFor(async () => (await drawn(d)).find((e) => e.type === "video" && e.text.includes("clip.webm")), { what: "the video on the canvas" });
  // Placed at the placeholder size, then the poster shows and the box takes the file's 4:3.
  const box = () => d.executeScript(`const el = document.querySelector('[data-element-id="' + arguments[0] + '"]'); const r = el.getBoundingClientRect();
    return { ratio: r.width / r.height, poster: !!el.querySelector("img[src]") }`, video.id);
  const done = await waitFor(async () => {
    const b = await box();
    return b.poster && Math.abs(b.ratio - 4 / 3) < 0.02 ? b : null;
  }, { what: "the poster and the real proportions", timeout: 30000 });
  assert.ok(done.poster);
  // The poster is a stored picture, not the video.
  const poster = await waitFor(
    () => d.executeScript(`const img = document.querySelector('[data-element-id="' + arguments[0] + '"] img'); return img?.complete ? img.naturalWidth : 0`, video.id),
    { what: "the poster loaded" },
  );
  assert.equal(poster, 320);
});

test("a connector's label slides along it, a segment drags aside, Escape puts a dragged segment back", async () => {
  const d = app.driver;
  const connector = await waitFor(async () => (await drawn(d)).find((e) => e.type === "connector" && e.text === "when it is ready"), { what: "the labelled connector" });
  const screen = async (css) => {
    const c = await d.executeScript(`const el = document.querySelector(arguments[0]); if (!el) return null; const r = el.getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`, css);
    if (!c) return null;
    const o = windowOrigin(app.env);
    return { x: Math.round(o.x + c.x), y: Math.round(o.y + c.y) };
  };
  const labelCss = `[data-element-id="${connector.id}"] [data-connector-label]`;
  const pathOf = () => d.executeScript(`return document.querySelector('[data-element-id="' + arguments[0] + '"] path').getAttribute("d")`, connector.id);

  // A press on the label selects the connector; a drag slides the label along its path.
  const label0 = await screen(labelCss);
  await pointerClick(app.env, label0);
  await pointerDrag(app.env, label0, { x: label0.x + 50, y: label0.y });
  const label1 = await waitFor(async () => {
    const now = await screen(labelCss);
    return now && now.x > label0.x + 25 ? now : null;
  }, { what: "the label to slide" });
  assert.ok(Math.abs(label1.y - label0.y) < 4, "the label stays on the line");

  // A segment handle drags the segment aside.
  const path0 = await pathOf();
  const handle = await waitFor(() => screen("[data-segment-handle]"), { what: "a segment handle" });
  await pointerDrag(app.env, handle, { x: handle.x, y: handle.y + 70 });
  const path1 = await waitFor(async () => ((await pathOf()) !== path0 ? pathOf() : null), { what: "the path to follow the segment" });

  // Escape in the middle of a second segment drag puts the path back.
  const again = await waitFor(() => screen("[data-segment-handle]"), { what: "the segment handle again" });
  xdotool(app.env, "mousemove", String(again.x), String(again.y));
  await sleep(120);
  xdotool(app.env, "mousedown", "1");
  for (let i = 1; i <= 8; i++) {
    xdotool(app.env, "mousemove", String(again.x), String(again.y + i * 8));
    await sleep(30);
  }
  await waitFor(async () => (await pathOf()) !== path1, { what: "the second drag to move the path" });
  xdotool(app.env, "key", "Escape");
  await sleep(200);
  xdotool(app.env, "mouseup", "1");
  await waitFor(async () => (await pathOf()) === path1, { what: "Escape to restore the path" });

  // One undo takes back the first segment drag (the cancelled one left no step).
  xdotool(app.env, "key", "ctrl+z");
  await waitFor(async () => (await pathOf()) === path0, { what: "undo of the segment drag" });
});
