// One program reaches the server through a TCP relay the test cuts: it reads
// "Offline: changes are saved on this device", both programs edit meanwhile,
// the relay returns and both converge.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { createServer, connect } from "node:net";
import { By } from "selenium-webdriver";
import { freshHome, launch, waitFor } from "../lib/harness.mjs";
import { typeInBody } from "../lib/pages.mjs";
import { startNorvaneServer } from "../../testing/server/norvane.mjs";

const server = await startNorvaneServer();

/** A relay on its own port to the server; `cut` drops every connection and refuses new ones. */
async function startRelay() {
  const sockets = new Set();
  let listener = null;
  let port = 0;
  const open = () =>
    new Promise((resolve) => {
      listener = createServer((client) => {
        const upstream = connect(server.port, "127.0.0.1");
        sockets.add(client).add(upstream);
        const drop = () => {
          client.destroy();
          upstream.destroy();
          sockets.delete(client);
          sockets.delete(upstream);
        };
        client.on("error", drop).on("close", drop);
        upstream.on("error", drop).on("close", drop);
        client.pipe(upstream).pipe(client);
      });
      listener.listen(port, "127.0.0.1", () => {
        port = listener.address().port;
        resolve();
      });
    });
  await open();
  return {
    get port() {
      return port;
    },
    async cut() {
      await new Promise((resolve) => listener.close(resolve) && [...sockets].forEach((s) => s.destroy()));
    },
    restore: open,
    async close() {
      for (const s of sockets) s.destroy();
      await new Promise((resolve) => listener.close(() => resolve()));
    },
  };
}

const relay = await startRelay();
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

async function connectAndSignIn(d, address) {
  const field = await waitFor(async () => (await d.findElements(By.css('input[aria-label="Server address"]')))[0], { what: "the connect form", ...LONG });
  await field.sendKeys(address);
  await (await d.findElement(By.xpath("//button[normalize-space()='Connect']"))).click();
  const email = await waitFor(async () => (await d.findElements(By.css("[data-testid=sign-in] input[name=email]")))[0], { what: "the sign-in form", ...LONG });
  await email.sendKeys(EMAIL);
  await (await d.findElement(By.css("[data-testid=sign-in] input[name=password]"))).sendKeys(PASSWORD);
  await (await d.findElement(By.css("[data-testid=sign-in] button[type=submit]"))).click();
}

// The page's own text, without the other program's caret label.
const bodyText = (d) =>
  d.executeScript(`const e = document.querySelector(".ProseMirror"); if (!e) return ""; const c = e.cloneNode(true); c.querySelectorAll(".qv-remote-caret").forEach((x) => x.remove()); return c.textContent`);
const status = (d) => d.executeScript(`const e = document.querySelector("[data-testid=sync-status]"); return e ? [e.dataset.status, e.title] : null`);

test("a cut relay reads offline, edits on both sides converge when it returns", async () => {
  assert.equal((await server.call("POST", "/api/v1/auth/sign-up/email", { body: { name: "Kim", email: EMAIL, password: PASSWORD } })).status, 200);
  const a = await launch(homes[0]);
  apps.push(a);
  await connectAndSignIn(a.driver, `127.0.0.1:${server.port}`);
  await waitFor(async () => (await a.driver.findElements(By.css("[data-testid=save-on-server] input:checked"))).length > 0, { what: "setup", ...LONG });
  await (await a.driver.findElement(By.css("[data-testid=setup-form] button[type=submit]"))).click();
  const pageUrl = await waitFor(async () => {
    const url = await a.driver.getCurrentUrl();
    return /\/w\/[^/]+\/p\/[^/]+$/.test(url) ? url : null;
  }, { what: "the welcome page", ...LONG });

  const b = await launch(homes[1]);
  apps.push(b);
  await connectAndSignIn(b.driver, `127.0.0.1:${relay.port}`);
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
