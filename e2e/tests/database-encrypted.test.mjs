// An end-to-end encrypted database on a server workspace: the server cannot
// read its rows, so the program tells the server the numbering settings and
// asks it for the numbers. A user turns on "Encrypt new pages automatically",
// makes a database from the sidebar with a Unique ID and rows, and sees them
// numbered on the database's own screen; a database made inside a page
// numbers its rows in the page too.
import { test } from "node:test";
import assert from "node:assert/strict";
import { By } from "selenium-webdriver";
import { waitFor } from "../lib/harness.mjs";
import { connectAndSignIn, createOnServer, serverAndHome, signUp, syncStatus } from "../lib/accounts.mjs";
import { editorAtEnd, insertFromMenu } from "../lib/editor.mjs";
import { dockSidebar } from "../lib/pages.mjs";
import { addProperty, button, cellText, newRow } from "../lib/database.mjs";
import { holdsWorkspaceKey, openEncryption, setUpEncryption } from "../lib/e2ee.mjs";

const { server, start } = await serverAndHome();
const PASSWORD = "correct horse battery";
const LONG = { timeout: 60000 };

const inlineDatabase = (d) =>
  d.executeScript(`const db = document.querySelector("[data-inline-database]"); if (!db) return null; return { id: db.dataset.inlineDatabase, lock: db.querySelector("[data-testid=locked-view]")?.dataset.lock ?? "open", grid: !!db.querySelector("[role=grid]") }`);

test("an encrypted database numbers its new rows through the server, on its own screen and inside a page", async () => {
  await signUp(server, "Ines", "ines@example.com", PASSWORD);
  const d = (await start()).driver;
  await connectAndSignIn(d, server.origin.replace("https://", ""), "ines@example.com", PASSWORD);
  const welcomeUrl = await createOnServer(d);
  const workspaceId = /\/w\/([^/]+)\//.exec(welcomeUrl)[1];
  await waitFor(async () => (await syncStatus(d))?.[0] === "synced", { what: "the workspace synced", ...LONG });

  // Encryption set up, new pages and databases encrypted.
  await openEncryption(d, workspaceId);
  await setUpEncryption(d, "seven herons over the weir");
  await (await d.findElement(By.xpath("//button[@role='switch' and @aria-labelledby=//div[normalize-space()='Encrypt new pages automatically']/@id]"))).click();
  await (await button(d, "Turn on")).click();
  await waitFor(() => holdsWorkspaceKey(d, workspaceId), { what: "the workspace key on the device", ...LONG });

  // A database from the sidebar: its rows get their numbers from the server.
  await d.get(welcomeUrl);
  await dockSidebar(d);
  await (await button(d, "New database")).click();
  const dbId = await waitFor(async () => /\/d\/([^/?]+)/.exec(await d.getCurrentUrl())?.[1], { what: "the database screen", ...LONG });
  await waitFor(async () => (await d.findElements(By.css("[role=grid]"))).length === 1, { what: "the table", ...LONG });
  await addProperty(d, "Unique ID");
  await newRow(d, "Alpha");
  await newRow(d, "Beta");
  await waitFor(async () => (await cellText(d, "Alpha", "Unique ID")) === "1" && (await cellText(d, "Beta", "Unique ID")) === "2", {
    what: "the rows numbered on the database screen",
    ...LONG,
  });
  const kept = server.numbers.of(workspaceId, dbId);
  assert.equal(kept?.enabled, true);
  assert.equal(Object.keys(kept.numbers).length, 2);

  // A database made inside the page: its rows are numbered in the page.
  await d.get(welcomeUrl);
  await waitFor(async () => {
    await insertFromMenu(d, await editorAtEnd(d), "database");
    return true;
  }, { what: "the database inserted from the menu", ...LONG });
  const inline = await waitFor(async () => {
    const s = await inlineDatabase(d);
    return s?.lock === "open" && s.grid ? s : null;
  }, { what: "the inline database", ...LONG });
  await addProperty(d, "Unique ID");
  await newRow(d, "Gamma");
  await waitFor(async () => (await cellText(d, "Gamma", "Unique ID")) === "1", { what: "the row numbered in the page", ...LONG });
  assert.equal(server.numbers.of(workspaceId, inline.id)?.enabled, true);
});
