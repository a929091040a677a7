// Two programs of one account and an encrypted page: the first sets up
// encryption with "Encrypt new pages automatically", and after a restart the
// first page it makes is encrypted at once. It holds a marker word and a GIF
// whose comment holds another (GIFs are stored unchanged). A database made
// inside the plain welcome page is encrypted too. The second program shows
// that database and the page locked; it unlocks with the passphrase on the
// page itself, which goes from loading straight to open (it never asks to
// wait for approval while the workspace's key is on its way); then it shows
// the picture and the database, edits, and both converge. Neither marker
// ever reaches the server.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { launch, quitLikeAUser, waitFor } from "../lib/harness.mjs";
import { bodyText, connectAndSignIn, createOnServer, serverAndHomes, signUp, syncStatus } from "../lib/accounts.mjs";
import { editorAtEnd, insertFromMenu } from "../lib/editor.mjs";
import { gifWithComment } from "../lib/files.mjs";
import { dockSidebar, newPage, typeInBody } from "../lib/pages.mjs";
import { button, toastShown } from "../lib/ui.mjs";
import { holdsWorkspaceKey, namedField, openEncryption, setUpEncryption } from "../lib/e2ee.mjs";

const folder = mkdtempSync(join(tmpdir(), "norvane-e2ee-"));
const { server, homes, apps } = await serverAndHomes(2);

const EMAIL = "noor@example.com";
const PASSWORD = "correct horse battery";
const PASSPHRASE = "seven herons over the weir";
const MARKER = "deinonychus";
const GIF_MARKER = "microraptor";
const LOCKED_NOTICE = "This page isn't encrypted because encrypted pages are locked on this device.";
const LONG = { timeout: 60000 };

const serverHolds = (workspaceId, text) => {
  const dir = join(server.dataDir, "docs");
  const inDocs = existsSync(dir) && readdirSync(dir).some((f) => readFileSync(join(dir, f)).includes(text));
  return inDocs || server.blobs.all(workspaceId).some((b) => Buffer.from(b).includes(text));
};
const pictureShown = (d) =>
  d.executeScript(`const img = document.querySelector(".qv-image-frame img"); return !!img && img.complete && img.naturalWidth > 0`);
const inlineDatabaseLock = (d) =>
  d.executeScript(`const db = document.querySelector("[data-inline-database]"); if (!db) return null; return db.querySelector("[data-testid=locked-view]")?.dataset.lock ?? "open"`);
const synced = async (d) => (await syncStatus(d))?.[0] === "synced";
const WAITING = "Waiting for access. An owner or admin needs to approve you in Members.";
const pageLock = (d) => d.executeScript(`return document.querySelector("[data-testid=locked-view]")?.dataset.lock ?? "open"`);
/** From now on the page keeps every lock state it shows, and whether the waiting text ever appeared. */
const watchLocks = (d) =>
  d.executeScript(`
    const seen = (window.__nvLocks = { states: [], waitingShown: false });
    const note = () => {
      const lock = document.querySelector("[data-testid=locked-view]")?.dataset.lock ?? "open";
      if (seen.states.at(-1) !== lock) seen.states.push(lock);
      if (document.body.textContent.includes(arguments[0])) seen.waitingShown = true;
    };
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: ["data-lock"] });
    note();`, WAITING);

test("a second program of the account unlocks and reads an encrypted page with a GIF", async () => {
  await signUp(server, "Noor", EMAIL, PASSWORD);
  const picture = join(folder, "raptor.gif");
  writeFileSync(picture, gifWithComment(GIF_MARKER));

  // First program: encryption set up, new pages encrypted (which makes the workspace's key).
  let a = await launch(homes[0]);
  apps.push(a);
  await connectAndSignIn(a.driver, server.origin.replace("https://", ""), EMAIL, PASSWORD);
  const welcomeUrl = await createOnServer(a.driver);
  const workspaceId = /\/w\/([^/]+)\//.exec(welcomeUrl)[1];
  await waitFor(() => synced(a.driver), { what: "the first program synced", ...LONG });
  await openEncryption(a.driver, workspaceId);
  await setUpEncryption(a.driver, PASSPHRASE);
  await (await a.driver.findElement(By.xpath("//button[@role='switch' and @aria-labelledby=//div[normalize-space()='Encrypt new pages automatically']/@id]"))).click();
  await (await button(a.driver, "Turn on")).click();
  await waitFor(() => holdsWorkspaceKey(a.driver, workspaceId), { what: "the workspace key on the device", ...LONG });

  // An inline database made in the plain welcome page is encrypted by the switch.
  await a.driver.get(welcomeUrl);
  // The start may still swap the page's editor once: a stale editor is looked up again.
  await waitFor(async () => {
    await insertFromMenu(a.driver, await editorAtEnd(a.driver), "database");
    return true;
  }, { what: "the database inserted from the menu", ...LONG });
  await waitFor(async () => (await inlineDatabaseLock(a.driver)) === "open", { what: "the inline database", ...LONG });

  // After a restart, the first page made is encrypted although the key state is still being read.
  await quitLikeAUser(a, 30000);
  await apps.pop().quit();
  a = await launch(homes[0]);
  apps.push(a);
  await waitFor(async () => (await a.driver.getCurrentUrl()).includes(`/w/${workspaceId}`), { what: "the workspace after the restart", ...LONG });
  const pageId = await newPage(a.driver, "Field notes");
  await waitFor(
    async () => (await a.driver.findElements(By.xpath("//nav[@aria-label='Sidebar']//*[normalize-space()='Field notes']/ancestor::*[.//*[@data-testid='encrypted-badge']][1]"))).length > 0,
    { what: "the new page marked encrypted", ...LONG },
  );
  assert.equal(await toastShown(a.driver, LOCKED_NOTICE), false, "no locked notice for a page made just after start");
  await typeInBody(a.driver, MARKER);
  await waitFor(async () => (await bodyText(a.driver)).includes(MARKER), { what: "the marker typed" });
  await insertFromMenu(a.driver, await editorAtEnd(a.driver), "image");
  const input = await waitFor(async () => (await a.driver.findElements(By.css(".qv-image-block input[type=file]")))[0], { what: "the image upload" });
  await input.sendKeys(picture);
  await waitFor(() => pictureShown(a.driver), { what: "the GIF in the first program", ...LONG });
  await waitFor(() => server.blobs.count(workspaceId) === 1, { what: "the sealed GIF on the server", ...LONG });
  await waitFor(() => synced(a.driver), { what: "the first program synced after editing", ...LONG });

  // Second program of the same account: locked until the passphrase.
  const b = await launch(homes[1]);
  apps.push(b);
  const d = b.driver;
  await connectAndSignIn(d, server.origin.replace("https://", ""), EMAIL, PASSWORD);
  await waitFor(async () => (await d.getCurrentUrl()).includes(`/w/${workspaceId}`), { what: "the workspace in the second program", ...LONG });
  await waitFor(() => synced(d), { what: "the second program synced", ...LONG });
  await d.get(welcomeUrl);
  await waitFor(async () => (await inlineDatabaseLock(d)) === "locked", { what: "the encrypted inline database locked", ...LONG });
  const pageUrl = welcomeUrl.replace(/\/p\/[^/]+$/, `/p/${pageId}`);
  // Unlocked from the page itself, in a program that has read no key view yet:
  // the page loads, then opens, and never asks to wait for approval.
  await d.get(pageUrl);
  await waitFor(async () => (await pageLock(d)) === "locked", { what: "the encrypted page locked", ...LONG });
  await watchLocks(d);
  await (await namedField(d, "passphrase")).sendKeys(PASSPHRASE);
  await (await button(d, "Unlock")).click();
  await waitFor(() => toastShown(d, "Encrypted pages unlocked"), { what: "the unlock notice" });
  await waitFor(async () => (await bodyText(d)).includes(MARKER), { what: "the marker in the second program", ...LONG });
  const locks = await d.executeScript("return window.__nvLocks");
  assert.equal(locks.waitingShown, false, `the page never shows the waiting text (lock states: ${locks.states.join(", ")})`);
  assert.ok(!locks.states.includes("waiting"), `lock states: ${locks.states.join(", ")}`);
  await waitFor(() => pictureShown(d), { what: "the GIF opened in the second program", ...LONG });
  // The unlocked account took in the workspace key the first program granted it.
  assert.equal(await holdsWorkspaceKey(d, workspaceId), true);

  await d.get(welcomeUrl);
  await waitFor(async () => (await inlineDatabaseLock(d)) === "open", { what: "the inline database open after unlocking", ...LONG }).catch(async (e) => {
    console.log("inline database", await inlineDatabaseLock(d), await d.executeScript("return document.body.innerText.slice(0, 800)"));
    throw e;
  });
  await d.get(pageUrl);
  await waitFor(async () => (await bodyText(d)).includes(MARKER), { what: "the marker after a reload", ...LONG });
  await dockSidebar(d);

  // An edit from the second program reaches the first; both converge.
  await typeInBody(d, " and more");
  await waitFor(async () => (await bodyText(a.driver)).includes(`${MARKER} and more`), { what: "the edit in the first program", ...LONG });
  await waitFor(async () => (await synced(a.driver)) && (await synced(d)), { what: "both synced", ...LONG });
  assert.equal(serverHolds(workspaceId, MARKER), false, "the server holds no page marker");
  assert.equal(serverHolds(workspaceId, GIF_MARKER), false, "the server holds no GIF marker");
});
