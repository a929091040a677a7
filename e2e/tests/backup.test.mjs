// Backups as a user takes them: a cancelled save dialog records nothing, a
// saved backup shows its time, a changed page comes back after a restore over
// the workspace with its typed name, and a second restore comes in as a copy.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { button, bodyText, noticeButton, toastShown } from "../lib/ui.mjs";
import { createWorkspaceFromSetup, freshHome, launch, quitLikeAUser, waitFor, withProgram } from "../lib/harness.mjs";
import { dockSidebar, newPage, openFromSidebar, typeInBody } from "../lib/pages.mjs";

const home = freshHome();
after(() => home.cleanup());
const answer = join(home.root, "save-answer");
const asked = join(home.root, "save-log");
home.env.NORVANE_TEST_SAVE_DIALOG = answer;
home.env.NORVANE_TEST_SAVE_LOG = asked;

const byText = (d, text) => d.findElements(By.xpath(`//*[normalize-space(text())=${JSON.stringify(text)}]`));
const lastBackup = (d) => d.executeScript(`return document.querySelector("[data-testid=last-backup]")?.textContent ?? null`);

async function openDataSettings(d, base) {
  await d.get(`${base}/settings/data`);
  await waitFor(async () => (await lastBackup(d)) !== null && (await lastBackup(d)) !== "", { what: "the Last backup row", timeout: 30000 });
}

async function chooseBackup(d, file) {
  const input = await waitFor(async () => (await d.findElements(By.css("[data-testid=restore-backup-input]")))[0], { what: "the restore picker" });
  await input.sendKeys(file);
  await waitFor(async () => (await byText(d, "Restore backup")).length > 1, { what: "the restore dialog" });
}

test("backup: cancelled save, download, restore over the workspace and as a copy", async () => {
  await withProgram(home, { closeLikeAUser: true }, async (d) => {
    const welcome = await createWorkspaceFromSetup(d);
    const base = welcome.replace(/\/p\/[^/]+$/, "");
    await newPage(d, "Plans");
    await typeInBody(d, "First draft");
    await waitFor(async () => (await bodyText(d))?.includes("First draft"), { what: "the typed text" });

    // A cancelled save dialog: no success notice and no last backup.
    writeFileSync(answer, "cancel");
    await openDataSettings(d, base);
    assert.equal(await lastBackup(d), "Never");
    await (await button(d, "Download backup")).click();
    await waitFor(() => existsSync(asked) && /norvane-my-notes-\d{4}-\d{2}-\d{2}\.nvbackup/.test(readFileSync(asked, "utf8")), { what: "the save dialog", timeout: 30000 });
    await button(d, "Download backup"); // the action has ended
    assert.equal(await toastShown(d, "Backup downloaded"), false);
    assert.equal(await lastBackup(d), "Never");

    // A saved backup.
    const saved = join(home.root, "plans.nvbackup");
    writeFileSync(answer, saved);
    await (await button(d, "Download backup")).click();
    await waitFor(() => toastShown(d, "Backup downloaded"), { what: "the success notice", timeout: 30000 });
    assert.ok(statSync(saved).size > 0);
    await waitFor(async () => (await lastBackup(d)) !== "Never", { what: "the last backup time" });

    // Change the page, then restore over the workspace with its typed name.
    await d.get(welcome);
    await openFromSidebar(d, "Plans");
    await typeInBody(d, " changed later");
    await waitFor(async () => (await bodyText(d))?.includes("changed later"), { what: "the change" });
    await openDataSettings(d, base);
    await chooseBackup(d, saved);
    assert.ok((await byText(d, "A workspace named “My Notes” with this backup's id is already on this device.")).length > 0);
    await (await button(d, "Replace")).click();
    const field = await waitFor(async () => (await d.findElements(By.css('[role=dialog] input[aria-label="Workspace name"]')))[0], { what: "the confirmation field" });
    await field.sendKeys("My Notes");
    await (await button(d, "Replace workspace")).click();
    await waitFor(() => toastShown(d, "Restored"), { what: "the notice after the reload", timeout: 30000 });
    await d.get(welcome);
    await openFromSidebar(d, "Plans");
    await waitFor(async () => (await bodyText(d))?.includes("First draft"), { what: "the restored text", timeout: 30000 });
    assert.equal((await bodyText(d)).includes("changed later"), false);

    // The same backup again comes in as a copy beside it.
    await openDataSettings(d, base);
    await chooseBackup(d, saved);
    await (await button(d, "Import as copy")).click();
    await waitFor(() => toastShown(d, "Restored"), { what: "the Restored notice", timeout: 30000 });
    await (await noticeButton(d, "Restored", "Open")).click();
    await waitFor(async () => !(await d.getCurrentUrl()).startsWith(base), { what: "the copy", timeout: 60000 });
    await openFromSidebar(d, "Plans");
    await waitFor(async () => (await bodyText(d))?.includes("First draft"), { what: "the copy's page", timeout: 30000 });
  });
});

test("backup: a fresh data folder restores from the setup screen", async () => {
  const fresh = freshHome();
  const app = await launch(fresh);
  try {
    const d = app.driver;
    const input = await waitFor(async () => (await d.findElements(By.css("[data-testid=setup-restore-input]")))[0], { what: "the setup screen's restore picker", timeout: 30000 });
    await input.sendKeys(join(home.root, "plans.nvbackup"));
    await waitFor(async () => (await byText(d, "This backup will be added as a new workspace.")).length > 0, { what: "the restore dialog" });
    await (await button(d, "Restore")).click();
    await waitFor(async () => /\/w\/[^/]+/.test(await d.getCurrentUrl()), { what: "the restored workspace", timeout: 30000 });
    await dockSidebar(d);
    await openFromSidebar(d, "Plans");
    await waitFor(async () => (await bodyText(d))?.includes("First draft"), { what: "the restored page", timeout: 30000 });
    await quitLikeAUser(app);
  } finally {
    await app.quit();
    fresh.cleanup();
  }
});
