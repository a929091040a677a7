// One program reaches the server through a TCP relay the test cuts: it reads
// "Offline: changes are saved on this device", both programs edit meanwhile,
// the relay returns and both converge.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { By } from "selenium-webdriver";
import { freshHome, launch, waitFor } from "../lib/harness.mjs";
import { typeInBody } from "../lib/pages.mjs";
import { bodyText, connectAndSignIn, createOnServer, signUp, syncStatus as status } from "../lib/accounts.mjs";
import { startRelay } from "../lib/relay.mjs";
import { startNorvaneServer } from "../../testing/server/norvane.mjs";

const server = await startNorvaneServer();
const relay = await startRelay(server.port);
const homes = [freshHome(), freshHome()];
for (const h of homes) h.env.NORVANE_TEST_SERVER_CERT = server.certPath;
const apps = [];
after(async () => {
  for (const a of apps) await a.quit().catch(() => {});
  await relay.close().catch(() => {});
  await server.close();
  for (const h of homes) h.cleanup();
});

const EMAIL = "kim@example.com";
const PASSWORD = "correct horse battery";
const LONG = { timeout: 60000 };

test("a cut relay reads offline, edits on both sides converge when it returns", async () => {
  await signUp(server, "Kim", EMAIL, PASSWORD);
  const a = await launch(homes[0]);
  apps.push(a);
  await connectAndSignIn(a.driver, `127.0.0.1:${server.port}`, EMAIL, PASSWORD);
  const pageUrl = await createOnServer(a.driver);

  const b = await launch(homes[1]);
  apps.push(b);
  await connectAndSignIn(b.driver, `127.0.0.1:${relay.port}`, EMAIL, PASSWORD);
  const workspaceId = /\/w\/([^/]+)\//.exec(pageUrl)[1];
  await waitFor(async () => (await b.driver.getCurrentUrl()).includes(`/w/${workspaceId}`), { what: "the workspace in B", ...LONG });
  await waitFor(async () => (await status(b.driver))?.[0] === "synced", { what: "B synced", ...LONG });
  await b.driver.get(pageUrl);
  await waitFor(async () => (await bodyText(b.driver)).length > 10, { what: "the page in B", ...LONG });

  await relay.cut();
  await waitFor(async () => (await status(b.driver))?.[1] === "Offline: changes are saved on this device", { what: "B offline", ...LONG });
  await typeInBody(a.driver, " Online edit.");
  await typeInBody(b.driver, " Offline edit.");
  assert.ok(!(await bodyText(a.driver)).includes("Offline edit."));

  await relay.restore();
  await waitFor(async () => (await bodyText(a.driver)).includes("Offline edit."), { what: "B's offline edit in A", ...LONG });
  await waitFor(async () => (await bodyText(b.driver)).includes("Online edit."), { what: "A's edit in B", ...LONG });
  assert.equal(await bodyText(a.driver), await bodyText(b.driver));
  await waitFor(async () => (await status(b.driver))?.[0] === "synced", { what: "B synced again", ...LONG });
});
