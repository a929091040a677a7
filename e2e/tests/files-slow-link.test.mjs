// A 20 MiB attachment over a slow link: the server reads uploads at
// 512 KiB/s, so the upload takes about 40 s, longer than the 30 s a request
// may stay silent. The bytes keep moving, so the upload completes, and the
// sidebar says it is uploading until it has.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createHash, randomBytes } from "node:crypto";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { waitFor } from "../lib/harness.mjs";
import { editorAtEnd, insertFromMenu } from "../lib/editor.mjs";
import { connectAndSignIn, createOnServer, serverAndHome, signUp, syncStatus } from "../lib/accounts.mjs";

const { server, start } = await serverAndHome();
const folder = mkdtempSync(join(tmpdir(), "norvane-slow-"));
let app;

const EMAIL = "ines@example.com";
const PASSWORD = "correct horse battery";
const SIZE = 20 * 1048576;
const RATE = 512 * 1024;

test("a 20 MiB file uploads over a link slower than the request time limit", async () => {
  // The server states a limit, so it takes files other than pictures.
  server.controls.set({ maxFileBytes: 52428800 });
  await signUp(server, "Ines", EMAIL, PASSWORD);
  app = await start();
  const d = app.driver;
  await connectAndSignIn(d, server.origin.replace("https://", ""), EMAIL, PASSWORD);
  const pageUrl = await createOnServer(d);
  const workspaceId = /\/w\/([^/]+)\//.exec(pageUrl)[1];
  await waitFor(async () => (await syncStatus(d))?.[0] === "synced", { what: "synced", timeout: 60000 });

  const bytes = randomBytes(SIZE);
  const hash = createHash("sha256").update(bytes).digest("hex");
  const path = join(folder, "recording.bin");
  writeFileSync(path, bytes);
  server.blobs.throttle(RATE);

  const editor = await editorAtEnd(d);
  await insertFromMenu(d, editor, "file");
  const input = await waitFor(async () => (await d.findElements(By.css(".qv-attachment-block input[type=file]")))[0], { what: "the file chooser" });
  await input.sendKeys(path);
  await waitFor(() => d.executeScript(`return document.querySelector(".qv-attachment-name")?.textContent === "recording.bin"`), { what: "the attachment card", timeout: 60000 });

  // The upload starts and is still running past the time limit for silence.
  await waitFor(() => (server.blobs.received(workspaceId, hash) ?? 0) > 0, { what: "the upload to start", timeout: 60000 });
  const started = Date.now();
  await waitFor(async () => ((await syncStatus(d))?.[1] ?? "").includes("Uploading 1 file"), { what: "the sidebar's upload line", timeout: 60000 });
  // One upload all along: what has arrived only grows (a cut-off upload sent again would start over).
  let last = 0;
  const growing = () => {
    const now = server.blobs.received(workspaceId, hash);
    if (now !== null) {
      assert.ok(now >= last, `the upload started over (${now} after ${last} bytes)`);
      last = now;
    }
  };
  await waitFor(() => (growing(), Date.now() - started > 32000), { what: "the time limit to pass", timeout: 60000, interval: 500 });
  assert.equal(server.blobs.has(workspaceId, hash), false);
  assert.ok(last > 0 && last < SIZE, "the upload is still running");

  // It completes: the server holds the whole file, which it checked against its hash.
  await waitFor(() => (growing(), server.blobs.has(workspaceId, hash)), { what: "the file on the server", timeout: 120000, interval: 500 });
  assert.ok(Date.now() - started > 30000);
  assert.equal(server.blobs.get(workspaceId, hash).length, SIZE);
  server.blobs.throttle(null);
  await waitFor(async () => (await syncStatus(d))?.[0] === "synced", { what: "synced after the upload", timeout: 60000 });
});
