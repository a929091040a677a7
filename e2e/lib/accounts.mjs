// Account and sync steps a user takes in the running program against the
// local Norvane server: connect and sign in, create a workspace on the
// server, read a page's text and the sidebar's sync status.
import { after } from "node:test";
import { chmodSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { freshHome, launch, waitFor } from "./harness.mjs";
import { startNorvaneServer } from "../../testing/server/norvane.mjs";

const LONG = { timeout: 60000 };

/** From the first screen: connects to the server at `address` (host:port) and signs in. */
export async function connectAndSignIn(d, address, email, password) {
  const field = await waitFor(async () => (await d.findElements(By.css('input[aria-label="Server address"]')))[0], { what: "the connect form", ...LONG });
  await field.sendKeys(address);
  await (await d.findElement(By.xpath("//button[normalize-space()='Connect']"))).click();
  const emailField = await waitFor(async () => (await d.findElements(By.css("[data-testid=sign-in] input[name=email]")))[0], { what: "the sign-in form", ...LONG });
  await emailField.sendKeys(email);
  await (await d.findElement(By.css("[data-testid=sign-in] input[name=password]"))).sendKeys(password);
  await (await d.findElement(By.css("[data-testid=sign-in] button[type=submit]"))).click();
}

/** On the setup screen of a signed-in program: creates the workspace on the server; returns its welcome page's address. */
export async function createOnServer(d) {
  await waitFor(async () => (await d.findElements(By.css("[data-testid=save-on-server] input:checked"))).length > 0, { what: "setup with the server choice", ...LONG });
  await (await d.findElement(By.css("[data-testid=setup-form] button[type=submit]"))).click();
  return waitFor(async () => {
    const url = await d.getCurrentUrl();
    return /\/w\/[^/]+\/p\/[^/]+$/.test(url) ? url : null;
  }, { what: "the welcome page", ...LONG });
}

/** The page's own text, without other programs' caret labels. */
export const bodyText = (d) =>
  d.executeScript(
    `const e = document.querySelector(".ProseMirror"); if (!e) return ""; const c = e.cloneNode(true); c.querySelectorAll(".qv-remote-caret").forEach((x) => x.remove()); return c.textContent`,
  );

/** The sidebar's sync status entry: [status, its explanation], or null. */
export const syncStatus = (d) =>
  d.executeScript(`const e = document.querySelector("[data-testid=sync-status]"); return e ? [e.dataset.status, e.title] : null`);

/** The dialog with this test id once it has finished opening (a click during its zoom can land beside a button). */
export async function openedDialog(d, testId, timeout = 60000) {
  const box = await waitFor(async () => (await d.findElements(By.css(`[data-testid=${testId}]`)))[0], { what: `the ${testId}`, timeout });
  await waitFor(() => d.executeScript("return arguments[0].getAnimations({ subtree: true }).length === 0", box), { what: `the ${testId} opened`, timeout });
  return box;
}

/**
 * A fresh local server and `count` program homes that trust its certificate;
 * `start(i)` launches program i; the programs, the server and the homes end
 * after the file's tests.
 */
export async function serverAndHomes(count, serverOptions) {
  const server = await startNorvaneServer(serverOptions);
  const homes = Array.from({ length: count }, () => {
    const home = freshHome();
    home.env.NORVANE_TEST_SERVER_CERT = server.certPath;
    return home;
  });
  const apps = [];
  after(async () => {
    for (const app of apps) await app.quit().catch(() => {});
    await server.close();
    for (const home of homes) home.cleanup();
  });
  return {
    server,
    homes,
    apps,
    start: async (i) => {
      const app = await launch(homes[i]);
      apps.push(app);
      return app;
    },
  };
}

/** A fresh local server and a program home that trusts its certificate; `start` launches the program. */
export async function serverAndHome() {
  const { server, homes, start } = await serverAndHomes(1);
  return { server, home: homes[0], start: () => start(0) };
}

/** Makes an account on the test server; answers its user id. */
export async function signUp(server, name, email, password) {
  const res = await server.call("POST", "/api/v1/auth/sign-up/email", { body: { name, email, password } });
  if (res.status !== 200) throw new Error(`sign-up of ${email} answered ${res.status}`);
  return server.userByEmail(email).id;
}

/** A default https handler that follows the provider's redirect, as a browser would. */
export function followingBrowser(h) {
  const follower = join(h.root, "follow.mjs");
  writeFileSync(
    follower,
    `process.env.NODE_TLS_REJECT_UNAUTHORIZED = "0";
const entry = await fetch(process.argv[2], { redirect: "manual" });
const back = entry.headers.get("location");
if (back) await fetch(back);
`,
  );
  testBrowser(h, `exec "${process.execPath}" "${follower}" "$1" >/dev/null 2>&1`);
}

/** Makes a shell script of `body` (the address is "$1") the home's default handler of https addresses. */
export function testBrowser(h, body) {
  const script = join(h.root, "browser.sh");
  writeFileSync(script, `#!/bin/sh\n${body}\n`);
  chmodSync(script, 0o755);
  const apps = join(h.env.XDG_DATA_HOME, "applications");
  mkdirSync(apps, { recursive: true });
  writeFileSync(
    join(apps, "norvane-test-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${script} %u\nNoDisplay=true\nMimeType=x-scheme-handler/https;\n`,
  );
  writeFileSync(join(h.env.XDG_CONFIG_HOME, "mimeapps.list"), "[Default Applications]\nx-scheme-handler/https=norvane-test-browser.desktop\n");
}
