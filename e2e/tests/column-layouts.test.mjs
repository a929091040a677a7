// Two columns as a user makes them: from the "/" menu, written into side by
// side, resized by the handle between them, a press below the shorter
// column's text starting a new line there; there after a restart.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { By, Key } from "selenium-webdriver";
import { freshHome, waitFor, createWorkspaceFromSetup, withProgram } from "../lib/harness.mjs";
import { editorAtEnd, insertFromMenu } from "../lib/editor.mjs";
import { drag, screenPoint } from "../lib/pointer.mjs";

const home = freshHome();
after(() => home.cleanup());
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const columnTexts = (d) =>
  d.executeScript(`return [...document.querySelectorAll(".nv-column-list .nv-column")].map((c) => c.textContent.trim())`);

test("two columns written side by side and resized survive a restart", async () => {
  let pageUrl;
  await withProgram(home, { closeLikeAUser: true }, async (d, app) => {
    pageUrl = await createWorkspaceFromSetup(d);
    const editor = await editorAtEnd(d);
    await insertFromMenu(d, editor, "2 col");
    await waitFor(() => d.executeScript(`return document.querySelector(".nv-column-list")?.dataset.columns === "2"`), { what: "a layout of two columns" });
    await editor.sendKeys("Left side");
    await d.executeScript(`document.querySelector(".nv-column-list").scrollIntoView({ block: "center" })`);
    await sleep(200);
    const second = await screenPoint(d, app.env, ".nv-column-list .nv-column:last-child [data-content-type=paragraph]", 0.1, 0.5);
    // A press in the second column puts the caret there (pressed again if a busy machine lost it).
    await waitFor(
      async () => {
        await drag(app.env, second, second);
        return d.executeScript(`return !!getSelection().anchorNode?.parentElement?.closest(".nv-column-list .nv-column:last-child")`);
      },
      { what: "the caret in the second column", timeout: 30000 },
    );
    await editor.sendKeys("Right side");
    assert.deepEqual(await columnTexts(d), ["Left side", "Right side"]);
    // Side by side.
    const tops = await d.executeScript(`return [...document.querySelectorAll(".nv-column-list .nv-column")].map((c) => Math.round(c.getBoundingClientRect().top))`);
    assert.equal(tops[0], tops[1]);

    const handle = await screenPoint(d, app.env, ".nv-column-resize");
    await drag(app.env, handle, { x: handle.x + 120, y: handle.y });
    const grow = await waitFor(async () => {
      const g = await d.executeScript(`return [...document.querySelectorAll(".nv-column-list .nv-column")].map((c) => Number(c.style.getPropertyValue("--col-grow")))`);
      return g[0] > 0.55 ? g : null;
    }, { what: "a wider first column" });
    assert.ok(Math.abs(grow[0] + grow[1] - 1) < 0.001, JSON.stringify(grow));

    // With a taller first column, a press below the second column's last block adds a paragraph there.
    await d.executeScript(`const e = document.querySelector(".ProseMirror").editor; const p = document.querySelector(".nv-column-list .nv-column [data-content-type=paragraph]"); e.chain().focus().setTextSelection(e.view.posAtDOM(p, 0) + "Left side".length).run()`);
    await editor.sendKeys(Key.ENTER, "two", Key.ENTER, "three");
    await waitFor(async () => (await columnTexts(d))[0] === "Left sidetwothree", { what: "a taller first column" });
    const below = await screenPoint(d, app.env, ".nv-column-list .nv-column:last-child", 0.5, 0.92);
    await waitFor(
      async () => {
        await drag(app.env, below, below);
        return d.executeScript(`return document.querySelectorAll(".nv-column-list .nv-column:last-child [data-content-type=paragraph]").length === 2`);
      },
      { what: "a paragraph added below the second column's block", timeout: 30000 },
    );
    await editor.sendKeys("Below");
    await waitFor(async () => JSON.stringify(await columnTexts(d)) === JSON.stringify(["Left sidetwothree", "Right sideBelow"]), { what: "the text under the second column" });
    await sleep(800);
  });

  await withProgram(home, async (d) => {
    await waitFor(async () => (await d.getCurrentUrl()) === pageUrl, { what: "the same page after the restart" });
    await waitFor(async () => JSON.stringify(await columnTexts(d)) === JSON.stringify(["Left sidetwothree", "Right sideBelow"]), { what: "the two columns" });
    const first = await d.executeScript(`return Number(document.querySelector(".nv-column-list .nv-column").style.getPropertyValue("--col-grow"))`);
    assert.ok(first > 0.55, String(first));
  });
});
