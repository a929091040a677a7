// Export and import as a user walks them: a page from its menu (a cancelled
// save says nothing), the whole workspace from Settings.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import { createWorkspaceFromSetup, freshHome, launch, quitLikeAUser, waitFor } from "../lib/harness.mjs";
import { newPage, typeInBody } from "../lib/pages.mjs";

const home = freshHome();
after(() => home.cleanup());
const answer = join(home.root, "save-answer");
const asked = join(home.root, "save-log");
home.env.NORVANE_TEST_SAVE_DIALOG = answer;
home.env.NORVANE_TEST_SAVE_LOG = asked;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const button = (d, text) => waitFor(async () => (await d.findElements(By.xpath(`//button[normalize-space()=${JSON.stringify(text)}]`))).at(-1), { what: `the button "${text}"` });
const toastShown = (d, text) => d.executeScript(`return [...document.querySelectorAll("[data-sonner-toast]")].some((t) => t.textContent.includes(arguments[0]))`, text);
const savesAsked = () => (existsSync(asked) ? readFileSync(asked, "utf8").split("\n").filter(Boolean) : []);

async function rowMenu(d, label, entry) {
  const trigger = await waitFor(async () => (await d.findElements(By.css(`nav[aria-label=Sidebar] button[aria-label="More actions for ${label}"]`)))[0], { what: `the menu of ${label}` });
  await d.executeScript(`arguments[0].closest("[role=treeitem]").focus(); arguments[0].focus()`, trigger);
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

test("transfer: export a page and the workspace", async () => {
  const app = await launch(home);
  try {
    const d = app.driver;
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
    const zip = readFileSync(archive);
    assert.equal(zip.subarray(0, 2).toString(), "PK");
    assert.ok(zip.includes("Plans.md"));
    await quitLikeAUser(app);
  } finally {
    await app.quit();
  }
});
