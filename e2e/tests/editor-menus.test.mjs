// The typed menus as a new user meets them: "/" for a heading and a to-do,
// "[[" to link another page, "@" for a date, ":" for an emoji; all there
// after a restart.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { By, Key } from "selenium-webdriver";
import { freshHome, launch, waitFor, quitLikeAUser, createWorkspaceFromSetup, withProgram } from "../lib/harness.mjs";
import { caretToEnd, editorAtEnd, insertFromMenu } from "../lib/editor.mjs";

const home = freshHome();
after(() => home.cleanup());

const menuRows = (d) => d.executeScript(`return [...document.querySelectorAll(".qv-menu-surface[data-state=open] [role=option] .qv-menu-text")].map((r) => r.textContent)`);

async function openMenu(d, editor, typed, what) {
  await caretToEnd(d);
  await editor.sendKeys(Key.ENTER, typed);
  return waitFor(async () => {
    const rows = await menuRows(d);
    return rows.length > 0 ? rows : null;
  }, { what, timeout: 30000 });
}

const lastBlocks = (d, n) =>
  d.executeScript(
    `return [...document.querySelectorAll(".ProseMirror [data-node-type=blockContainer] > [data-content-type]")].slice(-${n}).map((c) => c.dataset.contentType + " " + c.textContent.trim())`,
  );

test("slash, page link, mention and emoji menus insert what they offer and it stays after a restart", async () => {
  let app = await launch(home);
  let pageUrl;
  let linked;
  try {
    const d = app.driver;
    pageUrl = await createWorkspaceFromSetup(d);
    const editor = await editorAtEnd(d);

    // An empty block draws its hint on the caret's line: typing the first character keeps its height.
    await editor.sendKeys(Key.ENTER);
    const emptyHeight = await waitFor(() => d.executeScript(`const c = document.querySelector(".ProseMirror .qv-ph-focus"); return c ? c.getBoundingClientRect().height : null`), { what: "the empty block's hint" });
    const hintTop = await d.executeScript(`const c = document.querySelector(".ProseMirror .qv-ph-focus"); return Math.round(c.getBoundingClientRect().top)`);
    const caretTop = await d.executeScript(`const v = document.querySelector(".ProseMirror").editor.view; return Math.round(v.coordsAtPos(v.state.selection.from).top)`);
    await editor.sendKeys("x");
    const typedHeight = await d.executeScript(`const v = document.querySelector(".ProseMirror").editor.view; let n = v.domAtPos(v.state.selection.from).node; if (n.nodeType === 3) n = n.parentElement; return n.closest("[data-content-type]").getBoundingClientRect().height`);
    assert.equal(typedHeight, emptyHeight);
    assert.ok(Math.abs(caretTop - hintTop) < 12, `caret ${caretTop}, hint ${hintTop}`);
    await editor.sendKeys(Key.BACK_SPACE, Key.BACK_SPACE);

    await insertFromMenu(d, editor, "hea");
    await editor.sendKeys("Plans");
    await insertFromMenu(d, editor, "todo");
    await editor.sendKeys("Call the bank");
    await waitFor(async () => JSON.stringify(await lastBlocks(d, 2)) === JSON.stringify(["heading Plans", "checkListItem Call the bank"]), { what: "a heading and a to-do" });

    const pages = await openMenu(d, editor, "[[", "the page-link menu");
    linked = pages[0];
    await editor.sendKeys(Key.ENTER);
    await waitFor(() => d.executeScript(`return document.querySelectorAll(".ProseMirror [data-node-type=pageMention]").length > 0`), { what: "a page mention" });

    await editor.sendKeys(" due ");
    await editor.sendKeys("@tom");
    await waitFor(async () => (await menuRows(d)).some((r) => r.startsWith("Tomorrow")), { what: "Tomorrow offered" });
    await editor.sendKeys(Key.ENTER);
    await waitFor(() => d.executeScript(`return document.querySelectorAll(".ProseMirror [data-node-type=dateMention]").length === 1`), { what: "a date mention" });

    await editor.sendKeys(":smile");
    await waitFor(async () => (await menuRows(d)).some((r) => r.includes(":smile:")), { what: "the emoji menu", timeout: 30000 });
    await editor.sendKeys(Key.ENTER);
    await waitFor(() => d.executeScript(`return document.querySelector(".ProseMirror").textContent.includes("😄")`), { what: "the emoji" });
    assert.equal(await d.executeScript(`return document.querySelector(".ProseMirror").textContent.includes(":smile")`), false);
    await new Promise((r) => setTimeout(r, 800));
    await quitLikeAUser(app);
  } finally {
    await app.quit();
  }

  await withProgram(home, async (d) => {
    await waitFor(async () => (await d.getCurrentUrl()) === pageUrl, { what: "the same page after the restart", timeout: 30000 });
    await waitFor(() => d.executeScript(`return document.querySelectorAll(".ProseMirror [data-node-type=dateMention]").length === 1`), { what: "the date mention again", timeout: 30000 });
    const text = await d.executeScript(`return document.querySelector(".ProseMirror").textContent`);
    assert.ok(text.includes("Plans") && text.includes("Call the bank") && text.includes("😄"), text);
    assert.ok(text.includes(linked), `${linked} in ${text}`);
    assert.ok(await d.findElement(By.css(".ProseMirror [data-content-type=checkListItem]")));
  });
});
