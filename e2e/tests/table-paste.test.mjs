// Selecting cells with Shift and the arrows (outlined along the selection's
// edges), copying them and pasting at another cell: the table grows to take
// them, and one undo takes the paste back.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { Key } from "selenium-webdriver";
import { freshHome, waitFor, createWorkspaceFromSetup, withProgram } from "../lib/harness.mjs";
import { editorAtEnd, insertFromMenu } from "../lib/editor.mjs";

const home = freshHome();
after(() => home.cleanup());

const rows = (d) => d.executeScript(`return [...document.querySelectorAll(".qv-table tr")].map((r) => [...r.cells].map((c) => c.textContent))`);

test("cells copied from a table and pasted at its last cell grow the table; undo takes the paste back", async () => {
  await withProgram(home, async (d) => {
    await createWorkspaceFromSetup(d);
    const editor = await editorAtEnd(d);
    await insertFromMenu(d, editor, "table");
    await waitFor(async () => (await rows(d))?.length === 3, { what: "a 3 by 3 table" });
    await editor.sendKeys("a", Key.TAB, "b", Key.TAB, "c", Key.TAB, "d", Key.TAB, "e");
    await waitFor(async () => JSON.stringify((await rows(d))[1]) === JSON.stringify(["d", "e", ""]), { what: "the typed cells" });

    // Shift with the arrows selects cells from the caret's cell: the first two rows' first two cells.
    await d.executeScript(`
      const e = document.querySelector(".ProseMirror").editor;
      const cell = document.querySelector(".qv-table table").rows[0].cells[0];
      e.chain().focus().setTextSelection(e.view.posAtDOM(cell, 0) + 1).run();
    `);
    await d.actions().keyDown(Key.SHIFT).sendKeys(Key.ARROW_RIGHT).sendKeys(Key.ARROW_DOWN).keyUp(Key.SHIFT).perform();
    await waitFor(
      () => d.executeScript(`const c = document.querySelector(".qv-table table").rows; return c[0].cells[0].classList.contains("qv-sel-t") && c[0].cells[0].classList.contains("qv-sel-l") && c[1].cells[1].classList.contains("qv-sel-b") && c[1].cells[1].classList.contains("qv-sel-r")`),
      { what: "the selection's outline" },
    );
    await editor.sendKeys(Key.chord(Key.CONTROL, "c"));

    // Paste at the last cell: two rows and one column are added.
    await d.executeScript(`
      const e = document.querySelector(".ProseMirror").editor;
      const cells = document.querySelector(".qv-table table").rows;
      e.chain().focus().setTextSelection(e.view.posAtDOM(cells[2].cells[2], 0)).run();
    `);
    await editor.sendKeys(Key.chord(Key.CONTROL, "v"));
    await waitFor(async () => (await rows(d)).length === 4, { what: "the table grown by the paste", timeout: 30000 });
    assert.deepEqual(await rows(d), [
      ["a", "b", "c", ""],
      ["d", "e", "", ""],
      ["", "", "a", "b"],
      ["", "", "d", "e"],
    ]);

    await editor.sendKeys(Key.chord(Key.CONTROL, "z"));
    await waitFor(async () => JSON.stringify(await rows(d)) === JSON.stringify([["a", "b", "c"], ["d", "e", ""], ["", "", ""]]), { what: "the paste undone" });
  });
});
