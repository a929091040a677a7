// The command palette and the search screen as a new user finds them: Ctrl+K,
// a word of the welcome page's text found under "Content" and opened at its
// block, "Open local graph" on that page, a one-letter prefix listing pages, "New folder" run from the list,
// "Download backup" saving a file, and the search screen's query surviving a reload.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import { createWorkspaceFromSetup, freshHome, waitFor, withProgram } from "../lib/harness.mjs";
import { pageStoreCall } from "../../bench/store/page-store.mjs";

const home = freshHome();
after(() => home.cleanup());
const saveAnswer = join(home.root, "save-answer");
home.env.NORVANE_TEST_SAVE_DIALOG = saveAnswer;

const palette = (d) => d.findElements(By.css('[data-testid="palette"]'));
const sectionItems = (d, section) =>
  d.executeScript(`return [...document.querySelectorAll('[data-section="${section}"] [cmdk-item]')].map((e) => e.textContent)`);

async function openPalette(d) {
  await d.actions().keyDown(Key.CONTROL).sendKeys("k").keyUp(Key.CONTROL).perform();
  await waitFor(async () => (await palette(d)).length > 0, { what: "the palette" });
  return waitFor(async () => (await d.findElements(By.css('[data-testid="palette"] input')))[0], { what: "the palette's field" });
}

test("palette: content hits open at their block, prefixes list pages, commands run, the search screen keeps its query", async () => {
  await withProgram(home, async (d) => {
    const pageUrl = await createWorkspaceFromSetup(d);
    const base = pageUrl.replace(/\/p\/[^/]+$/, "");
    await waitFor(async () => (await d.findElements(By.css('[data-testid="page-screen"] .ProseMirror'))).length > 0, { what: "the editor" });

    // The welcome page's body is indexed in the background.
    await waitFor(async () => {
      const stats = await pageStoreCall(d, null, "searchStats", [], "store");
      return stats.result && stats.result.pages >= 1 && !stats.result.pending;
    }, { what: "the search index", timeout: 20000 });
    let field = await openPalette(d);
    assert.equal(await field.getAttribute("placeholder"), "Search pages and actions");
    await field.sendKeys("responsibilities");
    await waitFor(async () => (await sectionItems(d, "content")).some((t) => t.includes("Welcome to Norvane")), { what: "the content hit" });
    const hit = (await d.findElements(By.css('[data-section="content"] [cmdk-item]')))[0];
    await hit.click();
    await waitFor(async () => /\/p\/[^/#]+#block-[^/]+$/.test(await d.getCurrentUrl()), { what: "the page opened at the block" });
    await waitFor(async () => (await palette(d)).length === 0, { what: "the palette to close after opening" });

    // With the page open, "Open local graph" opens its panel.
    field = await openPalette(d);
    await field.sendKeys("local graph");
    await waitFor(async () => (await sectionItems(d, "actions"))[0]?.startsWith("Open local graph"), { what: "the Open local graph action" });
    await field.sendKeys(Key.ENTER);
    await waitFor(async () => (await d.findElements(By.css('[data-testid="local-graph"]'))).length > 0, { what: "the local graph panel" });

    field = await openPalette(d);
    await field.sendKeys("w");
    await waitFor(async () => {
      const pages = await sectionItems(d, "pages");
      return pages.some((t) => t.includes("Welcome to Norvane")) && pages.some((t) => t.includes("Welcome canvas"));
    }, { what: "pages for a one-letter prefix" });
    await field.sendKeys(Key.ESCAPE);
    await waitFor(async () => (await palette(d)).length === 0, { what: "the palette to close" });

    const rows = (await d.findElements(By.css("[data-row-id]"))).length;
    field = await openPalette(d);
    await field.sendKeys("New folder");
    await waitFor(async () => (await sectionItems(d, "actions"))[0]?.startsWith("New folder"), { what: "the New folder action" });
    await field.sendKeys(Key.ENTER);
    await waitFor(async () => (await d.findElements(By.css("[data-row-id]"))).length === rows + 1, { what: "a new folder in the sidebar" });

    // "Download backup" saves the workspace's backup where the save dialog says.
    const saved = join(home.root, "from-palette.nvbackup");
    writeFileSync(saveAnswer, saved);
    field = await openPalette(d);
    await field.sendKeys("backup");
    await waitFor(async () => (await sectionItems(d, "actions"))[0]?.startsWith("Download backup"), { what: "the Download backup action" });
    await field.sendKeys(Key.ENTER);
    await waitFor(() => existsSync(saved) && statSync(saved).size > 0, { what: "the saved backup", timeout: 30000 });
    await waitFor(
      () => d.executeScript(`return [...document.querySelectorAll("[data-sonner-toast]")].some((t) => t.textContent.includes("Backup downloaded"))`),
      { what: "the success notice", timeout: 30000 },
    );

    await d.get(`${base}/search`);
    const search = await waitFor(async () => (await d.findElements(By.css('[data-testid="search-screen"] input')))[0], { what: "the search screen" });
    await search.sendKeys("2025");
    await waitFor(async () => (await d.getCurrentUrl()).endsWith("/search?q=2025"), { what: "q in the address" });
    await d.navigate().refresh();
    await waitFor(async () => {
      const el = (await d.findElements(By.css('[data-testid="search-screen"] input')))[0];
      return el && (await el.getAttribute("value")) === "2025";
    }, { what: "the query after a reload, read as text" });
  });
});
