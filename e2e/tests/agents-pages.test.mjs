// The signed-in settings pages of agents: an API token is created, shown
// once and revoked on "API & agents"; an agent's change listed on
// "Activity" is undone there, on the local Norvane server.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { By } from "selenium-webdriver";
import { freshHome, waitFor, withProgram } from "../lib/harness.mjs";
import { connectAndSignIn, createOnServer } from "../lib/accounts.mjs";
import { button } from "../lib/ui.mjs";
import { startNorvaneServer } from "../../testing/server/norvane.mjs";

const server = await startNorvaneServer();
const home = freshHome();
home.env.NORVANE_TEST_SERVER_CERT = server.certPath;
after(async () => {
  await server.close();
  home.cleanup();
});

const EMAIL = "kai@example.com";
const PASSWORD = "correct horse battery";
const bodyHas = (d, text) => waitFor(async () => (await d.executeScript("return document.body.innerText")).includes(text), { what: `"${text}"`, timeout: 30000 });

test("an API token is created, shown once and revoked; an agent's change is undone from Activity", async () => {
  const res = await server.call("POST", "/api/v1/auth/sign-up/email", { body: { name: "Kai", email: EMAIL, password: PASSWORD } });
  assert.equal(res.status, 200);
  await withProgram(home, async (d) => {
    await connectAndSignIn(d, server.origin.replace("https://", ""), EMAIL, PASSWORD);
    const pageUrl = await createOnServer(d);
    const workspaceId = /\/w\/([^/]+)\//.exec(pageUrl)[1];
    const settings = (page) => d.executeScript("location.assign(arguments[0])", `${pageUrl.replace(/\/w\/.*$/, "")}/w/${workspaceId}/settings/${page}`);

    await settings("api");
    await bodyHas(d, "No tokens yet");
    await (await button(d, "Create token")).click();
    const name = await waitFor(async () => (await d.findElements(By.css("input[aria-label='Token name']")))[0], { what: "the token name field" });
    await name.sendKeys("Laptop CLI");
    await waitFor(async () => (await d.findElement(By.css("select[aria-label='Workspace']")).getAttribute("value")) === workspaceId, { what: "the workspace chosen" });
    const dialog = By.xpath("//div[@role='dialog']//button[normalize-space()='Create token']");
    await (await d.findElement(dialog)).click();
    const secret = await waitFor(async () => /nv_[A-Za-z0-9_-]{20,}/.exec(await d.executeScript("return document.querySelector('[role=dialog]')?.innerText ?? ''"))?.[0], { what: "the new token" });
    assert.equal(server.agents.tokens.length, 1);
    assert.equal(server.agents.tokens[0].secret, secret, "the token shown is the one the server keeps");
    await (await d.findElement(By.xpath("//div[@role='dialog']//button[normalize-space()='Done']"))).click();
    await bodyHas(d, "Laptop CLI");
    await waitFor(async () => (await d.findElements(By.css("[role=dialog]"))).length === 0, { what: "the dialog to close" });
    await (await button(d, "Revoke")).click();
    await (await waitFor(async () => (await d.findElements(By.xpath("//div[@role='alertdialog' or @role='dialog']//button[normalize-space()='Revoke']")))[0], { what: "the revoke confirmation" })).click();
    await bodyHas(d, "No tokens yet");
    assert.equal(server.agents.tokens.length, 0);

    server.agents.activity.entries.unshift({
      id: "a1",
      summary: "Renamed “Plans” to “Roadmap”",
      createdAt: new Date().toISOString(),
      source: "mcp",
      tokenName: "Laptop CLI",
      undoable: true,
    });
    await settings("activity");
    await bodyHas(d, "Renamed “Plans” to “Roadmap”");
    await (await button(d, "Undo")).click();
    await waitFor(() => !!server.agents.activity.entries[0].undoneAt, { what: "the undo on the server" });
    await bodyHas(d, "Undone");
  });
});
