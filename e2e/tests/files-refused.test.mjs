// A picture the server refuses, as the user meets it: the picture's badge
// says why, the Sync page lists it under "couldn't upload" with its kind,
// size and reason, and "Retry" sends it once the server takes it. A server
// that stops taking files pauses the uploads; "Try again" resumes them.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { waitFor } from "../lib/harness.mjs";
import { editorAtEnd, insertFromMenu } from "../lib/editor.mjs";
import { png } from "../lib/files.mjs";
import { button } from "../lib/ui.mjs";
import { connectAndSignIn, createOnServer, serverAndHome, signUp, syncStatus } from "../lib/accounts.mjs";

const { server, start } = await serverAndHome();
const folder = mkdtempSync(join(tmpdir(), "norvane-refused-"));
let app;
let firstPage;

const EMAIL = "kai@example.com";
const PASSWORD = "correct horse battery";
const LONG = { timeout: 60000 };
const pageText = (d) => d.executeScript("return document.body.innerText");
const shows = (d, text, what = `"${text}"`) => waitFor(async () => (await pageText(d)).includes(text), { what, ...LONG });

async function addPicture(d, name, width) {
  const path = join(folder, name);
  writeFileSync(path, png(width, 30));
  const editor = await editorAtEnd(d);
  await insertFromMenu(d, editor, "image");
  const input = await waitFor(async () => (await d.findElements(By.css(".qv-image-block input[type=file]"))).at(-1), { what: "the image upload" });
  await input.sendKeys(path);
}

test("a refused picture is listed on the Sync page and sent again on Retry; a pause waits for Try again", async () => {
  await signUp(server, "Kai", EMAIL, PASSWORD);
  app = await start();
  const d = app.driver;
  await connectAndSignIn(d, server.origin.replace("https://", ""), EMAIL, PASSWORD);
  const pageUrl = await createOnServer(d);
  firstPage = pageUrl;
  const workspaceId = /\/w\/([^/]+)\//.exec(pageUrl)[1];
  await waitFor(async () => (await syncStatus(d))?.[0] === "synced", { what: "synced", ...LONG });

  // The server answers the upload with 413.
  server.blobs.fail(413, "FILE_TOO_LARGE");
  await addPicture(d, "wide.png", 80);
  await waitFor(
    () => d.executeScript(`return [...document.querySelectorAll("[data-slot=file-status-badge]")].some((b) => b.textContent.includes("Too large for this server (limit 20 MB)"))`),
    { what: "the picture's badge with the refusal", ...LONG },
  );
  await waitFor(async () => ((await syncStatus(d))?.[1] ?? "").includes("1 file couldn't upload"), { what: "the sidebar's refused count", ...LONG });

  await d.get(pageUrl.replace(/\/p\/[^/]+$/, "/settings/sync"));
  await shows(d, "1 file couldn't upload");
  await shows(d, "They are saved on this device and aren't sent again until you retry.");
  const statusRow = () => d.executeScript(`return document.querySelector("[data-testid=sync-page-status]")?.textContent ?? null`);
  await waitFor(async () => (await statusRow()) === "1 file couldn't upload", { what: "the Sync page's status with the refused file", ...LONG });
  assert.match(await pageText(d), /PNG image · [\d.]+ (B|KB) · Too large for this server \(limit 20 MB\)/);
  assert.equal(server.blobs.count(workspaceId), 0);
  await (await button(d, "Retry")).click();
  await waitFor(() => server.blobs.count(workspaceId) === 1, { what: "the picture on the server after Retry", ...LONG });
  await waitFor(async () => !(await pageText(d)).includes("couldn't upload"), { what: "the refused rows gone", ...LONG });

  // The server stops taking files: the next picture waits, paused (again after each reload, which asks anew).
  server.blobs.fail(403, "FORBIDDEN", 1000);
  await d.get(pageUrl);
  await addPicture(d, "second.png", 90);
  await waitFor(
    () => d.executeScript(`return [...document.querySelectorAll("[data-slot=file-status-badge]")].some((b) => b.textContent.includes("Uploads are paused: you can't add files to this workspace"))`),
    { what: "the second picture's badge with the pause", ...LONG },
  );
  await d.get(pageUrl.replace(/\/p\/[^/]+$/, "/settings/sync"));
  await shows(d, "Uploads are paused: you can't add files to this workspace");
  await shows(d, "Your files stay on this device until uploads resume.");
  assert.equal(server.blobs.count(workspaceId), 1);
  server.blobs.clearFails();
  await (await button(d, "Try again")).click();
  await waitFor(() => server.blobs.count(workspaceId) === 2, { what: "the second picture after Try again", ...LONG });
  await waitFor(async () => !(await pageText(d)).includes("Uploads are paused"), { what: "the pause row gone", ...LONG });
});

test("a cover and a page icon show their upload state and retry from the badge", async () => {
  const d = app.driver;
  const workspaceId = /\/w\/([^/]+)\//.exec(firstPage)[1];
  await d.get(firstPage);
  const before = server.blobs.count(workspaceId);
  server.blobs.fail(413, "FILE_TOO_LARGE", 2);
  const badgeIn = (testid) =>
    d.executeScript(`return document.querySelector("[data-testid=${testid}] [data-slot=file-status-badge]")?.textContent ?? null`);

  // The cover: "Add cover" → "Upload" → a picture.
  const cover = join(folder, "cover.png");
  writeFileSync(cover, png(120, 40));
  await (await button(d, "Add cover")).click();
  await (await waitFor(async () => (await d.findElements(By.xpath("//*[@role='tab'][normalize-space()='Upload']")))[0], { what: "the Upload tab" })).click();
  await (await waitFor(async () => (await d.findElements(By.css("[data-testid=cover-drop] input[type=file]")))[0], { what: "the cover's file input" })).sendKeys(cover);
  await waitFor(async () => ((await badgeIn("cover-upload-state")) ?? "").includes("Too large for this server (limit 20 MB)"), { what: "the cover's refusal badge", ...LONG });

  // The icon: "Add icon" → "Upload" → a picture; its badge is the compact one.
  const icon = join(folder, "icon.png");
  writeFileSync(icon, png(64, 64));
  await (await button(d, "Add icon")).click();
  await (await waitFor(async () => (await d.findElements(By.xpath("//*[@role='tab'][normalize-space()='Upload']")))[0], { what: "the icon's Upload tab" })).click();
  await (await waitFor(async () => (await d.findElements(By.css("[role=dialog] input[type=file], [data-radix-popper-content-wrapper] input[type=file]")))[0], { what: "the icon's file input" })).sendKeys(icon);
  await waitFor(async () => (await badgeIn("icon-upload-state")) !== null, { what: "the icon's badge", ...LONG });
  await waitFor(async () => ((await syncStatus(d))?.[1] ?? "").includes("2 files couldn't upload"), { what: "both refused in the sidebar", ...LONG });
  assert.equal(server.blobs.count(workspaceId), before);

  // "Retry" on the cover's badge sends it; the badge says "Uploaded" and goes.
  await (await waitFor(async () => (await d.findElements(By.xpath("//*[@data-testid='cover-upload-state']//button[normalize-space()='Retry']")))[0], { what: "the cover badge's Retry" })).click();
  await waitFor(() => server.blobs.count(workspaceId) === before + 1, { what: "the cover on the server", ...LONG });
  await waitFor(async () => (await badgeIn("cover-upload-state")) === null, { what: "the cover's badge gone", ...LONG });
  assert.notEqual(await badgeIn("icon-upload-state"), null);
});

