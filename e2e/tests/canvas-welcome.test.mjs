// The welcome canvas a new workspace starts with: drag one of its notes,
// move a frame with what it holds, draw a frame and export it as an image
// through the save dialog (and cancel once), paste a picture from the system
// clipboard and drop one with a PDF from another program.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { deflateSync, inflateSync, crc32 } from "node:zlib";
import { By, Key } from "selenium-webdriver";
import { freshHome, launch, waitFor, repo, createWorkspaceFromSetup } from "../lib/harness.mjs";
import { dockSidebar } from "../lib/pages.mjs";
import { canvasHost, pointerClick, pointerDrag, screenOfElement, windowOrigin, xdotool } from "../lib/canvas.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
let home;
let app;
let source;
let answer;
let log;

before(async () => {
  home = freshHome();
  answer = join(home.root, "dialog-answer");
  log = join(home.root, "dialog-log");
  home.env.NORVANE_TEST_SAVE_DIALOG = answer;
  home.env.NORVANE_TEST_SAVE_LOG = log;
  app = await launch(home);
});

after(async () => {
  source?.kill();
  await app?.quit();
  home?.cleanup();
});

/** A PNG of w × h pixels, two colours side by side. */
function png(w, h) {
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body) >>> 0);
    return Buffer.concat([len, body, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  const rows = [];
  for (let y = 0; y < h; y++) {
    const row = Buffer.alloc(1 + w * 3);
    for (let x = 0; x < w; x++) row.set(x < w / 2 ? [220, 40, 40] : [40, 80, 220], 1 + x * 3);
    rows.push(row);
  }
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", ihdr), chunk("IDAT", deflateSync(Buffer.concat(rows))), chunk("IEND", Buffer.alloc(0))]);
}

/** Width, height and the number of distinct byte values of a PNG's pixel data. */
function readPng(bytes) {
  assert.equal(bytes.subarray(1, 4).toString(), "PNG");
  const w = bytes.readUInt32BE(16);
  const h = bytes.readUInt32BE(20);
  const idat = [];
  for (let at = 8; at < bytes.length; ) {
    const len = bytes.readUInt32BE(at);
    if (bytes.subarray(at + 4, at + 8).toString() === "IDAT") idat.push(bytes.subarray(at + 8, at + 8 + len));
    at += 12 + len;
  }
  return { w, h, distinct: new Set(inflateSync(Buffer.concat(idat))).size };
}

const drawn = (d) =>
  d.executeScript(`return [...document.querySelectorAll("[data-canvas-layer=world] > [data-element-id]")].map((el) => ({
    id: el.dataset.elementId, type: el.dataset.elementType, text: el.textContent.trim(),
    x: parseFloat(el.style.left), y: parseFloat(el.style.top), w: parseFloat(el.style.width), h: parseFloat(el.style.height) }))`);
const find = async (d, pred) => (await drawn(d)).find(pred);
const toasts = (d) => d.executeScript(`return [...document.querySelectorAll("[data-sonner-toast]")].map((t) => t.textContent)`);

async function hostPoint(fx, fy) {
  const r = await app.driver.executeScript(`const r = document.querySelector("[data-canvas-host]").getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height };`);
  const o = windowOrigin(app.env);
  return { x: Math.round(o.x + r.x + r.w * fx), y: Math.round(o.y + r.y + r.h * fy) };
}

test("the welcome canvas: notes and frames move, a drawn frame exports, pictures arrive by paste and drop", async () => {
  const d = app.driver;
  await createWorkspaceFromSetup(d);
  await dockSidebar(d);
  const row = await waitFor(
    async () => (await d.findElements(By.xpath(`//nav[@aria-label='Sidebar']//section[@aria-label='Folders']//*[normalize-space()='Welcome canvas']`)))[0],
    { what: "the welcome canvas in the tree" },
  );
  await row.click();
  await canvasHost(d);
  await waitFor(async () => (await drawn(d)).filter((e) => e.type === "frame").length === 3, { what: "the welcome frames" });
  await sleep(500);

  // Once the canvas rests every note gets its editor (one at a time); far out they turn into previews at once, and back in they return.
  const editors = () =>
    d.executeScript(`const notes = [...document.querySelectorAll("[data-canvas-layer=world] > [data-element-type=note]")];
      return { notes: notes.length, live: notes.filter((n) => n.querySelector(".ProseMirror")).length }`);
  const zoom = () => d.executeScript(`return new DOMMatrix(getComputedStyle(document.querySelector("[data-canvas-layer=world]")).transform).a`);
  await waitFor(async () => {
    const e = await editors();
    return e.notes >= 5 && e.live === e.notes;
  }, { what: "a live editor in every note" });
  await d.executeScript(`document.querySelector("[data-canvas-host]").focus()`);
  for (let i = 0; i < 8 && (await zoom()) >= 0.35; i++) {
    await d.actions().keyDown(Key.CONTROL).sendKeys("-").keyUp(Key.CONTROL).perform();
    await sleep(300);
  }
  assert.ok((await zoom()) < 0.35, "zoomed out below 35 %");
  await waitFor(async () => (await editors()).live === 0, { what: "previews in every note" });
  await d.actions().keyDown(Key.CONTROL).sendKeys("0").keyUp(Key.CONTROL).perform();
  await waitFor(async () => {
    const e = await editors();
    return e.notes >= 5 && e.live === e.notes;
  }, { what: "the editors back at 100 %" });

  // Dragging "Drag a note to move it." moves it.
  const note = await find(d, (e) => e.type === "note" && e.text === "Drag a note to move it.");
  assert.ok(note, "the welcome note is there");
  const from = await screenOfElement(app, note.id, 0.5, 0.8);
  await pointerDrag(app.env, from, { x: from.x + 40, y: from.y + 60 });
  const movedNote = await waitFor(async () => {
    const now = await find(d, (e) => e.id === note.id);
    return now.y > note.y + 20 ? now : null;
  }, { what: "the moved note" });
  assert.ok(movedNote.x > note.x + 10);

  // Moving the "Shapes and arrows" frame by its title takes its shapes along.
  const frame = await find(d, (e) => e.type === "frame" && e.text.startsWith("Shapes and arrows"));
  const capture = await find(d, (e) => e.type === "shape" && e.text === "Capture");
  const title = await d.executeScript(
    `const t = document.querySelector('[data-element-id="' + arguments[0] + '"] [data-frame-title]').getBoundingClientRect(); return { x: t.left + 20, y: t.top + t.height / 2 };`,
    frame.id,
  );
  const o = windowOrigin(app.env);
  const t0 = { x: Math.round(o.x + title.x), y: Math.round(o.y + title.y) };
  await pointerDrag(app.env, t0, { x: t0.x, y: t0.y + 80 });
  const movedFrame = await waitFor(async () => {
    const now = await find(d, (e) => e.id === frame.id);
    return now.y > frame.y + 20 ? now : null;
  }, { what: "the moved frame" });
  const movedCapture = await find(d, (e) => e.id === capture.id);
  assert.equal(Math.round(movedCapture.y - capture.y), Math.round(movedFrame.y - frame.y), "the shape moved with its frame");

  // A frame drawn below everything, titled, then exported through the save dialog.
  await (await d.findElement(By.css("[data-canvas-chrome] button[data-tool=frame]"))).click();
  await pointerDrag(app.env, await hostPoint(0.3, 0.78), await hostPoint(0.5, 0.9));
  await waitFor(async () => (await d.switchTo().activeElement().getAttribute("aria-label")) === "Frame title", { what: "the frame title field" });
  await d.actions().sendKeys("Export me").perform();
  xdotool(app.env, "key", "Return");
  const drawnFrame = await waitFor(() => find(d, (e) => e.type === "frame" && e.text === "Export me"), { what: "the titled frame" });

  const target = join(home.root, "exported.png");
  writeFileSync(answer, target + "\n");
  const exportMenu = await waitFor(async () => (await d.findElements(By.xpath(`//*[@role='toolbar' and @aria-label='Style']//button[normalize-space()='Export as image']`)))[0], { what: "the style bar" });
  await exportMenu.click();
  await (await d.findElement(By.xpath(`//*[@role='menu']//button[normalize-space()='Download as image']`))).click();
  await waitFor(() => existsSync(target), { what: "the exported file" });
  await waitFor(async () => (await toasts(d)).some((t) => t.includes("Image exported")), { what: "the export notice" });
  assert.match(readFileSync(log, "utf8"), /^Export me\.png$/m);
  const image = readPng(readFileSync(target));
  // A frame alone exports its own box, at twice the screen's pixels.
  assert.equal(image.w, Math.ceil(drawnFrame.w) * 2);
  assert.equal(image.h, Math.ceil(drawnFrame.h) * 2);
  assert.ok(image.distinct > 3, "the image is not one colour");

  // A cancelled save dialog shows no notice.
  writeFileSync(answer, "cancel\n");
  const exportedBefore = (await toasts(d)).filter((t) => t.includes("Image exported")).length;
  await (await d.findElement(By.xpath(`//*[@role='toolbar' and @aria-label='Style']//button[normalize-space()='Export as image']`))).click();
  await (await d.findElement(By.xpath(`//*[@role='menu']//button[normalize-space()='Download as image']`))).click();
  await waitFor(() => readFileSync(log, "utf8").trim().split("\n").length === 2, { what: "the second save dialog" });
  await sleep(800);
  assert.ok((await toasts(d)).filter((t) => t.includes("Image exported")).length <= exportedBefore, "no notice after a cancel");

  // A picture pasted from the system clipboard lands where the pointer is.
  const picture = join(home.root, "picture.png");
  writeFileSync(picture, png(60, 40));
  const clip = spawn("xclip", ["-selection", "clipboard", "-t", "image/png", "-i", picture], { env: app.env, stdio: "ignore" });
  await sleep(400);
  xdotool(app.env, "key", "Escape");
  const at = await hostPoint(0.7, 0.3);
  await pointerClick(app.env, at);
  xdotool(app.env, "key", "ctrl+v");
  await waitFor(async () => (await drawn(d)).filter((e) => e.type === "image").length === 1, { what: "the pasted picture" });
  clip.kill();

  // A picture and a PDF dropped together from another program: the PDF
  // becomes a note holding it as an attachment, one step further on.
  const pdf = join(home.root, "plan.pdf");
  writeFileSync(pdf, "%PDF-1.4\n%%EOF\n");
  const helper = join(home.root, "drag-source");
  const cc = spawnSync("sh", ["-c", `cc -o '${helper}' '${join(repo, "e2e/lib/drag-source.c")}' $(pkg-config --cflags --libs gtk+-3.0)`], { encoding: "utf8" });
  assert.equal(cc.status, 0, cc.stderr);
  source = spawn(helper, ["1380", "60", pathToFileURL(picture).href, pathToFileURL(pdf).href], { env: app.env, stdio: ["ignore", "pipe", "ignore"] });
  await new Promise((resolve) => source.stdout.once("data", resolve));
  await sleep(500);
  await pointerDrag(app.env, { x: 1480, y: 160 }, await hostPoint(0.2, 0.3), 20);
  await waitFor(async () => (await drawn(d)).filter((e) => e.type === "image").length === 2, { what: "the dropped picture" });
  await waitFor(
    () => d.executeScript(`return [...document.querySelectorAll("[data-canvas-host] .qv-attachment-name")].some((n) => n.textContent === "plan.pdf")`),
    { what: "the PDF in a note", timeout: 30000 },
  );

  // The note's menu on the style bar shows it in the page: page mode lists it.
  const pdfNote = await find(d, (e) => e.type === "note" && e.text.includes("plan.pdf"));
  xdotool(app.env, "key", "Escape");
  await pointerClick(app.env, await screenOfElement(app, pdfNote.id, 0.5, 0.05));
  await (await waitFor(async () => (await d.findElements(By.xpath("//*[@aria-label='Style']//button[normalize-space()='Note menu']")))[0], { what: "the note menu" })).click();
  await (await waitFor(async () => (await d.findElements(By.xpath("//*[@role='menu']//button[normalize-space()='Show in page']")))[0], { what: "Show in page" })).click();
  await (await d.findElement(By.xpath("//*[@aria-label='View mode']//button[normalize-space()='Page']"))).click();
  await waitFor(
    () => d.executeScript(`return [...document.querySelectorAll(".ProseMirror .qv-attachment-name")].some((n) => n.textContent === "plan.pdf")`),
    { what: "the note shown in the page", timeout: 30000 },
  );
});
