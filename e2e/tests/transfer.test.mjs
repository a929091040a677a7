// Export and import as a user walks them: a page from its menu (a cancelled
// save says nothing), the whole workspace from Settings and back in as a new
// workspace, and a ZIP of a Markdown folder with a picture and a link.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import { button, bodyText, openImport, toastShown } from "../lib/ui.mjs";
import { createWorkspaceFromSetup, freshHome, waitFor, withProgram } from "../lib/harness.mjs";
import { dockSidebar, expandFolder, newPage, openFromSidebar, typeInBody } from "../lib/pages.mjs";
import { png, unzipTexts, zipFiles } from "../lib/files.mjs";

const home = freshHome();
after(() => home.cleanup());
const answer = join(home.root, "save-answer");
const asked = join(home.root, "save-log");
home.env.NORVANE_TEST_SAVE_DIALOG = answer;
home.env.NORVANE_TEST_SAVE_LOG = asked;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const savesAsked = () => (existsSync(asked) ? readFileSync(asked, "utf8").split("\n").filter(Boolean) : []);

async function rowMenu(d, label, entry) {
  // A row builds its hover buttons when the focus or the pointer first reaches it.
  const row = await waitFor(async () => (await d.findElements(By.css(`nav[aria-label=Sidebar] [role=treeitem][aria-label="${label}"]`)))[0], { what: `the row ${label}` });
  await d.executeScript(`arguments[0].focus()`, row);
  const trigger = await waitFor(async () => (await d.findElements(By.css(`nav[aria-label=Sidebar] button[aria-label="More actions for ${label}"]`)))[0], { what: `the menu of ${label}` });
  await d.executeScript(`arguments[0].focus()`, trigger);
  await d.switchTo().activeElement().sendKeys(Key.ENTER);
  await waitFor(async () => {
    for (const el of await d.findElements(By.css("[role=menu] [role=menuitem]"))) {
      if ((await el.getAttribute("textContent")).trim() !== entry) continue;
      await el.click();
      return true;
    }
    return null;
  }, { what: `the menu entry ${entry}` });
}

test("transfer: export a page and the workspace, import it back, import a Markdown folder", async () => {
  await withProgram(home, { closeLikeAUser: true }, async (d) => {
    const welcome = await createWorkspaceFromSetup(d);
    const base = welcome.replace(/\/p\/[^/]+$/, "");
    await newPage(d, "Plans");
    await typeInBody(d, "Hello export");
    await sleep(500);

    // A cancelled save dialog: no notice of success.
    writeFileSync(answer, "cancel");
    await rowMenu(d, "Plans", "Export as Markdown");
    await waitFor(() => savesAsked().includes("Plans.md"), { what: "the save dialog", timeout: 30000 });
    await waitFor(async () => !(await toastShown(d, "Exporting…")), { what: "the export to end", timeout: 30000 });
    assert.equal(await toastShown(d, "Exported"), false);

    const page = join(home.root, "Plans.md");
    writeFileSync(answer, page);
    await rowMenu(d, "Plans", "Export as Markdown");
    await waitFor(() => toastShown(d, "Exported Plans.md"), { what: "the export notice", timeout: 30000 });
    const text = readFileSync(page, "utf8");
    assert.match(text, /^---\ntitle: Plans\n/);
    assert.match(text, /Hello export\n$/);

    // The whole workspace from Settings.
    const archive = join(home.root, "workspace.zip");
    writeFileSync(answer, archive);
    await d.get(`${base}/settings/data`);
    await (await button(d, "Export Markdown & CSV")).click();
    await waitFor(async () => (await d.findElements(By.xpath("//*[@role='dialog']//*[normalize-space()='Export workspace']"))).length > 0, { what: "the export dialog" });
    await (await button(d, "Export Markdown & CSV")).click();
    await waitFor(() => toastShown(d, "Exported My Notes.zip"), { what: "the workspace export notice", timeout: 30000 });
    const exported = await unzipTexts(readFileSync(archive));
    const plansPath = Object.keys(exported).find((p) => p.endsWith("Plans.md"));
    assert.ok(plansPath, Object.keys(exported).join(", "));
    assert.match(exported[plansPath], /Hello export/);

    // The workspace export comes back as a new workspace with the same pages.
    await openImport(d);
    await (await waitFor(async () => (await d.findElements(By.css("[data-testid=import-files-input]")))[0], { what: "the file picker" })).sendKeys(archive);
    await waitFor(async () => (await d.findElements(By.css("[data-testid=import-summary]"))).length > 0, { what: "the import preview", timeout: 30000 });
    await d.findElement(By.xpath("//label[.//*[normalize-space()='New workspace']]//input")).click();
    await (await button(d, "Import")).click();
    await waitFor(async () => !(await d.getCurrentUrl()).startsWith(base), { what: "the imported workspace", timeout: 30000 });
    const copyBase = (await d.getCurrentUrl()).replace(/(\/w\/[^/]+).*$/, "$1");
    await dockSidebar(d);
    await expandFolder(d, "Inbox");
    await openFromSidebar(d, "Plans");
    await waitFor(async () => (await bodyText(d))?.includes("Hello export"), { what: "the imported body", timeout: 30000 });
    // Exported again, it is the same archive apart from the times.
    const again = join(home.root, "again.zip");
    writeFileSync(answer, again);
    await d.get(`${copyBase}/settings/data`);
    await (await button(d, "Export Markdown & CSV")).click();
    await waitFor(async () => (await d.findElements(By.xpath("//*[@role='dialog']//*[normalize-space()='Export workspace']"))).length > 0, { what: "the export dialog" });
    await (await button(d, "Export Markdown & CSV")).click();
    await waitFor(() => existsSync(again), { what: "the second export", timeout: 30000 });
    const untimed = (files) => Object.fromEntries(Object.entries(files).map(([k, v]) => [k, v.replace(/^(created|updated): .*\n/gm, "")]));
    assert.deepEqual(untimed(await unzipTexts(readFileSync(again))), untimed(exported));

    // A ZIP of a Markdown folder into a new folder of this workspace: a linked page and a picture.
    const trip = join(home.root, "Trip.zip");
    writeFileSync(trip, await zipFiles({
      "Trip/Day one.md": "---\ntitle: Day one\n---\nOff to [the coast](Day%20two.md).\n",
      "Trip/Day two.md": "# Day two\n\n![The sea](photos/sea.png)\n",
      "Trip/photos/sea.png": png(40, 30),
    }));
    await openImport(d);
    await (await waitFor(async () => (await d.findElements(By.css("[data-testid=import-files-input]")))[0], { what: "the file picker" })).sendKeys(trip);
    await waitFor(async () => (await d.findElements(By.css("[data-testid=import-summary]"))).length > 0, { what: "the import preview", timeout: 30000 });
    await (await button(d, "Import")).click();
    await waitFor(() => toastShown(d, "Imported 2 pages, 1 file"), { what: "the import notice", timeout: 30000 });
    await d.get(`${copyBase}`);
    await dockSidebar(d);
    await expandFolder(d, "Trip");
    await openFromSidebar(d, "Day one");
    const link = await waitFor(async () => (await d.findElements(By.xpath("//*[contains(@class,'ProseMirror')]//*[normalize-space()='Day two']")))[0], { what: "the link to Day two", timeout: 30000 });
    await link.click();
    await waitFor(() => d.executeScript(`return document.querySelector('textarea[aria-label="Page title"]')?.value === "Day two"`), { what: "the linked page" });
    await waitFor(() => d.executeScript(`const img = document.querySelector(".qv-image-frame img"); return !!img && img.complete && img.naturalWidth > 0`), { what: "the imported picture", timeout: 30000 });
  });
});
