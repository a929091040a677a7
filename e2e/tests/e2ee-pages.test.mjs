// Encrypting a page as a user does: set up encryption, encrypt the page from
// its menu, type a marker word. The server's data folder never holds it.
// Locking shows the locked view and, after quitting, the database file holds
// no marker; unlocking in a new start brings the page back, and the AI pane
// beside it says the assistant can't read it; a fresh program unlocks with
// the recovery key and opens the page; decrypting hands the text to the
// server (the control).
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import { freshHome, launch, quitLikeAUser, waitFor } from "../lib/harness.mjs";
import { bodyText, connectAndSignIn, createOnServer, signUp, syncStatus } from "../lib/accounts.mjs";
import { dockSidebar, typeInBody } from "../lib/pages.mjs";
import { button, toastShown, typeOver } from "../lib/ui.mjs";
import { saveAiProvider } from "../lib/ai.mjs";
import { keyStoreProbe, namedField, openEncryption, setUpEncryption, waitEncryptionState } from "../lib/e2ee.mjs";
import { startNorvaneServer } from "../../testing/server/norvane.mjs";
import { startFakeProvider } from "../../testing/ai-provider/server.mjs";

const server = await startNorvaneServer();
const provider = await startFakeProvider();
const home = freshHome();
const fresh = freshHome();
for (const h of [home, fresh]) h.env.NORVANE_TEST_SERVER_CERT = server.certPath;
const apps = [];
after(async () => {
  for (const a of apps) await a.quit().catch(() => {});
  await provider.close();
  await server.close();
  home.cleanup();
  fresh.cleanup();
});

const EMAIL = "ines@example.com";
const PASSWORD = "correct horse battery";
const PASSPHRASE = "a kettle of hawks at noon";
const MARKER = "quetzalcoatlus";
const LONG = { timeout: 60000 };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Whether any document the server stores holds the text. */
const serverHolds = (text) => {
  const dir = join(server.dataDir, "docs");
  return readdirSync(dir).some((f) => readFileSync(join(dir, f)).includes(text));
};
/** Whether the program's database files hold the text. */
const deviceHolds = (text) => {
  const base = join(home.env.XDG_DATA_HOME, "app.norvane.desktop", "norvane.sqlite3");
  return ["", "-wal"].some((s) => existsSync(base + s) && readFileSync(base + s).includes(text));
};

/**
 * Opens the page surface's node menu with the keyboard and picks an entry.
 * Just after a page opens its top bar may be drawn again (the trigger found
 * goes stale, or a menu opened on it closes with it): the menu is opened again
 * until the entry can be picked, and Enter goes only to a focused trigger (an
 * Enter elsewhere would land in the page's body).
 */
async function pageMenu(d, entry) {
  const TRIGGER = '[data-testid=page-screen] button[aria-label="Page actions"], [data-testid=page-screen] button[aria-label="More actions"]';
  await waitFor(async () => {
    if ((await d.findElements(By.css("[role=menu]"))).length === 0) {
      const trigger = (await d.findElements(By.css(TRIGGER)))[0];
      if (!trigger) return null;
      if (!(await d.executeScript("arguments[0].focus(); return document.activeElement === arguments[0]", trigger))) return null;
      await d.switchTo().activeElement().sendKeys(Key.ENTER);
      await waitFor(async () => (await d.findElements(By.css("[role=menu] [role=menuitem]"))).length > 0, { what: "the page menu", timeout: 3000 }).catch(() => null);
    }
    for (const el of await d.findElements(By.css("[role=menu] [role=menuitem]"))) {
      if ((await el.getAttribute("textContent")).trim() !== entry) continue;
      await el.click();
      return true;
    }
    return null;
  }, { what: `the page menu entry ${entry}`, ...LONG });
}

async function openPage(d, url) {
  await d.get(url);
  await waitFor(async () => (await d.findElements(By.css("[data-testid=page-screen]"))).length > 0, { what: "the page", ...LONG });
}

/** Types into the unlock form once the account's state is known (the form settles first). */
async function typeToUnlock(d, name, text) {
  await waitFor(async () => {
    const field = await namedField(d, name);
    await typeOver(field, text);
    await sleep(300);
    return (await (await namedField(d, name)).getAttribute("value")) === text;
  }, { what: `the ${name} typed`, ...LONG });
}

const lockState = (d) => d.executeScript(`return document.querySelector("[data-testid=locked-view]")?.dataset.lock ?? null`);

test("encrypt a page, lock, unlock after a restart (the AI pane keeps out), open it with the recovery key elsewhere, decrypt", async () => {
  await signUp(server, "Ines", EMAIL, PASSWORD);
  const a = await launch(home);
  apps.push(a);
  const d = a.driver;
  await connectAndSignIn(d, server.origin.replace("https://", ""), EMAIL, PASSWORD);
  const pageUrl = await createOnServer(d);
  const workspaceId = /\/w\/([^/]+)\//.exec(pageUrl)[1];
  await waitFor(async () => (await syncStatus(d))?.[0] === "synced", { what: "synced", ...LONG });
  await openEncryption(d, workspaceId);
  const recoveryKey = await setUpEncryption(d, PASSPHRASE);

  // Encrypt the welcome page from its menu.
  await openPage(d, pageUrl);
  await pageMenu(d, "Encrypt page…");
  await waitFor(
    async () => (await d.executeScript(`return document.querySelector("[data-testid=encrypt-dialog]")?.textContent ?? ""`)).includes("Its title and icon stay readable."),
    { what: "the encrypt dialog" },
  );
  await (await button(d, "Encrypt")).click();
  await waitFor(() => toastShown(d, "Encrypted"), { what: "the Encrypted notice", ...LONG });
  await dockSidebar(d);
  await waitFor(async () => (await d.findElements(By.css("[data-testid=encrypted-badge]"))).length > 0, { what: "the badge in the sidebar" });

  // A marker typed now reaches the server only sealed. (The closing dialog hands the focus back to the
  // menu button, which may come after the first keys: type again then.)
  await waitFor(async () => (await d.findElements(By.css("[data-testid=encrypt-dialog]"))).length === 0, { what: "the dialog closed", ...LONG });
  await waitFor(async () => {
    if (!(await bodyText(d)).includes(MARKER)) await typeInBody(d, ` ${MARKER}`);
    return (await bodyText(d)).includes(MARKER);
  }, { what: "the marker in the body", ...LONG });
  await waitFor(async () => (await syncStatus(d))?.[0] === "synced", { what: "synced after typing", ...LONG });
  await sleep(1500);
  await waitFor(async () => (await syncStatus(d))?.[0] === "synced", { what: "still synced", ...LONG });
  assert.equal(serverHolds(MARKER), false, "the server holds no marker");

  // Lock: the page shows the locked view; after quitting no marker is on the device.
  await openEncryption(d, workspaceId);
  await (await button(d, "Lock")).click();
  await waitEncryptionState(d, "locked");
  await openPage(d, pageUrl);
  await waitFor(async () => (await lockState(d)) === "locked", { what: "the locked view", ...LONG });
  await quitLikeAUser(a);
  assert.equal(deviceHolds(MARKER), false, "the database file holds no marker");

  // A new start unlocks from the locked view and the page comes back.
  const b = await launch(home);
  apps.push(b);
  const e = b.driver;
  await openPage(e, pageUrl);
  await waitFor(async () => (await lockState(e)) === "locked", { what: "the locked view after the restart", ...LONG });
  await typeToUnlock(e, "passphrase", PASSPHRASE);
  await (await button(e, "Unlock")).click();
  await waitFor(async () => (await bodyText(e))?.includes(MARKER), { what: "the page back after unlocking", ...LONG });

  // With an AI provider set up, the AI pane beside the page says it can't read it.
  await e.get(pageUrl.replace(/\/p\/[^/]+$/, "/settings/ai"));
  await saveAiProvider(e, provider.baseUrl);
  await openPage(e, pageUrl);
  await waitFor(async () => (await bodyText(e))?.includes(MARKER), { what: "the page again", ...LONG });
  const askAi = await waitFor(async () => (await e.findElements(By.css('[aria-label="Open Ask AI"]')))[0], { what: "Open Ask AI", ...LONG });
  await e.executeScript("arguments[0].click()", askAi);
  await waitFor(
    async () => (await e.executeScript(`return document.querySelector("[data-testid=chat-pane] [data-testid=ai-encrypted-note]")?.textContent ?? ""`)) === "AI isn't available on encrypted pages",
    { what: "the AI pane's note", ...LONG },
  );

  // A fresh program of the account opens the page with the recovery key, typed as printed.
  const c = await launch(fresh);
  apps.push(c);
  const f = c.driver;
  await connectAndSignIn(f, server.origin.replace("https://", ""), EMAIL, PASSWORD);
  await waitFor(async () => (await f.getCurrentUrl()).includes(`/w/${workspaceId}`), { what: "the workspace in the fresh program", ...LONG });
  await openPage(f, pageUrl);
  await waitFor(async () => (await lockState(f)) === "locked", { what: "the locked view in the fresh program", ...LONG });
  await (await button(f, "Use recovery key instead")).click();
  await typeToUnlock(f, "recovery-key", recoveryKey);
  await (await button(f, "Unlock")).click();
  await waitFor(async () => (await bodyText(f))?.includes(MARKER), { what: "the page opened with the recovery key", ...LONG }).catch(async (err) => {
    console.log("Locked view", await lockState(f), "key store", await keyStoreProbe(f));
    throw err;
  });
  await c.quit();
  apps.pop();

  // Decrypting gives the server the text again.
  await pageMenu(e, "Decrypt page…");
  await (await button(e, "Decrypt")).click();
  await waitFor(() => toastShown(e, "Decrypted"), { what: "the Decrypted notice", ...LONG });
  await waitFor(() => serverHolds(MARKER), { what: "the marker on the server", ...LONG });
});
