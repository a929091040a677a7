// Uploading a local workspace whose id the server already has for someone
// else: the dialog offers a copy, "Upload as a copy" creates it under a new id
// and opens it, and the workspace it came from stays on this device only.
import { test } from "node:test";
import assert from "node:assert/strict";
import { By } from "selenium-webdriver";
import { createWorkspaceFromSetup, waitFor } from "../lib/harness.mjs";
import { button } from "../lib/ui.mjs";
import { openedDialog, serverAndHome, syncStatus } from "../lib/accounts.mjs";

const { server, start } = await serverAndHome();

const LONG = { timeout: 60000 };
const signUp = async (name, email) => {
  const res = await server.call("POST", "/api/v1/auth/sign-up/email", { body: { name, email, password: "correct horse battery" } });
  assert.equal(res.status, 200);
  return res.headers["set-auth-token"];
};

test("a taken id is offered as a copy, which goes up under a new id", async () => {
  await signUp("Ira", "ira@example.com");
  const other = await signUp("Oli", "oli@example.com");
  const app = await start();
  const d = app.driver;
  const welcome = await createWorkspaceFromSetup(d, 60000);
  const workspaceId = /\/w\/([^/]+)\//.exec(welcome)[1];
  assert.equal((await server.call("POST", "/api/v1/workspaces", { body: { id: workspaceId, name: "Theirs" }, token: other })).status, 201);

  await (await waitFor(async () => (await d.findElements(By.xpath("//nav[@aria-label='Sidebar']//button[normalize-space()='Settings' or @aria-label='Settings']")))[0], { what: "the sidebar's Settings" })).click();
  await (await waitFor(async () => (await d.findElements(By.xpath("//a[normalize-space()='Sync'] | //button[normalize-space()='Sync']")))[0], { what: "the Sync page's entry" })).click();
  await (await button(d, "Set up sync")).click();
  const connect = await openedDialog(d, "set-up-sync-dialog");
  await (await connect.findElement(By.css('input[aria-label="Server address"]'))).sendKeys(server.origin.replace("https://", ""));
  await (await connect.findElement(By.xpath(".//button[normalize-space()='Connect']"))).click();
  await (await waitFor(async () => (await d.findElements(By.css("[data-testid=sign-in] input[name=email]")))[0], { what: "the sign-in form", ...LONG })).sendKeys("ira@example.com");
  await (await d.findElement(By.css("[data-testid=sign-in] input[name=password]"))).sendKeys("correct horse battery");
  await (await d.findElement(By.css("[data-testid=sign-in] button[type=submit]"))).click();

  const upload = await openedDialog(d, "upload-dialog");
  await (await upload.findElement(By.xpath(".//button[normalize-space()='Upload']"))).click();
  await waitFor(async () => /can't be uploaded with its current id\. You can upload “.+” as a copy instead\./.test(await upload.getText()), { what: "the copy offer", ...LONG });
  await (await upload.findElement(By.xpath(".//button[normalize-space()='Upload as a copy']"))).click();

  const copyId = await waitFor(async () => {
    const m = /\/w\/([^/]+)/.exec(await d.getCurrentUrl());
    return m && m[1] !== workspaceId ? m[1] : null;
  }, { what: "the copy opened", ...LONG });
  const ira = server.userByEmail("ira@example.com").id;
  assert.equal(server.workspaces.get(copyId)?.members.get(ira), "owner");
  assert.equal(server.workspaces.get(workspaceId)?.members.has(ira), false, "the taken id stays the other account's");
  await waitFor(async () => (await syncStatus(d))?.[0] === "synced", { what: "the copy synced", ...LONG });
});
