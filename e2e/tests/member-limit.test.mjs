// A server that holds at most two accounts, both taken: the owner invites an
// address that has an account and one that has none ("Create links"), and
// only the first gets a link; a second program that tries to create an
// account is told the server is at its limit.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { By } from "selenium-webdriver";
import { launch, waitFor } from "../lib/harness.mjs";
import { button } from "../lib/ui.mjs";
import { connectAndSignIn, createOnServer, serverAndHomes, signUp } from "../lib/accounts.mjs";

const { server, homes, apps } = await serverAndHomes(2, { memberLimit: 2 });

const LONG = { timeout: 45000 };
const PASSWORD = "correct horse battery";
const css = (d, selector) => d.findElements(By.css(selector));
const textIn = (d, selector) => d.executeScript(`return document.querySelector(arguments[0])?.textContent ?? null`, selector);
const byText = (d, text) => d.findElements(By.xpath(`//*[normalize-space(text())=${JSON.stringify(text)}]`));

test("past the member limit invitations go only to people with an account, and sign-up is refused", async () => {
  for (const [name, email] of [["Olive", "olive@example.com"], ["Bo", "bo@example.com"]]) await signUp(server, name, email, PASSWORD);
  const a = await launch(homes[0]);
  apps.push(a);
  const address = server.origin.replace("https://", "");
  await connectAndSignIn(a.driver, address, "olive@example.com", PASSWORD);
  const pageUrl = await createOnServer(a.driver);

  await a.driver.get(pageUrl.replace(/\/p\/[^/]+$/, "/settings/members"));
  await (await button(a.driver, "Invite people")).click();
  const field = await waitFor(async () => (await css(a.driver, "[data-testid=invite-dialog] textarea[name=emails]"))[0], { what: "the invite dialog", ...LONG });
  await field.sendKeys("bo@example.com, cy@example.com");
  await (await button(a.driver, "Create links")).click();
  await waitFor(async () => (await css(a.driver, "[data-testid=invite-link]")).length === 1, { what: "one invite link", ...LONG });
  const result = await textIn(a.driver, "[data-testid=invite-dialog]");
  assert.match(result, /bo@example\.com[\s\S]*Link only/);
  assert.match(result, /cy@example\.com[\s\S]*This server is at its member limit\. Only people who already have an account here can be invited/);
  assert.equal(server.userByEmail("cy@example.com"), null);

  // Someone new tries to create an account on this server.
  const b = await launch(homes[1]);
  apps.push(b);
  const connect = await waitFor(async () => (await css(b.driver, 'input[aria-label="Server address"]'))[0], { what: "the connect form", ...LONG });
  await connect.sendKeys(address);
  await (await b.driver.findElement(By.xpath("//button[normalize-space()='Connect']"))).click();
  await (await waitFor(async () => (await byText(b.driver, "Create an account"))[0], { what: "the sign-up link", ...LONG })).click();
  for (const [name, value] of [["name", "Cy"], ["email", "cy@example.com"], ["password", PASSWORD]])
    await (await waitFor(async () => (await css(b.driver, `[data-testid=sign-up] input[name=${name}]`))[0], { what: `the ${name} field` })).sendKeys(value);
  await (await b.driver.findElement(By.css("[data-testid=sign-up] button[type=submit]"))).click();
  await waitFor(async () => (await byText(b.driver, "This server has reached its member limit. Ask the server admin.")).length > 0, { what: "the member-limit text", ...LONG });
  assert.equal(server.userByEmail("cy@example.com"), null);
});
