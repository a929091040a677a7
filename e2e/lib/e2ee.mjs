// Encryption steps a user takes on the Encryption settings page.
import { By } from "selenium-webdriver";
import { waitFor } from "./harness.mjs";
import { button } from "./ui.mjs";

const LONG = { timeout: 60000 };

/** The Encryption page's state ("not-set-up", "locked", "unlocked", "recovery-key", …), or null. */
export const encryptionState = (d) => d.executeScript(`return document.querySelector("[data-testid=encryption-page]")?.dataset.state ?? null`);

export const waitEncryptionState = (d, state, what = `the Encryption page ${state}`) =>
  waitFor(async () => (await encryptionState(d)) === state, { what, ...LONG }).catch(async (e) => {
    // What the page showed, and whether the key store answers, to tell a slow engine from a wrong state.
    console.log("Encryption page", await encryptionState(d), "instead of", state, await d.executeScript("return document.body.innerText.slice(-600)"));
    console.log("Key store", await keyStoreProbe(d));
    throw e;
  });

/** What the program's key store answers within 5 seconds (its keys, or "timeout"), for a failing test's log. */
export const keyStoreProbe = (d) =>
  d.executeAsyncScript(`const done = arguments[arguments.length - 1]; const t = setTimeout(() => done("timeout"), 5000); const r = indexedDB.open("norvane-e2ee-keys", 1); r.onsuccess = () => { clearTimeout(t); const k = r.result.transaction("keys").objectStore("keys").getAllKeys(); k.onsuccess = () => done("ok " + JSON.stringify(k.result)); k.onerror = () => done("keys error"); }; r.onerror = () => { clearTimeout(t); done("error " + r.error); };`);

/** The last input with the name (a dialog's comes after the page's). */
export const namedField = (d, name) => waitFor(async () => (await d.findElements(By.css(`input[name="${name}"]`))).at(-1), { what: `the field ${name}` });

export const textOfTestId = (d, testid) => d.executeScript(`return document.querySelector("[data-testid=${testid}]")?.textContent?.trim() ?? ""`);

/** Opens Settings → Encryption of a workspace and waits until it has loaded. */
export async function openEncryption(d, workspaceId) {
  const here = await d.getCurrentUrl();
  const target = `${here.slice(0, here.indexOf("/w/"))}/w/${workspaceId}/settings/encryption`;
  await d.get(target);
  // A start-up still choosing the workspace's last page may move on once more: go back then.
  await waitFor(
    async () => {
      if (!(await d.getCurrentUrl()).endsWith("/settings/encryption")) await d.get(target);
      return ![null, "loading"].includes(await encryptionState(d));
    },
    { what: "the Encryption page", interval: 500, ...LONG },
  );
}

/** From the not-set-up page: sets up with the passphrase, confirms the recovery key is saved; returns it. */
export async function setUpEncryption(d, passphrase) {
  await (await button(d, "Set up encryption")).click();
  await (await namedField(d, "passphrase")).sendKeys(passphrase);
  await (await namedField(d, "passphrase-again")).sendKeys(passphrase);
  await (await button(d, "Continue")).click();
  await waitEncryptionState(d, "recovery-key");
  const key = await textOfTestId(d, "recovery-key");
  await (await d.findElement(By.css("[data-testid=recovery-key-view] button[role=checkbox]"))).click();
  await (await button(d, "Continue")).click();
  await waitEncryptionState(d, "unlocked");
  return key;
}

/** Whether the program's key store holds a key of the workspace (read from its IndexedDB database). */
export const holdsWorkspaceKey = (d, workspaceId) =>
  d.executeAsyncScript(
    `const done = arguments[arguments.length - 1]; const r = indexedDB.open("norvane-e2ee-keys", 1);
     r.onsuccess = () => { const k = r.result.transaction("keys").objectStore("keys").getAllKeys(); k.onsuccess = () => { r.result.close(); done(k.result.some((x) => String(x).includes("/ws/" + encodeURIComponent(arguments[0]) + "/"))); }; k.onerror = () => done(false); };
     r.onerror = () => done(false);`,
    workspaceId,
  );
