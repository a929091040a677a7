// A page shown as a canvas: its page note carries the page title, which a
// double press on the note makes editable; the new title is the page's.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { By } from "selenium-webdriver";
import { freshHome, waitFor, createWorkspaceFromSetup, withProgram } from "../lib/harness.mjs";
import { newPage } from "../lib/pages.mjs";
import { canvasHost, pointerClick, screenOfElement } from "../lib/canvas.mjs";

const home = freshHome();
after(() => home.cleanup());

test("the page note's title is edited on the canvas and renames the page", async () => {
  await withProgram(home, async (d, app) => {
    await createWorkspaceFromSetup(d);
    await newPage(d, "Plan");
    await (await d.findElement(By.xpath("//*[@aria-label='View mode']//button[normalize-space()='Canvas']"))).click();
    await canvasHost(d);
    const note = '[data-element-id="page"]';
    await waitFor(() => d.executeScript(`return document.querySelector('${note} h1')?.textContent === "Plan"`), { what: "the title on the page note" });
    // A first click gives the window the pointer; a double press starts editing at the title.
    await pointerClick(app.env, await screenOfElement(app, "page", 0.5, 0.6));
    await pointerClick(app.env, await screenOfElement(app, "page", 0.5, 0.6), 2);
    const titleField = `${note} textarea[aria-label='Page title']`;
    await waitFor(async () => (await d.findElements(By.css(titleField))).length > 0, { what: "the title editor" });
    // The note's editor is made on the press and then takes the caret; move to the title only after that.
    await waitFor(() => d.executeScript(`return !!document.activeElement?.closest('${note}')`), { what: "the note's editor focused", timeout: 30000 });
    await d.executeScript(`const t = document.querySelector(arguments[0]); t.focus(); t.select()`, titleField);
    await d.actions().sendKeys("Roadmap").perform();
    await waitFor(() => d.executeScript(`return document.querySelector(arguments[0])?.value === "Roadmap"`, titleField), {
      what: "the typed title",
      timeout: 30000,
    });
    // The rename reaches the tree through the page's save: background work on a loaded machine.
    await waitFor(
      async () => (await d.findElements(By.xpath("//nav[@aria-label='Sidebar']//*[normalize-space()='Roadmap']"))).length > 0,
      { what: "the new title in the sidebar", timeout: 30000 },
    );
  });
});
