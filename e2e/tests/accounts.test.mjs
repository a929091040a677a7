// Accounts as a new user meets them on a fresh server: connect to it, create
// the first admin, make a workspace on the server, sign out, fail once with a
// wrong password, sign in again and land back in the workspace.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { By } from "selenium-webdriver";
import { freshHome, launch, waitFor } from "../lib/harness.mjs";
import { openedDialog } from "../lib/accounts.mjs";
import { typeOver } from "../lib/ui.mjs";
import { startNorvaneServer } from "../../testing/server/norvane.mjs";

const server = await startNorvaneServer();
const home = freshHome();
home.env.NORVANE_TEST_SERVER_CERT = server.certPath;
let app;
after(async () => {
  await app?.quit();
  await server.close();
  home.cleanup();
});

const byText = (d, text) => d.findElements(By.xpath(`//*[normalize-space(text())=${JSON.stringify(text)}]`));
const clickText = async (d, text) => (await waitFor(async () => (await byText(d, text))[0], { what: `"${text}"`, timeout: 30000 })).click();
const fill = async (d, scope, name, value) => {
  const input = await waitFor(async () => (await d.findElements(By.css(`${scope} input[name=${name}]`)))[0], { what: `the ${name} field` });
  await typeOver(input, value);
};
const at = (d, re, what) => waitFor(async () => re.test(await d.getCurrentUrl()), { what, timeout: 30000 });

test("first admin, a workspace on the server, sign out and in", async () => {
  app = await launch(home);
  const d = app.driver;

  // Setup screen: connect to the server by its address.
  const address = await waitFor(async () => (await d.findElements(By.css('input[aria-label="Server address"]')))[0], { what: "the connect form", timeout: 30000 });
  await address.sendKeys(server.origin.replace("https://", ""));
  await clickText(d, "Connect");
  await at(d, /\/setup\/admin$/, "the first-admin page");

  await fill(d, "[data-testid=admin-setup]", "name", "Ada Admin");
  await fill(d, "[data-testid=admin-setup]", "email", "ada@example.com");
  await fill(d, "[data-testid=admin-setup]", "password", "short pw");
  await clickText(d, "Create admin account");
  await waitFor(async () => (await byText(d, "Use at least 10 characters for the password")).length > 0, { what: "the password rule" });
  assert.equal(server.db.user.length, 0, "nothing was sent for a short password");
  await fill(d, "[data-testid=admin-setup]", "password", "correct horse battery");
  await clickText(d, "Create admin account");

  // Back on setup, signed in: the server is where the workspace goes.
  await waitFor(async () => (await d.findElements(By.css("[data-testid=save-on-server] input:checked"))).length > 0, { what: "the server choice", timeout: 30000 });
  const line = await (await d.findElement(By.css("[data-testid=setup-connected]"))).getText();
  assert.match(line, /^Connected to self-hosted server \(127\.0\.0\.1:\d+\)\. Sign out to use another server\.$/);
  assert.equal(server.userByEmail("ada@example.com")?.role, "admin");
  await clickText(d, "Create workspace");
  const pageUrl = await waitFor(async () => {
    const url = await d.getCurrentUrl();
    return /\/w\/[^/]+\/p\/[^/]+$/.test(url) ? url : null;
  }, { what: "the welcome page", timeout: 30000 });
  const workspaceId = /\/w\/([^/]+)\//.exec(pageUrl)[1];
  const onServer = server.workspaces.get(workspaceId);
  assert.ok(onServer, "the workspace was created on the server");
  assert.equal(onServer.members.get(server.userByEmail("ada@example.com").id), "owner");

  // Sign out from the account page.
  await d.get(pageUrl.replace(/\/p\/[^/]+$/, "/settings/account"));
  await (await waitFor(async () => (await d.findElements(By.xpath("//button[normalize-space()='Sign out']")))[0], { what: "the Sign out button" })).click();
  const dialog = await openedDialog(d, "sign-out-dialog");
  await (await waitFor(async () => (await dialog.findElements(By.xpath(".//button[normalize-space()='Sign out']")))[0], { what: "the dialog's Sign out" })).click();
  await at(d, /\/sign-in$/, "the sign-in page");
  assert.equal(await d.executeScript("return window.__NORVANE_PLATFORM__.tokenStore.get()"), null);

  await fill(d, "[data-testid=sign-in]", "email", "ada@example.com");
  await fill(d, "[data-testid=sign-in]", "password", "wrong horse battery");
  await (await d.findElement(By.css("[data-testid=sign-in] button[type=submit]"))).click();
  await waitFor(async () => (await byText(d, "Email or password is wrong")).length > 0, { what: "the wrong-password text" });

  await fill(d, "[data-testid=sign-in]", "password", "correct horse battery");
  await (await d.findElement(By.css("[data-testid=sign-in] button[type=submit]"))).click();
  await at(d, new RegExp(`/w/${workspaceId}(/|$)`), "the workspace again");
  assert.ok(await d.executeScript("return window.__NORVANE_PLATFORM__.tokenStore.get()"), "a session token is stored");
});
