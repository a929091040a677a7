// Encryption keys as a user sets them up: the first program sets up
// encryption with a passphrase, sees and downloads the recovery key; a second
// program of the same account unlocks with the passphrase (after a wrong
// one); a fresh program unlocks with the recovery key typed loosely; locking
// says so and asks to unlock again.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { launch, waitFor } from "../lib/harness.mjs";
import { connectAndSignIn, createOnServer, serverAndHomes, signUp, syncStatus } from "../lib/accounts.mjs";
import { button, toastShown, typeOver } from "../lib/ui.mjs";
import { encryptionState, namedField, openEncryption, textOfTestId, waitEncryptionState } from "../lib/e2ee.mjs";

const { server, homes, apps } = await serverAndHomes(3);

const EMAIL = "kim@example.com";
const PASSWORD = "correct horse battery";
const PASSPHRASE = "lanterns over the quiet bay";
const LONG = { timeout: 60000 };

const state = encryptionState;
const waitState = (d, s, what) => waitEncryptionState(d, s, what);
const field = namedField;
const text = textOfTestId;

async function signInAndFind(home, workspaceId) {
  const app = await launch(home);
  apps.push(app);
  await connectAndSignIn(app.driver, server.origin.replace("https://", ""), EMAIL, PASSWORD);
  await waitFor(async () => (await app.driver.getCurrentUrl()).includes(`/w/${workspaceId}`), { what: "the workspace", ...LONG });
  await waitFor(async () => (await syncStatus(app.driver))?.[0] === "synced", { what: "the program synced", ...LONG });
  return app.driver;
}

test("set up with a passphrase, save the recovery key, unlock on two more programs, lock", async () => {
  await signUp(server, "Kim", EMAIL, PASSWORD);
  const saved = join(homes[0].root, "recovery.txt");
  const answer = join(homes[0].root, "save-answer");
  writeFileSync(answer, saved);
  homes[0].env.NORVANE_TEST_SAVE_DIALOG = answer;

  // The first program makes the key.
  const a = await launch(homes[0]);
  apps.push(a);
  await connectAndSignIn(a.driver, server.origin.replace("https://", ""), EMAIL, PASSWORD);
  const pageUrl = await createOnServer(a.driver);
  const workspaceId = /\/w\/([^/]+)\//.exec(pageUrl)[1];
  await waitFor(async () => (await syncStatus(a.driver))?.[0] === "synced", { what: "the first program synced", ...LONG });
  await openEncryption(a.driver, workspaceId);
  assert.equal(await state(a.driver), "not-set-up");
  await (await button(a.driver, "Set up encryption")).click();
  await (await field(a.driver, "passphrase")).sendKeys("too short");
  await (await field(a.driver, "passphrase-again")).sendKeys("too short");
  await (await button(a.driver, "Continue")).click();
  await waitFor(async () => (await a.driver.findElements(By.xpath("//*[@role='alert' and normalize-space()='Use at least 12 characters.']"))).length > 0, { what: "the length rule" });
  for (const name of ["passphrase", "passphrase-again"]) {
    const input = await field(a.driver, name);
    await typeOver(input, PASSPHRASE);
  }
  assert.equal(await a.driver.executeScript(`return document.querySelector("[data-testid=strength-meter]").dataset.strength`), "4");
  await (await button(a.driver, "Continue")).click();
  await waitState(a.driver, "recovery-key", "the recovery key view");
  const recoveryKey = await text(a.driver, "recovery-key");
  assert.match(recoveryKey, /^NVRK(-[0-9A-Z]{5}){5}-[0-9A-Z*~$=]{2}$/);

  // Download it through the save dialog.
  await (await button(a.driver, "Download")).click();
  await waitFor(() => existsSync(saved), { what: "the saved recovery key file", timeout: 30000 });
  const file = readFileSync(saved, "utf8").split("\n");
  assert.deepEqual(file.slice(0, 5), ["Norvane recovery key", "", recoveryKey, "", `Account: ${EMAIL}`]);
  assert.match(file[5], /^Made: \d{4}-\d{2}-\d{2}$/);

  // "Continue" waits for the check box.
  const cont = await button(a.driver, "Continue");
  assert.equal(await cont.isEnabled(), false);
  await (await a.driver.findElement(By.css("[data-testid=recovery-key-view] button[role=checkbox]"))).click();
  await cont.click();
  await waitState(a.driver, "unlocked", "the unlocked page");
  const fingerprint = await text(a.driver, "own-fingerprint");
  assert.match(fingerprint, /^([0-9A-F]{4} ){4}[0-9A-F]{4}$/);

  // A second program of the account: locked until the passphrase.
  const b = await signInAndFind(homes[1], workspaceId);
  await openEncryption(b, workspaceId);
  assert.equal(await state(b), "locked");
  await (await field(b, "passphrase")).sendKeys("not my passphrase at all");
  await (await button(b, "Unlock")).click();
  await waitFor(async () => (await b.findElements(By.xpath("//*[@role='alert' and normalize-space()='That passphrase is wrong.']"))).length > 0, { what: "the wrong passphrase", ...LONG });
  const pass = await field(b, "passphrase");
  await typeOver(pass, PASSPHRASE);
  await (await button(b, "Unlock")).click();
  await waitState(b, "unlocked", "the second program unlocked");
  assert.ok(await toastShown(b, "Encrypted pages unlocked"));
  assert.equal(await text(b, "own-fingerprint"), fingerprint);

  // A fresh program: the recovery key, typed in lower case with blanks.
  const c = await signInAndFind(homes[2], workspaceId);
  await openEncryption(c, workspaceId);
  await (await button(c, "Use recovery key instead")).click();
  await (await field(c, "recovery-key")).sendKeys(recoveryKey.toLowerCase().replace(/-/g, " "));
  await (await button(c, "Unlock")).click();
  await waitState(c, "unlocked", "the fresh program unlocked with the recovery key");
  // The device keeps its key across a restart.
  // (Several windows share this display, so the program is ended rather than closed by title.)
  await apps.pop().quit();
  const again = await launch(homes[2]);
  apps.push(again);
  await waitFor(async () => (await again.driver.getCurrentUrl()).includes(`/w/${workspaceId}`), { what: "the workspace after the restart", ...LONG });
  await openEncryption(again.driver, workspaceId);
  assert.equal(await state(again.driver), "unlocked");

  // Locking the first program: the keys go, the page asks to unlock.
  await (await button(a.driver, "Lock")).click();
  await waitState(a.driver, "locked", "the first program locked");
  await waitFor(() => toastShown(a.driver, "Encrypted pages locked"), { what: "the lock notice" });
  // The other programs stay unlocked.
  assert.equal(await state(b), "unlocked");
});
