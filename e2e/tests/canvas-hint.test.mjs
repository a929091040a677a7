// The one-time "Canvas mode" hint: not on the page the setup made, shown
// under the view switch on the next page, gone for good after "Got it".
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { By } from "selenium-webdriver";
import { freshHome, waitFor, createWorkspaceFromSetup, withProgram } from "../lib/harness.mjs";
import { newPage } from "../lib/pages.mjs";
import { button } from "../lib/ui.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const home = freshHome();
after(() => home.cleanup());

const hintShown = async (d) => (await d.findElements(By.css("[data-canvas-mode-hint]"))).length > 0;

test("the canvas mode hint shows once, on a page the user opens, until Got it", async () => {
  await withProgram(home, { hints: true, closeLikeAUser: true }, async (d) => {
    await createWorkspaceFromSetup(d);
    await sleep(1500);
    assert.equal(await hintShown(d), false, "no hint on the page the setup made");

    await newPage(d, "Ideas");
    // The hint fades in: its text reads once it is drawn.
    const text = await waitFor(async () => {
      const hint = (await d.findElements(By.css("[data-canvas-mode-hint]")))[0];
      const t = hint ? await hint.getText() : "";
      return t.includes("Canvas mode") ? t : null;
    }, { what: "the canvas mode hint", timeout: 30000 });
    assert.match(text, /Canvas mode/);
    assert.match(text, /See this page as an infinite canvas with notes, shapes and drawings\./);
    await (await button(d, "Got it")).click();
    await waitFor(async () => !(await hintShown(d)), { what: "the hint to close" });

    await newPage(d, "More ideas");
    await sleep(1500);
    assert.equal(await hintShown(d), false, "the hint does not come back");
  });
  await withProgram(home, { hints: true }, async (d) => {
    await waitFor(async () => /\/p\//.test(await d.getCurrentUrl()), { what: "the last page", timeout: 30000 });
    await sleep(1500);
    assert.equal(await hintShown(d), false, "nor after a restart");
  });
});
