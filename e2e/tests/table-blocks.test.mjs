// A table as a user builds it: inserted from the "/" menu, typed into with
// Tab, grown with the add bars (a click and a drag), a column widened by
// dragging its border; all there after a restart.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { By, Key } from "selenium-webdriver";
import { freshHome, launch, waitFor, quitLikeAUser, createWorkspaceFromSetup } from "../lib/harness.mjs";
import { editorAtEnd, insertFromMenu } from "../lib/editor.mjs";
import { drag, screenPoint } from "../lib/pointer.mjs";

const home = freshHome();
after(() => home.cleanup());
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const shape = (d) => d.executeScript(`const t = document.querySelector(".qv-table table"); return t ? [t.rows.length, t.rows[0].cells.length] : null`);

test("a table grown by its bars and a resized column survive a restart", async () => {
  let app = await launch(home);
  let pageUrl;
  try {
    const d = app.driver;
    pageUrl = await createWorkspaceFromSetup(d);
    const editor = await editorAtEnd(d);
    await insertFromMenu(d, editor, "table");
    await waitFor(async () => JSON.stringify(await shape(d)) === "[3,3]", { what: "a 3 by 3 table" });
    await editor.sendKeys("Name", Key.TAB, "Role", Key.TAB, "Team");
    assert.equal(await d.executeScript(`return document.querySelector(".qv-table tr").textContent`), "NameRoleTeam");

    await d.executeScript(`document.querySelector(".qv-table").scrollIntoView({ block: "center" })`);
    await sleep(300);
    const at = (selector, fx, fy) => screenPoint(d, app.env, selector, fx, fy);
    // A click on the row bar adds one row.
    const rowBar = await at(".qv-table-add.is-row", 0.5, 0.5);
    await drag(app.env, rowBar, rowBar);
    await waitFor(async () => JSON.stringify(await shape(d)) === "[4,3]", { what: "a fourth row" });
    // Dragging the column bar to the right adds columns by steps of a column's width.
    const colBar = await at(".qv-table-add.is-column", 0.5, 0.5);
    const colWidth = await d.executeScript(`return document.querySelector(".qv-table td").getBoundingClientRect().width`);
    await drag(app.env, colBar, { x: colBar.x + Math.round(colWidth * 2.3), y: colBar.y });
    await waitFor(async () => JSON.stringify(await shape(d)) === "[4,5]", { what: "two more columns" });
    // Dragging the first column's right border widens it.
    const border = await at(".qv-table td", 1, 0.5);
    await drag(app.env, { x: border.x - 2, y: border.y }, { x: border.x + 80, y: border.y });
    const width = await waitFor(() => d.executeScript(`return document.querySelector(".qv-table col")?.style.width || null`), { what: "a stored column width" });
    assert.match(width, /px$/);
    await sleep(800);
    await quitLikeAUser(app);
  } finally {
    await app.quit();
  }

  app = await launch(home);
  try {
    const d = app.driver;
    await waitFor(async () => (await d.getCurrentUrl()) === pageUrl, { what: "the same page after the restart" });
    await waitFor(async () => JSON.stringify(await shape(d)) === "[4,5]", { what: "the table" });
    assert.equal(await d.executeScript(`return document.querySelector(".qv-table tr").textContent`), "NameRoleTeam");
    assert.ok(await d.executeScript(`return !!document.querySelector(".qv-table td[data-colwidth]")`));
  } finally {
    await app.quit();
  }
});
