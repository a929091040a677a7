// A workspace made on this device goes to a server from its Sync page: the
// page offers "Set up sync", the dialog connects the server and leads to the
// sign-in, the upload is offered once signed in, and after "Upload" the
// workspace syncs: the server holds its page and its picture, and the Sync
// page says "Synced".
import { test } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { createWorkspaceFromSetup, repo, waitFor } from "../lib/harness.mjs";
import { newPage, typeInBody } from "../lib/pages.mjs";
import { editorAtEnd, insertFromMenu } from "../lib/editor.mjs";
import { png } from "../lib/files.mjs";
import { button } from "../lib/ui.mjs";
import { openedDialog, serverAndHome, signUp, syncStatus } from "../lib/accounts.mjs";

const Y = createRequire(join(repo, "web", "package.json"))("yjs");
const { server, start } = await serverAndHome();

const EMAIL = "lin@example.com";
const PASSWORD = "correct horse battery";
const LONG = { timeout: 60000 };
const byText = (d, text) => d.findElements(By.xpath(`//*[normalize-space(text())=${JSON.stringify(text)}]`));
const shown = (d, text, what = `"${text}"`) => waitFor(async () => (await byText(d, text)).length > 0, { what, ...LONG });

/** Every text the server's copy of a document holds. */
function serverText(name) {
  const state = server.docState(name);
  if (!state) return "";
  const doc = new Y.Doc();
  Y.applyUpdate(doc, state);
  return [...doc.share.keys()].map((k) => doc.get(k, Y.XmlFragment).toString()).join("\n");
}

test("a local workspace is uploaded from its Sync page and syncs", async () => {
  await signUp(server, "Lin", EMAIL, PASSWORD);

  const app = await start();
  const d = app.driver;
  const welcome = await createWorkspaceFromSetup(d, 60000);
  const workspaceId = /\/w\/([^/]+)\//.exec(welcome)[1];
  const pageId = await newPage(d, "Trip plan");
  await typeInBody(d, "Pack the tent.");
  const picture = join(mkdtempSync(join(tmpdir(), "norvane-upload-")), "map.png");
  writeFileSync(picture, png(40, 30));
  await insertFromMenu(d, await editorAtEnd(d), "image");
  const input = await waitFor(async () => (await d.findElements(By.css(".qv-image-block input[type=file]")))[0], { what: "the image upload" });
  await input.sendKeys(picture);
  await waitFor(() => d.executeScript(`const img = document.querySelector(".qv-image-frame img"); return !!img && img.complete && img.naturalWidth > 0`), { what: "the picture on the page" });

  // The Sync page of a workspace that lives only here, reached as a user does.
  await (await waitFor(async () => (await d.findElements(By.xpath("//nav[@aria-label='Sidebar']//button[normalize-space()='Settings' or @aria-label='Settings']")))[0], { what: "the sidebar's Settings" })).click();
  await (await waitFor(async () => (await d.findElements(By.xpath("//a[normalize-space()='Sync'] | //button[normalize-space()='Sync']")))[0], { what: "the Sync page's entry" })).click();
  await shown(d, "This workspace is only on this device");
  await (await button(d, "Set up sync")).click();
  const dialog = await openedDialog(d, "set-up-sync-dialog");
  await waitFor(async () => /Sync “.+”/.test(await dialog.getText()), { what: "the dialog's title" });
  await (await dialog.findElement(By.css('input[aria-label="Server address"]'))).sendKeys(server.origin.replace("https://", ""));
  await (await dialog.findElement(By.xpath(".//button[normalize-space()='Connect']"))).click();

  // The sign-in names the workspace that waits.
  const form = await waitFor(async () => (await d.findElements(By.css("[data-testid=sign-in]")))[0], { what: "the sign-in page", ...LONG });
  await waitFor(async () => /Sign in or create an account to sync “.+”\./.test(await form.getText()), { what: "the waiting workspace's name" });
  await (await d.findElement(By.css("[data-testid=sign-in] input[name=email]"))).sendKeys(EMAIL);
  await (await d.findElement(By.css("[data-testid=sign-in] input[name=password]"))).sendKeys(PASSWORD);
  await (await d.findElement(By.css("[data-testid=sign-in] button[type=submit]"))).click();

  // Signed in, the upload is offered for that workspace.
  const upload = await openedDialog(d, "upload-dialog");
  await waitFor(async () => /Upload to self-hosted server\?/.test(await upload.getText()), { what: "the upload question" });
  await (await upload.findElement(By.xpath(".//button[normalize-space()='Upload']"))).click();

  await waitFor(async () => server.workspaces.get(workspaceId)?.members.get(server.userByEmail(EMAIL).id) === "owner", { what: "the workspace on the server", ...LONG });
  await waitFor(async () => (await syncStatus(d))?.[0] === "synced", { what: "the sidebar's Synced", ...LONG });
  await waitFor(async () => serverText(`ws:${workspaceId}:page:${pageId}`).includes("Pack the tent."), { what: "the page on the server", ...LONG });
  await waitFor(() => server.blobs.count(workspaceId) === 1, { what: "the picture on the server", ...LONG });
  const account = server.userByEmail(EMAIL).id;
  assert.ok(server.docState(`ws:${workspaceId}:user:${account}`), "the account's user document reached the server");

  await d.get(welcome.replace(/\/p\/[^/]+$/, "/settings/sync"));
  await waitFor(async () => {
    const status = (await d.findElements(By.css("[data-testid=sync-page-status]")))[0];
    return status && (await status.getText()) === "Synced";
  }, { what: "the Sync page's Synced", ...LONG });
  await (await button(d, "Sync now")).click();
  await waitFor(async () => (await (await d.findElement(By.css("[data-testid=sync-page-status]"))).getText()) === "Synced", { what: "Synced after Sync now", ...LONG });
});
