// Two people on one database of a server workspace: the owner makes a
// database with a Person column and is offered the workspace's members in
// its cell; both open the same row's peek and each sees the other among the
// people on it, with the name from the member list; when the member closes
// the peek, the owner's peek no longer shows them.
import { test } from "node:test";
import assert from "node:assert/strict";
import { By, Key } from "selenium-webdriver";
import { navigateTo, waitFor } from "../lib/harness.mjs";
import { connectAndSignIn, createOnServer, serverAndHomes, signUp, syncStatus } from "../lib/accounts.mjs";
import { dockSidebar } from "../lib/pages.mjs";
import { button, cell } from "../lib/database.mjs";

const { server, start } = await serverAndHomes(2);
const PASSWORD = "correct horse battery";
const LONG = { timeout: 60000 };


/** The names in the peek's "People on this page". */
const peekPeople = (d) =>
  d.executeScript(`return [...document.querySelectorAll('[data-db-peek] [role=group][aria-label="People on this page"] [aria-label]')].map((e) => e.getAttribute("aria-label"))`);


test("a person cell offers the workspace's members, and two people on one row see each other in its peek", async () => {
  await signUp(server, "Kim", "kim@example.com", PASSWORD);
  const leeId = await signUp(server, "Lee", "lee@example.com", PASSWORD);
  const address = server.origin.replace("https://", "");

  const a = (await start(0)).driver;
  await connectAndSignIn(a, address, "kim@example.com", PASSWORD);
  const pageUrl = await createOnServer(a);
  const workspaceId = /\/w\/([^/]+)\//.exec(pageUrl)[1];
  await waitFor(async () => (await syncStatus(a))?.[0] === "synced", { what: "the owner synced", ...LONG });
  server.controls.setRole(workspaceId, leeId, "member");
  const b = (await start(1)).driver;
  await connectAndSignIn(b, address, "lee@example.com", PASSWORD);
  await waitFor(async () => (await b.getCurrentUrl()).includes(`/w/${workspaceId}`), { what: "the workspace in Lee's program", ...LONG });
  await waitFor(async () => (await syncStatus(b))?.[0] === "synced", { what: "Lee's program synced", ...LONG });

  // Kim makes a database with a Person column and a row.
  await dockSidebar(a);
  await (await button(a, "New database")).click();
  await waitFor(async () => (await a.findElements(By.css("[role=grid]"))).length === 1, { what: "the table", ...LONG });
  // The member list is asked again as the database opens; a menu open meanwhile stays open.
  await (await button(a, "Add a property")).click();
  const personType = await waitFor(async () => (await a.findElements(By.xpath(`//*[@role="menuitemradio"][normalize-space(.)="Person"]`)))[0], { what: "the Person type" });
  await personType.click();
  const name = await waitFor(async () => (await a.findElements(By.css("[data-db-column-menu] input[aria-label='Property name']")))[0], { what: "the new column's menu" });
  await name.sendKeys(Key.ESCAPE);
  await waitFor(async () => (await a.findElements(By.css("[data-db-column-menu]"))).length === 0, { what: "the menu closed" });
  await (await button(a, "New row")).click();
  await (await waitFor(async () => (await a.findElements(By.css("[data-db-editor]")))[0], { what: "the title editor" })).sendKeys("Plan", Key.ENTER);

  // The person picker lists the members by name; Lee is chosen.
  await (await cell(a, "Plan", "Person")).click();
  const grid = await a.findElement(By.css("[role=grid]"));
  await grid.sendKeys(Key.ENTER);
  await waitFor(async () => (await a.findElements(By.css("input[aria-label='Search people']"))).length === 1, { what: "the person picker" });
  const offered = await waitFor(async () => {
    const names = await a.executeScript(`return [...document.querySelectorAll("[data-radix-popper-content-wrapper] button")].map((b) => b.textContent.trim())`);
    return names.includes("Lee") ? names : null;
  }, { what: "the members in the person picker", ...LONG });
  assert.deepEqual([...offered].sort(), ["Kim", "Lee"]);
  await (await a.findElement(By.xpath(`//*[@data-radix-popper-content-wrapper]//button[normalize-space(.)="Lee"]`))).click();
  await (await a.findElement(By.css("input[aria-label='Search people']"))).sendKeys(Key.ESCAPE);
  await waitFor(async () => (await a.executeScript("return arguments[0].textContent", await cell(a, "Plan", "Person"))).trim() === "Lee", { what: "Lee in the cell" });

  // Kim opens the row's peek (Space on its title); Lee follows the same address.
  await (await cell(a, "Plan", "Name")).click();
  await grid.sendKeys(Key.SPACE);
  await waitFor(async () => (await a.findElements(By.css("[data-db-peek]"))).length === 1, { what: "Kim's peek" });
  const peekUrl = await waitFor(async () => {
    const url = await a.getCurrentUrl();
    return url.includes("row=") ? url : null;
  }, { what: "the peek's address" });
  await navigateTo(b, peekUrl);
  await waitFor(async () => (await b.findElements(By.css("[data-db-peek]"))).length === 1, { what: "Lee's peek", ...LONG });
  await waitFor(async () => (await b.executeScript(`return document.querySelector('[data-db-peek-property="Person"]')?.textContent ?? ""`)).includes("Lee"), {
    what: "the person's name in Lee's peek",
    ...LONG,
  });

  // Each sees the other on the row, by name.
  await waitFor(async () => (await peekPeople(b)).join() === "Kim", { what: "Kim on the row in Lee's peek", ...LONG });
  await waitFor(async () => (await peekPeople(a)).join() === "Lee", { what: "Lee on the row in Kim's peek", ...LONG });

  // Lee closes the peek: Kim's peek shows no one else.
  await (await b.findElement(By.css("[data-db-peek] button[aria-label=Close]"))).click();
  await waitFor(async () => (await b.findElements(By.css("[data-db-peek]"))).length === 0, { what: "Lee's peek closed" });
  await waitFor(async () => (await peekPeople(a)).length === 0, { what: "Lee gone from Kim's peek", ...LONG });
});
