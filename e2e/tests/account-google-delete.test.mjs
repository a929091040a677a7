// Deleting an account that signs in only with Google: the server asks for a
// fresh sign-in when the session is older than it allows, the dialog offers
// "Sign in with Google again"; the address the web sign-in comes back to
// ("?delete=1") reopens the dialog for the same account; after a fresh
// Google sign-in the deletion goes through.
import { test } from "node:test";
import assert from "node:assert/strict";
import { By } from "selenium-webdriver";
import { waitFor } from "../lib/harness.mjs";
import { button, typeOver } from "../lib/ui.mjs";
import { createOnServer, followingBrowser, openedDialog, serverAndHome, signUp } from "../lib/accounts.mjs";

const { server, home, start } = await serverAndHome();
const GOOGLE = "google.user@example.com";
const LONG = { timeout: 60000 };
/** Sessions older than this must sign in again to delete the account. */
const FRESH_MS = 8000;
const byText = (d, text) => d.findElements(By.xpath(`//*[normalize-space(text())=${JSON.stringify(text)}]`));
const shown = (d, text) => waitFor(async () => (await byText(d, text)).length > 0, { what: `"${text}"`, ...LONG });
const dialogButton = (box, text) => box.findElement(By.xpath(`.//button[normalize-space()=${JSON.stringify(text)}]`));
const REAUTH = "For your safety, sign in with Google again";

async function confirmDeletion(d) {
  const box = await openedDialog(d, "delete-account-dialog");
  const field = await waitFor(async () => (await box.findElements(By.css("input[name=confirmEmail]")))[0], { what: "the address field", ...LONG });
  await typeOver(field, GOOGLE);
  await (await dialogButton(box, "Delete account")).click();
  return box;
}

test("a Google-only account signs in with Google again to delete itself", async () => {
  // The first account on a server is its admin, made with a password; the Google one comes second.
  await signUp(server, "Admin", "admin@example.com", "correct horse battery");
  server.account.settings.reauthAfterMs = FRESH_MS;
  followingBrowser(home);
  const app = await start();
  const d = app.driver;

  const field = await waitFor(async () => (await d.findElements(By.css('input[aria-label="Server address"]')))[0], { what: "the connect form", ...LONG });
  await field.sendKeys(server.origin.replace("https://", ""));
  await (await d.findElement(By.xpath("//button[normalize-space()='Connect']"))).click();
  await (await waitFor(async () => (await byText(d, "Continue with Google"))[0], { what: "the Google button", ...LONG })).click();
  const signedInAt = Date.now();
  const pageUrl = await createOnServer(d);
  const base = pageUrl.replace(/\/p\/[^/]+$/, "");
  await d.get(`${base}/settings/account`);
  await shown(d, GOOGLE);

  // The session is older than the server allows for a deletion.
  await waitFor(() => Date.now() - signedInAt > FRESH_MS + 1000, { what: "the session to age", timeout: 30000, interval: 500 });
  await (await button(d, "Delete account")).click();
  let box = await confirmDeletion(d);
  await shown(d, REAUTH);
  assert.ok(server.userByEmail(GOOGLE), "nothing was deleted");

  // The provider refuses this time: the dialog stays, nothing changes.
  server.controls.set({ google: false });
  await (await dialogButton(box, "Sign in with Google again")).click();
  await waitFor(async () => (await dialogButton(box, "Sign in with Google again")).isEnabled(), { what: "the refused sign-in to end", ...LONG });
  assert.ok(server.userByEmail(GOOGLE));

  // The address a sign-in in the web app comes back to reopens the dialog for the same account.
  await d.get(`${base}/settings/account?delete=1`);
  box = await openedDialog(d, "delete-account-dialog");
  await waitFor(async () => !(await d.getCurrentUrl()).includes("delete=1"), { what: "the address without ?delete=1", ...LONG });

  // Signing in with Google again gives a fresh session, and the deletion goes through.
  server.controls.set({ google: true });
  box = await confirmDeletion(d);
  await shown(d, REAUTH);
  await (await dialogButton(box, "Sign in with Google again")).click();
  await waitFor(async () => (await byText(d, REAUTH)).length === 0, { what: "the request to sign in again gone", ...LONG });
  await confirmDeletion(d);
  const out = await openedDialog(d, "sign-out-dialog");
  await waitFor(async () => (await out.getText()).includes("Your account is deleted."), { what: "the deleted mode", ...LONG });
  assert.equal(server.userByEmail(GOOGLE), null);
  assert.ok(server.userByEmail("admin@example.com"), "the other account stays");
});
