// Media blocks as a new user adds them from the "/" menu: a picture, a file,
// a bookmark and a callout; all there after a restart.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import { freshHome, waitFor, createWorkspaceFromSetup, withProgram } from "../lib/harness.mjs";
import { editorAtEnd, insertFromMenu } from "../lib/editor.mjs";
import { png } from "../lib/files.mjs";
import { typeOver } from "../lib/ui.mjs";

const home = freshHome();
const files = mkdtempSync(join(tmpdir(), "norvane-media-"));
after(() => home.cleanup());

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

test("a picture, a file, a bookmark and a callout added from the menu survive a restart", async () => {
  const picture = join(files, "sunset.png");
  writeFileSync(picture, png(40, 30));
  const notes = join(files, "notes.txt");
  writeFileSync(notes, "Meeting notes\n".repeat(200));

  let pageUrl;
  await withProgram(home, { closeLikeAUser: true }, async (d) => {
    pageUrl = await createWorkspaceFromSetup(d);
    let editor = await editorAtEnd(d);
    const insert = (query) => insertFromMenu(d, editor, query);

    await insert("image");
    const imageInput = await waitFor(async () => (await d.findElements(By.css(".qv-image-block input[type=file]")))[0], { what: "the image upload" });
    await imageInput.sendKeys(picture);
    await waitFor(() => d.executeScript(`const img = document.querySelector(".qv-image-frame img"); return !!img && img.complete && img.naturalWidth > 0`), { what: "the uploaded picture" });
    assert.equal(await d.executeScript(`return document.querySelector(".qv-image-frame img").alt`), "sunset");
    // A full reload at once, before the save batch is due: the picture is still there with its file.
    await d.get(pageUrl);
    await waitFor(() => d.executeScript(`const img = document.querySelector(".qv-image-frame img"); return !!img && img.complete && img.naturalWidth > 0`), { what: "the picture after a reload" });
    editor = await editorAtEnd(d);

    await insert("file");
    const fileInput = await waitFor(async () => (await d.findElements(By.css(".qv-attachment-block input[type=file]")))[0], { what: "the file chooser" });
    await fileInput.sendKeys(notes);
    await waitFor(() => d.executeScript(`return document.querySelector(".qv-attachment-name")?.textContent === "notes.txt"`), { what: "the attachment card" });
    assert.match(await d.executeScript(`return document.querySelector(".qv-attachment-meta").textContent`), /2\.7 KB/);

    await insert("bookmark");
    const link = await waitFor(async () => (await d.findElements(By.css("input[aria-label='Bookmark link']")))[0], { what: "the bookmark field" });
    await link.sendKeys("ftp://example.com", Key.ENTER);
    await waitFor(() => d.executeScript(`return document.querySelector(".qv-bookmark [role=alert]")?.textContent === "Enter a valid web address (https://…)."`), { what: "the address error" });
    await typeOver(link, "www.example.com/docs", Key.ENTER);
    await waitFor(() => d.executeScript(`return document.querySelector(".qv-bookmark-host a")?.getAttribute("href") === "https://www.example.com/docs"`), { what: "the bookmark card" });

    await insert("callout");
    await editor.sendKeys("Remember the milk");
    await waitFor(() => d.executeScript(`return document.querySelector(".qv-callout .qv-callout-content")?.textContent === "Remember the milk"`), { what: "the callout" });
    assert.ok(await d.executeScript(`return !!document.querySelector(".qv-callout [aria-label='Change callout icon']")`));
    await sleep(800);
  });

  await withProgram(home, async (d) => {
    await waitFor(async () => (await d.getCurrentUrl()) === pageUrl, { what: "the same page after the restart" });
    // Scrolled down to the new blocks, which draw once near the screen.
    await waitFor(() => d.executeScript(`const b = document.querySelector(".qv-callout"); b?.scrollIntoView(); return !!b`), { what: "the blocks" });
    await waitFor(() => d.executeScript(`const img = document.querySelector(".qv-image-frame img"); return !!img && img.complete && img.naturalWidth > 0`), { what: "the picture" });
    await waitFor(() => d.executeScript(`return document.querySelector(".qv-attachment-name")?.textContent === "notes.txt"`), { what: "the attachment" });
    await waitFor(() => d.executeScript(`return document.querySelector(".qv-bookmark-host")?.textContent.includes("example.com")`), { what: "the bookmark" });
    await waitFor(() => d.executeScript(`return document.querySelector(".qv-callout-content")?.textContent === "Remember the milk"`), { what: "the callout" });
  });
});
