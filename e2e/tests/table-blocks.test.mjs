// A table as a user builds it: inserted from the "/" menu, typed into with
// Tab, grown with the add bars (a click and a drag), a column widened by
// dragging its border; a row inserted and a column deleted from the table
// menu with the keys, a row moved by dragging its grip; all there after a
// restart.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { By, Key } from "selenium-webdriver";
import { freshHome, waitFor, createWorkspaceFromSetup, withProgram } from "../lib/harness.mjs";
import { editorAtEnd, insertFromMenu } from "../lib/editor.mjs";
import { drag, screenPoint } from "../lib/pointer.mjs";

const home = freshHome();
after(() => home.cleanup());
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const shape = (d) => d.executeScript(`const t = document.querySelector(".qv-table table"); return t ? [t.rows.length, t.rows[0].cells.length] : null`);

test("a table grown by its bars and a resized column survive a restart", async () => {
  let pageUrl;
  await withProgram(home, { closeLikeAUser: true }, async (d, app) => {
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

    // The row grip of the caret's row opens the row menu; its search finds "Insert above".
    const caretIn = (row, col) =>
      d.executeScript(`const e = document.querySelector(".ProseMirror").editor; const td = document.querySelector(".qv-table table").rows[${row}].cells[${col}]; e.chain().focus().setTextSelection(e.view.posAtDOM(td, 0)).run()`);
    await caretIn(0, 0);
    await waitFor(() => d.executeScript(`return document.querySelector(".qv-table table").rows[0].cells[0].classList.contains("qv-table-active") && !document.querySelector(".qv-table-grip.is-row").hidden`), { what: "the row grip" });
    await d.findElement(By.css(".qv-table-grip.is-row")).click();
    await waitFor(async () => (await d.findElements(By.css('[role=menu][aria-label="Row menu"]'))).length === 1, { what: "the row menu" });
    await waitFor(() => d.executeScript(`return document.activeElement?.classList.contains("qv-table-menu-search")`), { what: "the menu's search field" });
    await d.switchTo().activeElement().sendKeys("above", Key.ENTER);
    await waitFor(async () => JSON.stringify(await shape(d)) === "[5,5]", { what: "a row above the first" });
    // The column menu of "Role": ArrowUp wraps to "Delete".
    await caretIn(1, 1);
    await waitFor(() => d.executeScript(`return document.querySelector(".qv-table table").rows[1].cells[1].classList.contains("qv-table-active")`), { what: "the caret in Role" });
    await d.findElement(By.css(".qv-table-grip.is-column")).click();
    await waitFor(async () => (await d.findElements(By.css('[role=menu][aria-label="Column menu"]'))).length === 1, { what: "the column menu" });
    await waitFor(() => d.executeScript(`return document.activeElement?.classList.contains("qv-table-menu-search")`), { what: "the menu's search field" });
    await d.switchTo().activeElement().sendKeys(Key.ARROW_UP, Key.ENTER);
    await waitFor(async () => JSON.stringify(await shape(d)) === "[5,4]", { what: "the column deleted" });
    assert.equal(await d.executeScript(`return document.querySelector(".qv-table table").rows[1].textContent`), "NameTeam");
    // Dragging that row's grip below the last row moves it there.
    await caretIn(1, 0);
    await waitFor(() => d.executeScript(`return document.querySelector(".qv-table table").rows[1].cells[0].classList.contains("qv-table-active")`), { what: "the caret in Name" });
    await sleep(200);
    const grip = await at(".qv-table-grip.is-row", 0.5, 0.5);
    const bottom = await at(".qv-table table", 0.5, 1);
    await drag(app.env, grip, { x: grip.x, y: bottom.y - 3 });
    const texts = () => d.executeScript(`return [...document.querySelectorAll(".qv-table tr")].map((r) => r.textContent)`);
    await waitFor(async () => JSON.stringify(await texts()) === JSON.stringify(["", "", "", "", "NameTeam"]), { what: "the row moved to the end" });
    await sleep(800);
  });

  await withProgram(home, async (d) => {
    await waitFor(async () => (await d.getCurrentUrl()) === pageUrl, { what: "the same page after the restart" });
    await waitFor(async () => JSON.stringify(await shape(d)) === "[5,4]", { what: "the table" });
    assert.deepEqual(await d.executeScript(`return [...document.querySelectorAll(".qv-table tr")].map((r) => r.textContent)`), ["", "", "", "", "NameTeam"]);
    assert.ok(await d.executeScript(`return !!document.querySelector(".qv-table td[data-colwidth]")`));
  });
});
