// Rich blocks as a new user meets them: the welcome page's mention, ticking a
// to-do, inline and block equations; all there after a restart.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { By, Key } from "selenium-webdriver";
import { freshHome, waitFor, createWorkspaceFromSetup, withProgram } from "../lib/harness.mjs";
import { caretToEnd, editorAtEnd } from "../lib/editor.mjs";

const home = freshHome();
after(() => home.cleanup());

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

test("mentions, to-dos and equations work and survive a restart", async () => {
  let pageUrl;
  await withProgram(home, { closeLikeAUser: true }, async (d) => {
    pageUrl = await createWorkspaceFromSetup(d);
    const editor = await editorAtEnd(d);

    // The welcome page's canvas mention reads as the page's title.
    const sentence = await waitFor(
      () => d.executeScript(`return [...document.querySelectorAll(".ProseMirror [data-content-type]")].map((b) => b.textContent).find((t) => t.includes("Start with the")) ?? null`),
      { what: "the canvas sentence" },
    );
    await waitFor(async () => {
      const text = await d.executeScript(`return [...document.querySelectorAll(".ProseMirror [data-content-type]")].map((b) => b.textContent).find((t) => t.includes("Start with the"))`);
      return text.includes("Start with the Welcome canvas.");
    }, { what: `the mention's title (was ${JSON.stringify(sentence)})` });
    assert.equal(await d.executeScript(`return document.querySelector(".qv-mention .qv-mention-title").textContent`), "Welcome canvas");

    // Ticking the first to-do.
    const box = await d.findElement(By.css(".qv-checkbox"));
    await box.click();
    await waitFor(async () => (await box.getAttribute("aria-checked")) === "true", { what: "the ticked box" });

    // An inline equation and a block equation typed at the end of the page.
    await caretToEnd(d);
    await editor.sendKeys(Key.ENTER, "Area is $x^2$ ");
    await waitFor(() => d.executeScript(`return document.querySelector(".qv-inline-eq[data-state=ready] .katex") !== null`), { what: "the typeset inline equation" });
    await editor.sendKeys(Key.ENTER, "$$ ");
    const source = await waitFor(async () => (await d.findElements(By.css(".qv-eq-popover textarea")))[0], { what: "the equation popover" });
    await source.sendKeys("E=mc^2", Key.ENTER);
    await waitFor(() => d.executeScript(`return document.querySelector(".qv-equation[data-state=ready][data-latex='E=mc^2'] .katex") !== null`), { what: "the typeset block equation" });
    await sleep(800);
  });

  await withProgram(home, async (d) => {
    await waitFor(async () => (await d.getCurrentUrl()) === pageUrl, { what: "the same page after the restart" });
    await waitFor(() => d.executeScript(`return document.querySelector(".qv-checkbox")?.getAttribute("aria-checked") === "true"`), { what: "the to-do still ticked" });
    await waitFor(() => d.executeScript(`return document.querySelector(".qv-inline-eq[data-latex='x^2'][data-state=ready]") !== null`), { what: "the inline equation" });
    await waitFor(() => d.executeScript(`return document.querySelector(".qv-equation[data-latex='E=mc^2'][data-state=ready]") !== null`), { what: "the block equation" });
  });
});
