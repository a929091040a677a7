// Two programs on one server, two people: the owner makes a workspace on the
// server from the setup screen and invites a second address from the Members
// page ("Create links"); the second program signs up through the invitation
// page and joins, and shows the pages; the owner makes them a viewer: the
// second program turns read-only and still receives the owner's edits.
// Then the owner removes them: their program shows the access-lost dialog
// and banner and removes its copy; the owner renames the workspace and
// deletes it for everyone with its name typed.
//
// The desktop program has no entry for invitation links (a link opens in
// the system browser, at the server); the second program opens the route
// the link names, "/invite/<token>", as a user following it in the app would.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { By, Key } from "selenium-webdriver";
import { launch, waitFor } from "../lib/harness.mjs";
import { typeInBody } from "../lib/pages.mjs";
import { button } from "../lib/ui.mjs";
import { bodyText, connectAndSignIn, createOnServer, syncStatus, serverAndHomes, signUp } from "../lib/accounts.mjs";

const { server, homes, apps } = await serverAndHomes(2);

const LONG = { timeout: 45000 };
const PASSWORD = "correct horse battery";
const INVITED = "robin@example.com";
const css = (d, selector) => d.findElements(By.css(selector));
/** An element's text content (WebDriver's visible text leaves out what a dialog's animation still hides). */
const textIn = (d, selector) => d.executeScript(`return document.querySelector(arguments[0])?.textContent ?? null`, selector);

test("an invited person joins through the link, and turns read-only as a viewer while edits still arrive", async () => {
  await signUp(server, "Olive", "olive@example.com", PASSWORD);
  const a = await launch(homes[0]);
  apps.push(a);
  const address = server.origin.replace("https://", "");
  await connectAndSignIn(a.driver, address, "olive@example.com", PASSWORD);
  const pageUrl = await createOnServer(a.driver);
  const workspaceId = /\/w\/([^/]+)\//.exec(pageUrl)[1];
  await waitFor(async () => (await syncStatus(a.driver))?.[0] === "synced", { what: "the owner's program synced", ...LONG });

  // The owner invites the second address from Settings → Members.
  await a.driver.get(pageUrl.replace(/\/p\/[^/]+$/, "/settings/members"));
  await (await button(a.driver, "Invite people")).click();
  const field = await waitFor(async () => (await css(a.driver, "[data-testid=invite-dialog] textarea[name=emails]"))[0], { what: "the invite dialog", ...LONG });
  // Not an address yet: nothing is sent.
  await field.sendKeys("Robin@Example");
  await (await button(a.driver, "Create links")).click();
  await waitFor(async () => (await css(a.driver, "[data-testid=invite-dialog] [role=alert]")).length > 0, { what: "the address error" });
  assert.equal(await textIn(a.driver, "[data-testid=invite-dialog] [role=alert]"), "These don't look like email addresses: Robin@Example");
  assert.equal(server.members.invites.size, 0);
  await field.sendKeys(".com");
  await (await button(a.driver, "Create links")).click();
  const link = await waitFor(async () => (await css(a.driver, "[data-testid=invite-link]"))[0]?.getAttribute("value"), { what: "the invite link", ...LONG });
  assert.match(await textIn(a.driver, "[data-testid=invite-dialog]"), /Copy these links now[\s\S]*robin@example.com[\s\S]*Link only/);
  await (await button(a.driver, "Done")).click();
  await waitFor(async () => (await css(a.driver, "[data-testid=invite-row]")).length === 1, { what: "the pending invite", ...LONG });
  const token = new URL(link).pathname.split("/").pop();

  // The second program connects to the server, then follows the link.
  const b = await launch(homes[1]);
  apps.push(b);
  const connect = await waitFor(async () => (await css(b.driver, 'input[aria-label="Server address"]'))[0], { what: "the connect form", ...LONG });
  await connect.sendKeys(address);
  await (await b.driver.findElement(By.xpath("//button[normalize-space()='Connect']"))).click();
  await waitFor(async () => (await css(b.driver, "[data-testid=sign-in]")).length > 0, { what: "the sign-in screen", ...LONG });
  // The app's own scheme has no URL origin ("null"): take the scheme and host as written.
  const appOrigin = /^[a-z]+:\/\/[^/]+/.exec(await b.driver.getCurrentUrl())[0];
  await b.driver.get(`${appOrigin}/invite/${token}`);
  const card = await waitFor(async () => (await css(b.driver, "[data-testid=invite-sign-up]"))[0], { what: "the sign-up view of the invitation", ...LONG });
  assert.match(await textIn(b.driver, "[data-testid=invite-sign-up]"), /Olive invited you to join .+ as a member\./);
  assert.equal(await (await card.findElement(By.css("input[name=email]"))).getAttribute("value"), INVITED);
  await (await card.findElement(By.css("input[name=name]"))).sendKeys("Robin");
  await (await card.findElement(By.css("input[name=password]"))).sendKeys(PASSWORD);
  await (await button(b.driver, "Create account and join")).click();
  await waitFor(async () => (await b.driver.getCurrentUrl()).includes(`/w/${workspaceId}`), { what: "the joined workspace", ...LONG });
  await waitFor(async () => (await syncStatus(b.driver))?.[0] === "synced", { what: "the second program synced", ...LONG });
  await b.driver.get(pageUrl);
  await a.driver.get(pageUrl);
  const welcome = await waitFor(async () => {
    const t = await bodyText(a.driver);
    return t.length > 10 ? t : null;
  }, { what: "the owner's page text", ...LONG });
  await waitFor(async () => (await bodyText(b.driver)).includes(welcome.slice(0, 20)), { what: "the page in the second program", ...LONG });

  // The owner makes Robin a viewer from the Members page, with the keyboard.
  await a.driver.get(pageUrl.replace(/\/p\/[^/]+$/, "/settings/members"));
  const role = await waitFor(async () => (await css(a.driver, `[data-testid=member-row][data-email="${INVITED}"] button[aria-label="Role of Robin"]`))[0], {
    what: "Robin's role menu",
    ...LONG,
  });
  await role.sendKeys(Key.ENTER);
  await waitFor(async () => (await css(a.driver, "[role=option]")).length === 3, { what: "the role options" });
  await a.driver.switchTo().activeElement().sendKeys(Key.ARROW_DOWN, Key.ARROW_DOWN, Key.ENTER);
  await waitFor(async () => [...server.workspaces.get(workspaceId).members.values()].includes("viewer"), { what: "Robin a viewer on the server", ...LONG });

  // The second program turns read-only and says why.
  await waitFor(
    async () => b.driver.executeScript(`return document.querySelector(".ProseMirror")?.getAttribute("contenteditable") === "false" && !!document.querySelector('[title="You can view this workspace"]')`),
    { what: "the read-only workspace in the second program", ...LONG },
  );
  // Edits still arrive.
  await a.driver.get(pageUrl);
  await waitFor(async () => (await bodyText(a.driver)).length > 10, { what: "the owner's page again", ...LONG });
  await typeInBody(a.driver, " Written by the owner.");
  await waitFor(async () => (await bodyText(b.driver)).includes("Written by the owner."), { what: "the owner's edit in the viewer's program", ...LONG });
  // The owner's caret carries the owner's name from the member list.
  await waitFor(async () => b.driver.executeScript(`return [...document.querySelectorAll(".qv-remote-caret-label")].some((l) => l.textContent === "Olive")`), {
    what: "the owner's name on the caret",
    ...LONG,
  });
});

test("a removed member gets the access-lost dialog and removes the copy; the owner renames and deletes the workspace for everyone", async () => {
  const [a, b] = apps.map((x) => x.driver);
  const workspaceId = [...server.workspaces.keys()][0];
  const settingsUrl = (d, page) => d.getCurrentUrl().then((u) => u.replace(/\/w\/([^/]+).*$/, `/w/$1/settings/${page}`));

  // The owner removes Robin from the Members page.
  await a.get(await settingsUrl(a, "members"));
  const row = await waitFor(async () => (await css(a, `[data-testid=member-row][data-email="${INVITED}"]`))[0], { what: "Robin's row", ...LONG });
  // The owner's own row has no role menu, and the owner cannot leave.
  assert.equal((await css(a, `[data-testid=member-row][data-email="olive@example.com"] [role=combobox]`)).length, 0);
  assert.equal((await a.findElements(By.xpath("//button[normalize-space()='Leave workspace']"))).length, 0);
  await (await row.findElement(By.xpath(".//button[normalize-space()='Remove']"))).click();
  await waitFor(async () => (await textIn(a, "[role=dialog]"))?.includes("They lose access to"), { what: "the remove question" });
  await (await button(a, "Remove")).click();
  await waitFor(async () => !server.workspaces.get(workspaceId).members.has(server.userByEmail(INVITED).id), { what: "Robin removed on the server", ...LONG });
  await waitFor(async () => (await css(a, `[data-testid=member-row][data-email="${INVITED}"]`)).length === 0, { what: "Robin's row gone", ...LONG });

  // Robin's program: the access-lost dialog, "Not now", the banner's Review, then removal from the device.
  await waitFor(async () => (await css(b, "[data-testid=access-lost-dialog]")).length > 0, { what: "the access-lost dialog", ...LONG });
  assert.match(await textIn(b, "[data-testid=access-lost-dialog]"), /You no longer have access to .+\.Your copy on this device is read-only now\./);
  await (await button(b, "Not now")).click();
  await waitFor(async () => (await css(b, "[data-testid=access-lost-dialog]")).length === 0, { what: "the dialog dismissed" });
  await waitFor(async () => /You no longer have access to .+\. This copy is read-only\./.test(await textIn(b, "#root, body")), { what: "the access banner" });
  await (await button(b, "Review")).click();
  await waitFor(async () => (await css(b, "[data-testid=access-lost-dialog]")).length > 0, { what: "the dialog again" });
  await (await button(b, "Remove from this device")).click();
  await waitFor(async () => !(await b.getCurrentUrl()).includes(`/w/${workspaceId}`), { what: "the copy removed from the second program", ...LONG });

  // The owner renames the workspace, then deletes it with its name typed.
  await a.get(await settingsUrl(a, "general"));
  const name = await waitFor(async () => (await css(a, "input[aria-label='Workspace name']"))[0], { what: "the name field", ...LONG });
  await a.executeScript("arguments[0].select()", name);
  await name.sendKeys("Team notes", Key.ENTER);
  await waitFor(async () => server.workspaces.get(workspaceId).name === "Team notes", { what: "the rename on the server", ...LONG });
  await (await button(a, "Delete workspace")).click();
  const confirm = await waitFor(async () => (await css(a, "[data-testid=delete-server-dialog] input"))[0], { what: "the delete dialog" });
  await confirm.sendKeys("Team note");
  const destroy = await a.findElement(By.xpath("//*[@data-testid='delete-server-dialog']//button[normalize-space()='Delete workspace']"));
  assert.equal(await destroy.isEnabled(), false);
  await confirm.sendKeys("s");
  await destroy.click();
  await waitFor(async () => !server.workspaces.has(workspaceId), { what: "the workspace deleted on the server", ...LONG });
  await waitFor(async () => !(await a.getCurrentUrl()).includes(`/w/${workspaceId}`), { what: "the owner's program off the workspace", ...LONG });
});
