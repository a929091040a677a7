// Import: "Pick folder" and a vault ZIP, a file over the import's size limit, and the
// workspace export's too-large choice (the test build's lower file limit).
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { button, bodyText, openImport, toastShown } from "../lib/ui.mjs";
import { createWorkspaceFromSetup, freshHome, launch, quitLikeAUser, waitFor } from "../lib/harness.mjs";
import { dockSidebar, expandFolder, openFromSidebar } from "../lib/pages.mjs";
import { png, unzipTexts, zipFiles } from "../lib/files.mjs";

const home = freshHome();
after(() => home.cleanup());
const answer = join(home.root, "save-answer");
home.env.NORVANE_TEST_SAVE_DIALOG = answer;
const folderAnswer = join(home.root, "folder-answer");
home.env.NORVANE_TEST_FOLDER_DIALOG = folderAnswer;
home.env.NORVANE_TEST_EXPORT_LIMIT = "64";

const preview = (d) => waitFor(async () => (await d.findElements(By.css("[data-testid=import-summary]")))[0], { what: "the import preview", timeout: 30000 });

async function exportWorkspace(d, base) {
  await d.get(`${base}/settings/data`);
  await (await button(d, "Export Markdown & CSV")).click();
  await waitFor(async () => (await d.findElements(By.xpath("//*[@role='dialog']//*[normalize-space()='Export workspace']"))).length > 0, { what: "the export dialog" });
  await (await button(d, "Export Markdown & CSV")).click();
  await waitFor(async () => (await d.findElements(By.xpath("//*[@role='dialog']//*[normalize-space()='Attached files exceed 500 MB']"))).length > 0, {
    what: "the too-large step",
    timeout: 30000,
  });
}

test("transfer limits: a picked vault folder and its ZIP, an oversized file, and the export's too-large choices", async () => {
  const vault = join(home.root, "Garden");
  const orchard = join(home.root, "Orchard");
  for (const dir of [vault, orchard]) {
    mkdirSync(join(dir, ".obsidian"), { recursive: true });
    mkdirSync(join(dir, "img"), { recursive: true });
    writeFileSync(join(dir, ".obsidian", "app.json"), "{}");
    writeFileSync(join(dir, "Home.md"), "Plant the [[Seeds]].\n\n![[leaf.png]]\n");
    writeFileSync(join(dir, "Seeds.md"), "Tomatoes and beans.\n");
    writeFileSync(join(dir, "img", "leaf.png"), png(40, 30));
  }
  const big = join(home.root, "huge.bin");
  writeFileSync(big, Buffer.alloc(52428800 + 1024, 7));
  const note = join(home.root, "Note.md");
  writeFileSync(note, "Small note\n");

  const app = await launch(home);
  try {
    const d = app.driver;
    const base = (await createWorkspaceFromSetup(d)).replace(/\/p\/[^/]+$/, "");

    // "Pick folder" opens the system's folder dialog: a cancel leaves the dialog as it was,
    // a picked vault is planned from its files under the folder's own name.
    await openImport(d);
    await d.findElement(By.xpath("//label[.//*[normalize-space()='Obsidian']]//input")).click();
    writeFileSync(folderAnswer, "cancel");
    await (await button(d, "Pick folder")).click();
    await waitFor(async () => (await (await button(d, "Pick folder")).isEnabled()), { what: "the dialog back after the cancel" });
    assert.equal((await d.findElements(By.css("[data-testid=import-summary]"))).length, 0);
    assert.equal((await d.findElements(By.xpath("//*[@role='dialog']//*[@role='alert']"))).length, 0);
    writeFileSync(folderAnswer, orchard);
    await (await button(d, "Pick folder")).click();
    const picked = await preview(d);
    assert.match(await picked.getAttribute("textContent"), /Pages2/);
    assert.match(await picked.getAttribute("textContent"), /Files1 /);
    assert.equal(await d.findElement(By.css("[role=dialog] input[aria-label='Folder name']")).getAttribute("value"), "Orchard");
    await (await button(d, "Import")).click();
    await waitFor(() => toastShown(d, "Imported 2 pages, 1 file"), { what: "the picked folder's import notice", timeout: 30000 });
    await waitFor(async () => !(await toastShown(d, "Imported 2 pages, 1 file")), { what: "the notice gone", timeout: 30000 });

    // The vault as a ZIP of its folder, into a new folder of this workspace.
    const zipped = join(home.root, "Garden.zip");
    writeFileSync(zipped, await zipFiles({
      "Garden/.obsidian/app.json": "{}",
      "Garden/Home.md": readFileSync(join(vault, "Home.md")),
      "Garden/Seeds.md": readFileSync(join(vault, "Seeds.md")),
      "Garden/img/leaf.png": readFileSync(join(vault, "img", "leaf.png")),
    }));
    await openImport(d);
    await d.findElement(By.xpath("//label[.//*[normalize-space()='Obsidian']]//input")).click();
    await (await d.findElement(By.css("[data-testid=import-files-input]"))).sendKeys(zipped);
    const summary = await preview(d);
    assert.match(await summary.getAttribute("textContent"), /Pages2/);
    assert.equal(await d.findElement(By.css("[role=dialog] input[aria-label='Folder name']")).getAttribute("value"), "Garden");
    await (await button(d, "Import")).click();
    await waitFor(() => toastShown(d, "Imported 2 pages, 1 file"), { what: "the import notice", timeout: 30000 });
    await d.get(base);
    await dockSidebar(d);
    await expandFolder(d, "Garden");
    await openFromSidebar(d, "Home");
    await waitFor(async () => (await bodyText(d))?.includes("Plant the Seeds"), { what: "the wikilink as a mention", timeout: 30000 });
    await waitFor(() => d.executeScript(`const img = document.querySelector(".qv-image-frame img"); return !!img && img.complete && img.naturalWidth > 0`), { what: "the vault's picture", timeout: 30000 });

    // A file over 50 MiB is left out with a warning; the page beside it comes in.
    await openImport(d);
    await (await d.findElement(By.css("[data-testid=import-files-input]"))).sendKeys(`${note}\n${big}`);
    await preview(d);
    await (await button(d, "Import")).click();
    await waitFor(() => toastShown(d, "Imported 1 page"), { what: "the import notice", timeout: 60000 });
    assert.ok(await toastShown(d, "1 warning."));

    // The workspace's files pass the test build's limit: both choices of the too-large step.
    const slim = join(home.root, "slim.zip");
    writeFileSync(answer, slim);
    await exportWorkspace(d, base);
    await (await button(d, "Export Markdown & CSV only")).click();
    await waitFor(() => toastShown(d, "1 file was omitted."), { what: "the omitted-file notice", timeout: 30000 });
    assert.ok(!Object.keys(await unzipTexts(readFileSync(slim))).some((p) => p.startsWith("assets/")));

    const full = join(home.root, "full.zip");
    writeFileSync(answer, full);
    await exportWorkspace(d, base);
    await (await button(d, "Include all files anyway")).click();
    await waitFor(async () => {
      try {
        return Object.keys(await unzipTexts(readFileSync(full))).some((p) => p.startsWith("assets/") && p.endsWith(".png"));
      } catch {
        return false;
      }
    }, { what: "the archive with its files", timeout: 30000 });
    await quitLikeAUser(app);
  } finally {
    await app.quit();
  }
});
