// Pictures in a workspace on the server, as two programs of one account see
// them: the first adds a picture to a page, which goes up to the server; the
// second, which never had it, shows it on the same page. The first program's
// Storage page lists the file on the server, and refuses to delete it while
// the page uses it.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { launch, waitFor } from "../lib/harness.mjs";
import { editorAtEnd, insertFromMenu } from "../lib/editor.mjs";
import { png } from "../lib/files.mjs";
import { connectAndSignIn, createOnServer, serverAndHomes, signUp, syncStatus } from "../lib/accounts.mjs";

const folder = mkdtempSync(join(tmpdir(), "norvane-files-"));
const { server, homes, apps } = await serverAndHomes(2);

const EMAIL = "robin@example.com";
const PASSWORD = "correct horse battery";
const LONG = { timeout: 60000 };
const pictureShown = (d) =>
  d.executeScript(`const img = document.querySelector(".qv-image-frame img"); return !!img && img.complete && img.naturalWidth > 0`);

test("a picture added on one program shows on the second, and the server's file list knows it", async () => {
  await signUp(server, "Robin", EMAIL, PASSWORD);
  const picture = join(folder, "harbour.png");
  writeFileSync(picture, png(64, 48));

  const a = await launch(homes[0]);
  apps.push(a);
  await connectAndSignIn(a.driver, server.origin.replace("https://", ""), EMAIL, PASSWORD);
  const pageUrl = await createOnServer(a.driver);
  const workspaceId = /\/w\/([^/]+)\//.exec(pageUrl)[1];
  await waitFor(async () => (await syncStatus(a.driver))?.[0] === "synced", { what: "the first program synced", ...LONG });

  const editor = await editorAtEnd(a.driver);
  await insertFromMenu(a.driver, editor, "image");
  const input = await waitFor(async () => (await a.driver.findElements(By.css(".qv-image-block input[type=file]")))[0], { what: "the image upload" });
  await input.sendKeys(picture);
  await waitFor(() => pictureShown(a.driver), { what: "the picture in the first program" });
  // The queue sends it to the server.
  await waitFor(() => server.blobs.count(workspaceId) === 1, { what: "the picture on the server", ...LONG });

  const b = await launch(homes[1]);
  apps.push(b);
  await connectAndSignIn(b.driver, server.origin.replace("https://", ""), EMAIL, PASSWORD);
  await waitFor(async () => (await b.driver.getCurrentUrl()).includes(`/w/${workspaceId}`), { what: "the workspace in the second program", ...LONG });
  await b.driver.get(pageUrl);
  await waitFor(() => pictureShown(b.driver), { what: "the picture downloaded by the second program", ...LONG });

  // Settings → Storage in the first program: the server's part of "Files".
  await a.driver.get(pageUrl.replace(/\/p\/[^/]+$/, "/settings/storage"));
  const row = await waitFor(async () => (await a.driver.findElements(By.css("[data-testid=server-file]")))[0], { what: "the server's file list", ...LONG });
  assert.match(await a.driver.executeScript("return arguments[0].textContent", row), /^PNG image[\d.]+ (B|KB) · .* · In use/);
  const summary = await a.driver.executeScript(`return document.body.innerText`);
  assert.match(summary, /1 file, [\d.]+ (B|KB) on the server/);
  await (await row.findElement(By.xpath(".//button[normalize-space()='Delete now']"))).click();
  const dialog = await waitFor(async () => (await a.driver.findElements(By.css("[role=dialog]")))[0], { what: "the delete question" });
  assert.match(await a.driver.executeScript("return arguments[0].textContent", dialog), /Delete this file now\?/);
  await (await dialog.findElement(By.xpath(".//button[normalize-space()='Delete now']"))).click();
  await waitFor(
    async () => (await a.driver.executeScript(`return document.body.innerText`)).includes("A page still uses this file. Remove it from the page first."),
    { what: "the refusal while the page uses it" },
  );
  assert.equal(server.blobs.count(workspaceId), 1);
});
