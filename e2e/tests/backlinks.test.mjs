// Backlinks as a new user meets them: three pages, one linking "Road trip",
// one naming it in plain text; the linked page lists both, and the mention
// is linked and unlinked from its panel.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { By } from "selenium-webdriver";
import { freshHome, waitFor, createWorkspaceFromSetup, withProgram } from "../lib/harness.mjs";
import { pageStoreCall } from "../../bench/store/page-store.mjs";
import { noticeButton } from "../lib/ui.mjs";
import { newPage, openFromSidebar, typeInBody, mentionPage, textOf } from "../lib/pages.mjs";

const home = freshHome();
after(() => home.cleanup());

test("linked and unlinked mentions of a page, linked and undone from its panel", async () => {
  await withProgram(home, async (d) => {
    await createWorkspaceFromSetup(d);
    const road = await newPage(d, "Road trip");
    await newPage(d, "B");
    await mentionPage(d, road);
    await newPage(d, "C");
    await typeInBody(d, "We planned a road trip for the summer");
    // The panel reads the search index, which takes C's text in the background.
    const ws = /\/w\/([^/]+)\//.exec(await d.getCurrentUrl())[1];
    await waitFor(async () => ((await pageStoreCall(d, null, "unlinkedMentions", [ws, road, {}], "store")).result ?? []).length > 0, {
      what: "C's text in the search index",
      timeout: 60000,
    });

    await openFromSidebar(d, "Road trip");
    const count = () => textOf(d, '[data-testid="backlinks-count"]');
    await waitFor(async () => (await count()) === "1", { what: "one backlink", timeout: 20000 });
    const sources = await d.executeScript(`return [...document.querySelectorAll('[data-testid="backlink-group"] > div a')].map((a) => a.textContent)`);
    assert.deepEqual(sources, ["B"]);

    await d.findElement(By.css('[data-testid="unlinked-toggle"]')).click();
    const hit = await waitFor(async () => (await d.findElements(By.css('[data-testid="unlinked-hit"]')))[0], {
      what: "the unlinked mention",
      timeout: 20000,
    });
    const hitText = await d.executeScript("return arguments[0].textContent", hit);
    assert.match(hitText, /^C.*road trip/i);

    await hit.findElement(By.xpath(".//button[normalize-space()='Link']")).click();
    await waitFor(async () => (await d.findElements(By.xpath("//*[normalize-space()='Linked in C']"))).length > 0, { what: "the linked notice" });
    await waitFor(async () => (await d.findElements(By.css('[data-testid="unlinked-hit"]'))).length === 0, { what: "the hit to go" });
    await waitFor(async () => (await count()) === "2", { what: "the backlink of C", timeout: 20000 });

    await (await noticeButton(d, "Linked in C", "Undo")).click();
    await waitFor(async () => (await d.findElements(By.xpath("//*[normalize-space()='Link removed']"))).length > 0, { what: "the undo notice" });
    await waitFor(async () => (await d.findElements(By.css('[data-testid="unlinked-hit"]'))).length === 1, { what: "the hit to return" });
    await waitFor(async () => (await count()) === "1", { what: "the backlink of C to go", timeout: 20000 });
  });
});
