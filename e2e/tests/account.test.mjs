// "My account" as a user walks it: change the password (a wrong one first),
// sign out from the sidebar's account menu keeping the notes (the workspace
// stays readable, "Read-only: sign in to edit"), sign in again, sign out
// removing them (the database file keeps nothing of that workspace), then
// delete the account: refused while it owns a shared workspace, which the
// dialog links, and done once that workspace has no other member.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import { repo, waitFor } from "../lib/harness.mjs";
import { dockSidebar, typeInBody } from "../lib/pages.mjs";
import { button, toastShown, typeOver } from "../lib/ui.mjs";
import { editorAtEnd, insertFromMenu } from "../lib/editor.mjs";
import { png } from "../lib/files.mjs";
import { connectAndSignIn, createOnServer, openedDialog, serverAndHome, signUp, syncStatus } from "../lib/accounts.mjs";

const require = createRequire(join(repo, "web/package.json"));
const Database = require("better-sqlite3");
const { server, home, start } = await serverAndHome();

const EMAIL = "ada@example.com";
const LONG = { timeout: 60000 };
const byText = (d, text) => d.findElements(By.xpath(`//*[normalize-space(text())=${JSON.stringify(text)}]`));
const shown = (d, text) => waitFor(async () => (await byText(d, text)).length > 0, { what: `"${text}"`, ...LONG });
const dialog = (d, id) => openedDialog(d, id);
const dialogButton = async (box, text) => box.findElement(By.xpath(`.//button[normalize-space()=${JSON.stringify(text)}]`));

function query(sql, ...args) {
  const db = new Database(join(home.env.XDG_DATA_HOME, "app.norvane.desktop", "norvane.sqlite3"), { readonly: true });
  try {
    return db.prepare(sql).get(...args).n;
  } finally {
    db.close();
  }
}

/** Rows the database file holds for the workspace's documents. */
const storedDocs = (workspaceId) =>
  ["doc_snapshot", "doc_update"].reduce((n, t) => n + query(`SELECT count(*) AS n FROM ${t} WHERE name LIKE ?`, `ws:${workspaceId}:%`), 0);
const storedFiles = () => query("SELECT count(*) AS n FROM blob");

/** Opens the sidebar's account menu with the keyboard (it opens on pointerdown) and picks "Sign out". */
async function signOutFromMenu(d) {
  const trigger = await waitFor(async () => (await d.findElements(By.css('nav[aria-label=Sidebar] button[aria-label="Account menu"]')))[0], { what: "the account menu", ...LONG });
  await d.executeScript("arguments[0].focus()", trigger);
  await trigger.sendKeys(Key.ENTER);
  const item = await waitFor(async () => (await d.findElements(By.xpath("//*[@role='menuitem'][normalize-space()='Sign out']")))[0], { what: "the menu's Sign out" });
  await item.click();
  return dialog(d, "sign-out-dialog");
}

async function signIn(d, password) {
  const email = await waitFor(async () => (await d.findElements(By.css("[data-testid=sign-in] input[name=email]")))[0], { what: "the sign-in form", ...LONG });
  await email.sendKeys(EMAIL);
  await (await d.findElement(By.css("[data-testid=sign-in] input[name=password]"))).sendKeys(password);
  await (await d.findElement(By.css("[data-testid=sign-in] button[type=submit]"))).click();
}

test("password, signing out keeping and removing the notes, deleting the account", async () => {
  for (const [name, email] of [["Ada", EMAIL], ["Bob", "bob@example.com"]]) {
    await signUp(server, name, email, "correct horse battery");
  }
  const app = await start();
  const d = app.driver;
  await connectAndSignIn(d, server.origin.replace("https://", ""), EMAIL, "correct horse battery");
  const pageUrl = await createOnServer(d);
  const workspaceId = /\/w\/([^/]+)\//.exec(pageUrl)[1];
  const base = pageUrl.replace(/\/p\/[^/]+$/, "");
  await typeInBody(d, " Kept for later.");
  await waitFor(async () => (await syncStatus(d))?.[0] === "synced", { what: "synced", ...LONG });

  // Change the password: the wrong current one is refused first.
  await d.get(`${base}/settings/account`);
  await waitFor(async () => (await (await d.findElement(By.css("[data-testid=account-email]"))).getText()) === EMAIL, { what: "the account's address", ...LONG });
  await (await button(d, "Change password")).click();
  const change = await dialog(d, "change-password-dialog");
  await (await change.findElement(By.css("input[name=current]"))).sendKeys("wrong horse battery");
  await (await change.findElement(By.css("input[name=new]"))).sendKeys("another horse battery");
  await (await dialogButton(change, "Change password")).click();
  await shown(d, "The current password is wrong");
  const current = await change.findElement(By.css("input[name=current]"));
  await typeOver(current, "correct horse battery");
  await (await dialogButton(change, "Change password")).click();
  await waitFor(() => toastShown(d, "Password changed"), { what: "the notice", ...LONG });

  // Sign out keeping the notes: they open read-only without an account.
  let box = await signOutFromMenu(d);
  await waitFor(async () => (await box.getText()).includes("Sign out?"), { what: "the dialog's title" });
  const keep = By.xpath(".//label[contains(., 'Keep them for offline use')]");
  await waitFor(async () => (await box.findElements(keep)).length > 0, { what: "the choice to keep the notes" });
  await (await box.findElement(keep)).click();
  await (await dialogButton(box, "Sign out")).click();
  await waitFor(async () => /\/sign-in$/.test(await d.getCurrentUrl()), { what: "the sign-in page", ...LONG });
  assert.equal(await d.executeScript("return window.__NORVANE_PLATFORM__.tokenStore.get()"), null);
  await (await button(d, "Continue without an account")).click();
  await waitFor(async () => (await d.getCurrentUrl()).includes(`/w/${workspaceId}`), { what: "the kept workspace", ...LONG });
  await dockSidebar(d);
  await shown(d, "Read-only: sign in to edit");
  assert.ok(storedDocs(workspaceId) > 0, "the notes are still in the database file");

  // Sign in again with the new password, then sign out removing the notes.
  await (await waitFor(async () => (await byText(d, "Read-only: sign in to edit"))[0], { what: "the read-only link" })).click();
  await signIn(d, "another horse battery");
  await waitFor(async () => (await d.getCurrentUrl()).includes(`/w/${workspaceId}`), { what: "the workspace again", ...LONG });
  await waitFor(async () => (await syncStatus(d))?.[0] === "synced", { what: "synced again", ...LONG });
  await d.get(pageUrl);
  const picture = join(mkdtempSync(join(tmpdir(), "norvane-account-")), "pier.png");
  writeFileSync(picture, png(32, 24));
  await insertFromMenu(d, await editorAtEnd(d), "image");
  const input = await waitFor(async () => (await d.findElements(By.css(".qv-image-block input[type=file]")))[0], { what: "the image upload" });
  await input.sendKeys(picture);
  await waitFor(async () => storedFiles() === 1, { what: "the picture stored on the device", ...LONG });
  await waitFor(() => server.blobs.count(workspaceId) === 1, { what: "the picture on the server", ...LONG });
  box = await signOutFromMenu(d);
  await waitFor(async () => (await box.getText()).includes("Remove this account's notes from this device"), { what: "the choice" });
  await (await dialogButton(box, "Sign out")).click();
  await waitFor(async () => !(await d.getCurrentUrl()).includes(`/w/${workspaceId}`), { what: "leaving the workspace", ...LONG });
  await waitFor(async () => storedDocs(workspaceId) === 0 && storedFiles() === 0, { what: "no document or file of the workspace in the database file", ...LONG });

  // Delete the account: refused while Bob is a member of Ada's workspace.
  await waitFor(async () => (await d.findElements(By.css("[data-testid=sign-in]"))).length > 0, { what: "the sign-in page", ...LONG });
  await signIn(d, "another horse battery");
  await waitFor(async () => (await d.getCurrentUrl()).includes(`/w/${workspaceId}`), { what: "the workspace from the server", ...LONG });
  const bob = server.userByEmail("bob@example.com").id;
  server.controls.setRole(workspaceId, bob, "member");
  await d.get(`${base}/settings/account`);
  await (await button(d, "Delete account")).click();
  const del = await dialog(d, "delete-account-dialog");
  await (await del.findElement(By.css("input[name=password]"))).sendKeys("another horse battery");
  await (await dialogButton(del, "Delete account")).click();
  await shown(d, "Transfer ownership of these workspaces first:");
  const link = await del.findElement(By.css(`a[href$="/w/${workspaceId}/settings/general"]`));
  assert.ok(await link.getText());
  assert.ok(server.userByEmail(EMAIL), "nothing was deleted");

  server.controls.setRole(workspaceId, bob, null);
  await (await dialogButton(del, "Delete account")).click();
  box = await dialog(d, "sign-out-dialog");
  await waitFor(async () => (await box.getText()).includes("Your account is deleted."), { what: "the deleted mode" });
  assert.equal(server.userByEmail(EMAIL), null);
  await (await dialogButton(box, "Continue")).click();
  await waitFor(async () => !(await d.getCurrentUrl()).includes(`/w/${workspaceId}`), { what: "home after the deletion", ...LONG });
  await waitFor(async () => storedDocs(workspaceId) === 0, { what: "the deleted account's notes removed", ...LONG });
});
