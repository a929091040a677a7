// Signing out with a page that has not reached the server: the dialog counts
// it, "Wait and sign out" waits ("Waiting…") while the link is cut, and signs
// out as soon as the page arrives once the link returns; the server has the
// edit and the notes leave the device.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import { freshHome, launch, repo, waitFor } from "../lib/harness.mjs";
import { typeInBody } from "../lib/pages.mjs";
import { connectAndSignIn, createOnServer, openedDialog, signUp, syncStatus } from "../lib/accounts.mjs";
import { startRelay } from "../lib/relay.mjs";
import { startNorvaneServer } from "../../testing/server/norvane.mjs";

const Y = createRequire(join(repo, "web", "package.json"))("yjs");
const server = await startNorvaneServer();

const relay = await startRelay(server.port);
const home = freshHome();
home.env.NORVANE_TEST_SERVER_CERT = server.certPath;
let app;
after(async () => {
  await app?.quit();
  await relay.close().catch(() => {});
  await server.close();
  home.cleanup();
});

const EMAIL = "noor@example.com";
const PASSWORD = "correct horse battery";
const LONG = { timeout: 60000 };

test("Wait and sign out waits for the unsent page, then signs out", async () => {
  await signUp(server, "Noor", EMAIL, PASSWORD);
  app = await launch(home);
  const d = app.driver;
  await connectAndSignIn(d, `127.0.0.1:${relay.port}`, EMAIL, PASSWORD);
  const pageUrl = await createOnServer(d);
  const workspaceId = /\/w\/([^/]+)\//.exec(pageUrl)[1];
  const pageId = pageUrl.split("/p/")[1];
  await waitFor(async () => (await syncStatus(d))?.[0] === "synced", { what: "synced", ...LONG });

  await relay.cut();
  await waitFor(async () => (await syncStatus(d))?.[0] === "offline", { what: "offline", ...LONG });
  await typeInBody(d, " Written offline.");

  const trigger = await d.findElement(By.css('nav[aria-label=Sidebar] button[aria-label="Account menu"]'));
  await d.executeScript("arguments[0].focus()", trigger);
  await trigger.sendKeys(Key.ENTER);
  await (await waitFor(async () => (await d.findElements(By.xpath("//*[@role='menuitem'][normalize-space()='Sign out']")))[0], { what: "the menu's Sign out" })).click();
  const box = await openedDialog(d, "sign-out-dialog");
  await waitFor(async () => (await box.getText()).includes("1 page hasn't reached the server yet."), { what: "the waiting page", ...LONG });
  assert.equal((await box.findElements(By.xpath(".//button[normalize-space()='Sign out anyway']"))).length, 1);
  await (await box.findElement(By.xpath(".//button[normalize-space()='Wait and sign out']"))).click();
  await waitFor(async () => (await box.findElements(By.xpath(".//button[normalize-space()='Waiting…']"))).length === 1, { what: "Waiting…" });
  assert.match(await d.getCurrentUrl(), new RegExp(`/w/${workspaceId}/`), "still waiting while the link is cut");

  await relay.restore();
  await waitFor(async () => /\/sign-in$/.test(await d.getCurrentUrl()), { what: "signed out once the page arrived", ...LONG });
  const doc = new Y.Doc();
  Y.applyUpdate(doc, server.docState(`ws:${workspaceId}:page:${pageId}`));
  assert.match(doc.getXmlFragment("content").toString(), /Written offline\./, "the server has the edit made offline");
  assert.equal(await d.executeScript("return window.__NORVANE_PLATFORM__.tokenStore.get()"), null);
});
