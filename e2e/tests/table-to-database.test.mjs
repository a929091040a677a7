// A table turned into a database from its block menu: the page shows the new
// inline database with the table's text as its rows; one undo brings the
// table back. A database block's "Delete database" moves it to the trash.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { By, Key } from "selenium-webdriver";
import { freshHome, waitFor, createWorkspaceFromSetup, withProgram } from "../lib/harness.mjs";
import { blockMenuRow, editorAtEnd, insertFromMenu } from "../lib/editor.mjs";
import { runFromPalette } from "../lib/ui.mjs";

const home = freshHome();
after(() => home.cleanup());

test("a table becomes an inline database from the block menu, and undo brings the table back", async () => {
  await withProgram(home, async (d, app) => {
    await createWorkspaceFromSetup(d);
    const editor = await editorAtEnd(d);
    await insertFromMenu(d, editor, "table");
    await waitFor(() => d.executeScript(`return document.querySelectorAll(".qv-table tr").length === 3`), { what: "a 3 by 3 table" });
    await editor.sendKeys("Ada", Key.TAB, "Lovelace", Key.ENTER, "Grace");

    // The real pointer over the first cell brings the block handle; a click on its grip opens the block menu.
    const row = await blockMenuRow(d, app, ".qv-table", ".qv-table td", 0.5, "Turn into database");
    await row.click();

    await waitFor(() => d.executeScript(`return document.querySelector("[data-inline-database]") !== null && document.querySelector(".qv-table") === null`), { what: "the inline database in the table's place", timeout: 30000 });
    await waitFor(
      () => d.executeScript(`const t = document.querySelector("[data-inline-database]").textContent; return t.includes("Ada") && t.includes("Lovelace") && t.includes("Grace")`),
      { what: "the table's text in the database", timeout: 30000 },
    );

    await d.executeScript(`document.querySelector(".ProseMirror").editor.commands.focus()`);
    await editor.sendKeys(Key.chord(Key.CONTROL, "z"));
    await waitFor(() => d.executeScript(`return document.querySelector(".qv-table")?.textContent === "AdaLovelaceGrace"`), { what: "the table back after undo", timeout: 30000 });
    assert.equal(await d.executeScript(`return document.querySelector("[data-inline-database]")`), null);
  });
});

test("Delete database in a database block's menu moves the database to the trash and removes the block", async () => {
  const own = freshHome();
  try {
    await withProgram(own, async (d, app) => {
      await createWorkspaceFromSetup(d);
      const editor = await editorAtEnd(d);
      await insertFromMenu(d, editor, "database");
      const dbId = await waitFor(() => d.executeScript(`return document.querySelector(".qv-database [data-inline-database]") && document.querySelector(".qv-database")?.getAttribute("data-database-id")`), {
        what: "the new database block",
        timeout: 30000,
      });

      const row = await blockMenuRow(d, app, ".qv-database", ".qv-database", 0.1, "Delete database");
      await row.click();

      await waitFor(() => d.executeScript(`return document.querySelector(".qv-database") === null`), { what: "the block removed", timeout: 30000 });
      await waitFor(async () => (await d.findElements(By.xpath("//*[normalize-space()='Moved to trash']"))).length > 0, { what: "the Moved to trash notice" });
      // The palette's "Open trash" lists it.
      await runFromPalette(d, "Open trash");
      await waitFor(async () => (await d.findElements(By.css(`[aria-label="Trashed items"] [data-trash-id="${dbId}"]`))).length === 1, { what: "the database in the trash", timeout: 30000 });
    });
  } finally {
    own.cleanup();
  }
});
