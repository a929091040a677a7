// Approving a member for encrypted pages: the owner sets up encryption and
// turns on "Encrypt new pages automatically" (which makes the workspace's
// first key); a second account in the workspace sets up encryption and reads
// that it waits for access; the owner's shell shows the approval banner, the
// owner compares the fingerprint on the Members page and approves; both carry
// "Has the keys"; the member holds the workspace's key, sees who shared it,
// and edits the owner's encrypted page, whose text never reaches the server.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { launch, waitFor } from "../lib/harness.mjs";
import { bodyText, connectAndSignIn, createOnServer, serverAndHomes, signUp, syncStatus } from "../lib/accounts.mjs";
import { dockSidebar, newPage, openFromSidebar, typeInBody } from "../lib/pages.mjs";
import { button, toastShown } from "../lib/ui.mjs";
import { holdsWorkspaceKey, openEncryption, setUpEncryption, textOfTestId } from "../lib/e2ee.mjs";

const { server, homes, apps } = await serverAndHomes(2);

const PASSWORD = "correct horse battery";
const LONG = { timeout: 60000 };
const WAITING = "Waiting for access. An owner or admin needs to approve you in Members.";
const MARKER = "archaeopteryx";
/** Whether any document the server stores holds the text. */
const serverHolds = (text) => {
  const dir = join(server.dataDir, "docs");
  return existsSync(dir) && readdirSync(dir).some((f) => readFileSync(join(dir, f)).includes(text));
};
const hasText = (d, text) => d.executeScript(`return document.body.innerText.includes(arguments[0])`, text);

test("a waiting member is approved by the owner after comparing fingerprints", async () => {
  await signUp(server, "Kim", "kim@example.com", PASSWORD);
  const leeId = await signUp(server, "Lee", "lee@example.com", PASSWORD);

  const owner = await launch(homes[0]);
  apps.push(owner);
  const a = owner.driver;
  await connectAndSignIn(a, server.origin.replace("https://", ""), "kim@example.com", PASSWORD);
  const pageUrl = await createOnServer(a);
  const workspaceId = /\/w\/([^/]+)\//.exec(pageUrl)[1];
  await waitFor(async () => (await syncStatus(a))?.[0] === "synced", { what: "the owner synced", ...LONG });
  await openEncryption(a, workspaceId);
  await setUpEncryption(a, "lanterns over the quiet bay");
  const ownerFingerprint = await textOfTestId(a, "own-fingerprint");

  // Encrypting new pages needs the workspace's key: turning it on makes it.
  await (await a.findElement(By.xpath("//button[@role='switch' and @aria-labelledby=//div[normalize-space()='Encrypt new pages automatically']/@id]"))).click();
  await (await button(a, "Turn on")).click();
  const epoch = () => server.e2ee.state.currentEpoch(server.e2ee.state.space(workspaceId));
  await waitFor(() => epoch() === 1, { what: "the workspace's first key on the server", ...LONG });
  // A new page starts encrypted (once this device holds the key); its marker stays off the server.
  await waitFor(() => holdsWorkspaceKey(a, workspaceId), { what: "the workspace key on the owner's device", ...LONG });
  await waitFor(async () => (await a.findElements(By.css("[role=dialog]"))).length === 0, { what: "the dialog closed" });
  const sharedId = await newPage(a, "Shared plans");
  await waitFor(
    async () => (await a.findElements(By.xpath("//nav[@aria-label='Sidebar']//*[normalize-space()='Shared plans']/ancestor::*[.//*[@data-testid='encrypted-badge']][1]"))).length > 0,
    { what: "the new page marked encrypted", ...LONG },
  );
  await typeInBody(a, MARKER);
  await waitFor(async () => (await bodyText(a)).includes(MARKER), { what: "the marker typed" });

  // Lee joins the workspace and sets up encryption: waiting.
  server.controls.setRole(workspaceId, leeId, "member");
  const member = await launch(homes[1]);
  apps.push(member);
  const b = member.driver;
  await connectAndSignIn(b, server.origin.replace("https://", ""), "lee@example.com", PASSWORD);
  await waitFor(async () => (await b.getCurrentUrl()).includes(`/w/${workspaceId}`), { what: "the workspace in Lee's program", ...LONG });
  await waitFor(async () => (await syncStatus(b))?.[0] === "synced", { what: "Lee's program synced", ...LONG });
  await openEncryption(b, workspaceId);
  await setUpEncryption(b, "a different passphrase for lee");
  const leeFingerprint = await textOfTestId(b, "own-fingerprint");
  assert.notEqual(leeFingerprint, ownerFingerprint);
  await waitFor(() => hasText(b, WAITING), { what: "the waiting text", ...LONG });
  // The encrypted page asks Lee to wait too, once a program started afresh has read the key view.
  await b.get(pageUrl.replace(/\/p\/[^/]+$/, `/p/${sharedId}`));
  const lockShown = () => b.executeScript(`return document.querySelector("[data-testid=locked-view]")?.dataset.lock ?? null`);
  await waitFor(async () => (await lockShown()) === "waiting" && (await hasText(b, WAITING)), { what: "the encrypted page waiting for access", ...LONG });
  await openEncryption(b, workspaceId);

  // The owner's shell asks for a review; the waiting row shows Lee's fingerprint.
  const banner = await waitFor(async () => (await a.findElements(By.css("[data-testid=approval-banner]")))[0], { what: "the approval banner", ...LONG });
  assert.match(await banner.getText(), /Lee is waiting for access to encrypted pages\./);
  await (await banner.findElement(By.xpath(".//button[normalize-space()='Review']"))).click();
  const row = await waitFor(
    async () => (await a.findElements(By.xpath("//*[@data-testid='settings-row'][.//*[normalize-space()='Lee is waiting for access to encrypted pages']]")))[0],
    { what: "Lee's waiting row", ...LONG },
  );
  assert.ok((await row.getText()).includes(`Key fingerprint ${leeFingerprint}. Check it with them before approving.`));
  await (await row.findElement(By.xpath(".//button[normalize-space()='Approve']"))).click();
  await waitFor(() => toastShown(a, "Lee can now open encrypted pages"), { what: "the approval notice", ...LONG });
  await waitFor(async () => (await a.findElements(By.css("[data-testid=approval-banner]"))).length === 0, { what: "the banner gone", ...LONG });
  // Both now carry "Has the keys" in the member list.
  assert.ok((await a.getCurrentUrl()).endsWith("/settings/members"));
  await waitFor(async () => (await a.findElements(By.css("[data-testid=member-row] [data-testid=has-the-keys]"))).length === 2, { what: "two keyholders in Members", ...LONG });

  // Lee's program takes in the key (the server's notice) and shows who shared it.
  await waitFor(async () => !(await hasText(b, WAITING)), { what: "Lee no longer waiting", ...LONG });
  await waitFor(async () => (await textOfTestId(b, "shared-by-fingerprint")) === ownerFingerprint, { what: "the owner's fingerprint in Lee's trust row", ...LONG });
  assert.ok(await hasText(b, "Encrypted pages shared with you by"));
  assert.equal(server.e2ee.state.space(workspaceId).grants.has(`${leeId}/1`), true);

  // Lee opens the encrypted page, reads it and adds to it; both converge.
  await b.get(pageUrl);
  await dockSidebar(b);
  await openFromSidebar(b, "Shared plans");
  await waitFor(async () => (await bodyText(b)).includes(MARKER), { what: "the marker in Lee's program", ...LONG });
  await a.get(pageUrl.replace(/\/p\/[^/]+$/, `/p/${sharedId}`));
  await waitFor(async () => (await bodyText(a)).includes(MARKER), { what: "the page open in the owner's program", ...LONG });
  await typeInBody(b, " and Lee");
  await waitFor(async () => (await bodyText(a)).includes(`${MARKER} and Lee`), { what: "Lee's edit in the owner's program", ...LONG });
  await waitFor(async () => (await syncStatus(a))?.[0] === "synced" && (await syncStatus(b))?.[0] === "synced", { what: "both synced", ...LONG });
  assert.equal(serverHolds(MARKER), false);
});
