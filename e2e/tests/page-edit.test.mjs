// A page edit end to end: type into the welcome page, quit through the
// window's close, start again and find exactly what was typed, in the page
// and in the database file.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { createRequire } from "node:module";
import { By, Key } from "selenium-webdriver";
import { freshHome, launch, waitFor, repo, quitLikeAUser, createWorkspaceFromSetup, withProgram } from "../lib/harness.mjs";

const home = freshHome();
after(() => home.cleanup());


/** The editor's blocks as "depth type text" lines, from the live page. */
const outline = (d) =>
  d.executeScript(`
    const root = document.querySelector(".ProseMirror");
    if (!root) return null;
    return [...root.querySelectorAll("[data-node-type=blockContainer]")].map((block) => {
      let depth = 0;
      for (let el = block.parentElement; el && el !== root; el = el.parentElement)
        if (el.matches("[data-node-type=blockContainer]")) depth++;
      const content = block.querySelector(":scope > [data-content-type]");
      return depth + " " + (content ? content.getAttribute("data-content-type") : "?") + " " + (content ? content.textContent.trim() : "");
    }).join("\\n");
  `);

test("typed text, a list and an indent survive a restart", async () => {
  let app = await launch(home);
  let pageUrl;
  let text;
  try {
    const d = app.driver;
    pageUrl = await createWorkspaceFromSetup(d);
    const editor = await waitFor(async () => (await d.findElements(By.css(".ProseMirror[contenteditable=true]")))[0], { what: "the editor" });
    // Put the caret at the end of the page's last block, then type.
    await editor.click();
    await d.executeScript(`document.querySelector(".ProseMirror").editor.commands.focus("end")`);
    await new Promise((r) => setTimeout(r, 200));
    const type = async (...keys) => {
      await editor.sendKeys(...keys);
      await new Promise((r) => setTimeout(r, 150));
    };
    await type(Key.ENTER, "First typed paragraph", Key.ENTER, "Second typed paragraph", Key.ENTER);
    await type("- ", "a list item", Key.ENTER, "nested item");
    const pause = () => new Promise((r) => setTimeout(r, 800)); // a pause closes the undo step
    await pause();
    await type(Key.TAB);
    const indented = (await outline(d)).split("\n").slice(-2);
    assert.deepEqual(indented, ["0 bulletListItem a list item", "1 bulletListItem nested item"]);
    await pause();
    await type(Key.chord(Key.CONTROL, "z"));
    await new Promise((r) => setTimeout(r, 300));
    text = await outline(d);
    const tail = text.split("\n").slice(-4);
    assert.deepEqual(tail, [
      "0 paragraph First typed paragraph",
      "0 paragraph Second typed paragraph",
      "0 bulletListItem a list item",
      "0 bulletListItem nested item",
    ]);
    await quitLikeAUser(app);
  } finally {
    await app.quit();
  }

  // The database file holds the page document with the typed text.
  const require = createRequire(join(repo, "web/package.json"));
  const Database = require("better-sqlite3");
  const Y = require("yjs");
  const db = new Database(join(home.env.XDG_DATA_HOME, "app.norvane.desktop", "norvane.sqlite3"), { readonly: true });
  const pageId = pageUrl.split("/p/")[1];
  const name = `ws:${pageUrl.split("/w/")[1].split("/")[0]}:page:${pageId}`;
  const doc = new Y.Doc();
  const snap = db.prepare("SELECT * FROM doc_snapshot WHERE name = ?").get(name);
  if (snap) Y.applyUpdate(doc, snap.state ?? snap.snapshot ?? snap.data);
  for (const row of db.prepare("SELECT * FROM doc_update WHERE name = ? ORDER BY seq").all(name)) Y.applyUpdate(doc, row.update ?? row.data);
  db.close();
  const stored = doc.getXmlFragment("content").toString();
  assert.match(stored, /Second typed paragraph/);
  assert.match(stored, /nested item/);

  await withProgram(home, async (d) => {
    await waitFor(async () => (await d.getCurrentUrl()) === pageUrl, { what: "the same page after the restart" });
    const again = await waitFor(async () => {
      const t = await outline(d);
      return t && t.includes("nested item") ? t : null;
    }, { what: "the page content" });
    assert.equal(again, text);
  });
});
