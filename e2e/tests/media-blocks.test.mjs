// Media blocks as a new user adds them from the "/" menu: a picture, a file,
// a bookmark and a callout; all there after a restart.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { deflateSync } from "node:zlib";
import { By, Key } from "selenium-webdriver";
import { freshHome, launch, waitFor, quitLikeAUser, createWorkspaceFromSetup } from "../lib/harness.mjs";
import { editorAtEnd, insertFromMenu } from "../lib/editor.mjs";

const home = freshHome();
const files = mkdtempSync(join(tmpdir(), "norvane-media-"));
after(() => home.cleanup());

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** A small opaque PNG. */
function png(width, height) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type), data]);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, sum]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 2;
  const rows = Buffer.concat(Array.from({ length: height }, () => Buffer.concat([Buffer.from([0]), Buffer.alloc(width * 3, 0x60)])));
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk("IHDR", header), chunk("IDAT", deflateSync(rows)), chunk("IEND", Buffer.alloc(0))]);
}

test("a picture, a file, a bookmark and a callout added from the menu survive a restart", async () => {
  const picture = join(files, "sunset.png");
  writeFileSync(picture, png(40, 30));
  const notes = join(files, "notes.txt");
  writeFileSync(notes, "Meeting notes\n".repeat(200));

  let app = await launch(home);
  let pageUrl;
  try {
    const d = app.driver;
    pageUrl = await createWorkspaceFromSetup(d);
    const editor = await editorAtEnd(d);
    const insert = (query) => insertFromMenu(d, editor, query);

    await insert("image");
    const imageInput = await waitFor(async () => (await d.findElements(By.css(".qv-image-block input[type=file]")))[0], { what: "the image upload" });
    await imageInput.sendKeys(picture);
    await waitFor(() => d.executeScript(`const img = document.querySelector(".qv-image-frame img"); return !!img && img.complete && img.naturalWidth > 0`), { what: "the uploaded picture" });
    assert.equal(await d.executeScript(`return document.querySelector(".qv-image-frame img").alt`), "sunset");

    await insert("file");
    const fileInput = await waitFor(async () => (await d.findElements(By.css(".qv-attachment-block input[type=file]")))[0], { what: "the file chooser" });
    await fileInput.sendKeys(notes);
    await waitFor(() => d.executeScript(`return document.querySelector(".qv-attachment-name")?.textContent === "notes.txt"`), { what: "the attachment card" });
    assert.match(await d.executeScript(`return document.querySelector(".qv-attachment-meta").textContent`), /2\.7 KB/);

    await insert("bookmark");
    const link = await waitFor(async () => (await d.findElements(By.css("input[aria-label='Bookmark link']")))[0], { what: "the bookmark field" });
    await link.sendKeys("ftp://example.com", Key.ENTER);
    await waitFor(() => d.executeScript(`return document.querySelector(".qv-bookmark [role=alert]")?.textContent === "Enter a valid web address (https://…)."`), { what: "the address error" });
    await link.clear();
    await link.sendKeys("www.example.com/docs", Key.ENTER);
    await waitFor(() => d.executeScript(`return document.querySelector(".qv-bookmark-host a")?.getAttribute("href") === "https://www.example.com/docs"`), { what: "the bookmark card" });

    await insert("callout");
    await editor.sendKeys("Remember the milk");
    await waitFor(() => d.executeScript(`return document.querySelector(".qv-callout .qv-callout-content")?.textContent === "Remember the milk"`), { what: "the callout" });
    assert.ok(await d.executeScript(`return !!document.querySelector(".qv-callout [aria-label='Change callout icon']")`));
    await sleep(800);
    await quitLikeAUser(app);
  } finally {
    await app.quit();
  }

  app = await launch(home);
  try {
    const d = app.driver;
    await waitFor(async () => (await d.getCurrentUrl()) === pageUrl, { what: "the same page after the restart" });
    // Scrolled down to the new blocks, which draw once near the screen.
    await waitFor(() => d.executeScript(`const b = document.querySelector(".qv-callout"); b?.scrollIntoView(); return !!b`), { what: "the blocks" });
    await waitFor(() => d.executeScript(`const img = document.querySelector(".qv-image-frame img"); return !!img && img.complete && img.naturalWidth > 0`), { what: "the picture" });
    await waitFor(() => d.executeScript(`return document.querySelector(".qv-attachment-name")?.textContent === "notes.txt"`), { what: "the attachment" });
    await waitFor(() => d.executeScript(`return document.querySelector(".qv-bookmark-host")?.textContent.includes("example.com")`), { what: "the bookmark" });
    await waitFor(() => d.executeScript(`return document.querySelector(".qv-callout-content")?.textContent === "Remember the milk"`), { what: "the callout" });
  } finally {
    await app.quit();
  }
});
