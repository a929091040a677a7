// The formatting toolbar and link editing as a user works them: a word made
// bold and another linked from the toolbar, the link edited and then removed
// from the link toolbar (which also shows for a hovered link); the bold word still bold after a restart.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { By, Key } from "selenium-webdriver";
import { freshHome, waitFor, createWorkspaceFromSetup, withProgram } from "../lib/harness.mjs";
import { editorAtEnd } from "../lib/editor.mjs";
import { windowOrigin } from "../lib/pointer.mjs";
import { spawnSync } from "node:child_process";

const home = freshHome();
after(() => home.cleanup());
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function toolbarButton(d, label) {
  return waitFor(async () => (await d.findElements(By.css(`[data-testid=formatting-toolbar] button[aria-label="${label}"]`)))[0], { what: `the toolbar's ${label}` });
}

/** Keys to whatever has the focus, as a keyboard sends them (no focusing click first). */
const keys = (d, ...k) => d.actions().sendKeys(...k).perform();

const anchors = (d) => d.executeScript(`return [...document.querySelectorAll(".ProseMirror a")].map((a) => a.textContent + " " + a.getAttribute("href"))`);

test("bold and a link from the formatting toolbar, the link edited and removed", async () => {
  let pageUrl;
  await withProgram(home, { closeLikeAUser: true }, async (d, app) => {
    pageUrl = await createWorkspaceFromSetup(d);
    const editor = await editorAtEnd(d);
    await editor.sendKeys(Key.ENTER, "Link this and make bold");
    await editor.sendKeys(Key.chord(Key.CONTROL, Key.SHIFT, Key.ARROW_LEFT));
    await (await toolbarButton(d, "Bold")).click();
    await waitFor(() => d.executeScript(`return [...document.querySelectorAll(".ProseMirror strong")].some((s) => s.textContent === "bold")`), { what: "the bold word" });

    // Double-click the first word, as a hand does.
    const word = await d.executeScript(`
      const p = [...document.querySelectorAll(".ProseMirror [data-content-type=paragraph]")].find((c) => c.textContent.startsWith("Link this"));
      const range = document.createRange();
      range.setStart(p.firstChild.nodeType === 3 ? p.firstChild : p.firstChild.firstChild, 1);
      range.setEnd(p.firstChild.nodeType === 3 ? p.firstChild : p.firstChild.firstChild, 2);
      const r = range.getBoundingClientRect();
      return [r.left + r.width / 2, r.top + r.height / 2];`);
    const origin = windowOrigin(app.env);
    spawnSync("xdotool", ["mousemove", String(Math.round(origin.x + word[0])), String(Math.round(origin.y + word[1])), "click", "--repeat", "2", "--delay", "80", "1"], { env: app.env });
    await waitFor(async () => (await d.executeScript("return window.getSelection().toString()")).trim() === "Link", { what: "the first word selected" });
    await (await toolbarButton(d, "Link")).click();
    const field = await waitFor(async () => (await d.findElements(By.css("[role=dialog][aria-label='Edit link'] input[aria-label='Link address']")))[0], { what: "the link editor" });
    await waitFor(async () => (await d.executeScript("return document.activeElement?.getAttribute('aria-label')")) === "Link address", { what: "the focused address field" });
    await field.sendKeys("example.com", Key.ENTER);
    await waitFor(async () => (await anchors(d)).includes("Link https://example.com"), { what: "the linked word" });

    // The caret in the link shows the link toolbar: Edit, then Remove link.
    await keys(d, Key.ARROW_LEFT, Key.ARROW_LEFT);
    const edit = await waitFor(async () => (await d.findElements(By.xpath("//*[@role='toolbar'][@aria-label='Link']//button[normalize-space()='Edit']")))[0], { what: "the link toolbar" });
    await edit.click();
    const again = await waitFor(async () => (await d.findElements(By.css("input[aria-label='Link address']")))[0], { what: "the link editor again" });
    await waitFor(async () => (await again.getAttribute("value")) === "https://example.com", { what: "the current address" });
    await waitFor(async () => (await d.executeScript("return document.activeElement?.getAttribute('aria-label')")) === "Link address", { what: "the focused field" });
    await again.sendKeys(Key.END, ..."https://example.com".split("").map(() => Key.BACK_SPACE), "norvane.test/notes", Key.ENTER);
    await waitFor(async () => (await anchors(d)).includes("Link https://norvane.test/notes"), { what: "the edited link" });

    // Hover: with the caret away from the link, resting the pointer on it shows
    // the toolbar; leaving hides it again.
    const linkToolbar = async () => (await d.findElements(By.css("[role=toolbar][aria-label='Link']"))).length > 0;
    await keys(d, Key.END);
    const away = { x: origin.x + 4, y: origin.y + 4 };
    spawnSync("xdotool", ["mousemove", String(away.x), String(away.y)], { env: app.env });
    await waitFor(async () => !(await linkToolbar()), { what: "no link toolbar with the caret and pointer away", timeout: 10000 });
    const linkBox = await d.executeScript(`const r = document.querySelector(".ProseMirror a").getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];`);
    spawnSync("xdotool", ["mousemove", String(Math.round(origin.x + linkBox[0])), String(Math.round(origin.y + linkBox[1]))], { env: app.env });
    await waitFor(linkToolbar, { what: "the link toolbar over the hovered link", timeout: 10000 });
    spawnSync("xdotool", ["mousemove", String(away.x), String(away.y)], { env: app.env });
    await waitFor(async () => !(await linkToolbar()), { what: "the link toolbar hidden after leaving", timeout: 10000 });

    await keys(d, Key.HOME, Key.ARROW_RIGHT);
    const remove = await waitFor(async () => (await d.findElements(By.xpath("//*[@role='toolbar'][@aria-label='Link']//button[normalize-space()='Remove link']")))[0], { what: "Remove link" });
    await remove.click();
    await waitFor(async () => (await anchors(d)).length === 0, { what: "no link left" });
    await sleep(800);
  });

  await withProgram(home, async (d) => {
    await waitFor(async () => (await d.getCurrentUrl()) === pageUrl, { what: "the same page after the restart", timeout: 30000 });
    await waitFor(() => d.executeScript(`return [...document.querySelectorAll(".ProseMirror strong")].some((s) => s.textContent === "bold")`), { what: "the bold word after the restart", timeout: 30000 });
    assert.deepEqual(await anchors(d), []);
    assert.ok((await d.executeScript(`return document.querySelector(".ProseMirror").textContent`)).includes("Link this and make bold"));
  });
});
