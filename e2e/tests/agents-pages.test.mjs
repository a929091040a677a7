// The signed-in settings pages of agents: an API token is created, shown
// once and revoked on "API & agents"; an agent's change listed on
// "Activity" is undone there; a page the assistant wrote offers "Undo agent
// changes" in its review banner, on the local Norvane server.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { By, Key } from "selenium-webdriver";
import { freshHome, navigateTo, waitFor, withProgram } from "../lib/harness.mjs";
import { connectAndSignIn, createOnServer, signUp } from "../lib/accounts.mjs";
import { button } from "../lib/ui.mjs";
import { startNorvaneServer } from "../../testing/server/norvane.mjs";
import { saveAiProvider } from "../lib/ai.mjs";
import { startFakeProvider, toolResults } from "../../testing/ai-provider/server.mjs";

const server = await startNorvaneServer();
const provider = await startFakeProvider();
const home = freshHome();
home.env.NORVANE_TEST_SERVER_CERT = server.certPath;
after(async () => {
  await provider.close();
  await server.close();
  home.cleanup();
});

const EMAIL = "kai@example.com";
const PASSWORD = "correct horse battery";
let pageUrl = "";
const firstButton = (d, text, scope = "") =>
  waitFor(async () => (await d.findElements(By.xpath(`${scope}//button[normalize-space(.)=${JSON.stringify(text)}]`)))[0], { what: `the button ${text}`, timeout: 30000 });
const press = (d, el) => d.executeScript("arguments[0].scrollIntoView({ block: 'center' }); arguments[0].click();", el);
const byLabel = (d, label) => waitFor(async () => (await d.findElements(By.css(`[aria-label="${label}"]`)))[0], { what: label, timeout: 30000 });
const bodyHas = (d, text) => waitFor(async () => (await d.executeScript("return document.body.innerText")).includes(text), { what: `"${text}"`, timeout: 30000 });

test("an API token is created, shown once and revoked; an agent's change is undone from Activity", async () => {
  await signUp(server, "Kai", EMAIL, PASSWORD);
  await withProgram(home, async (d) => {
    await connectAndSignIn(d, server.origin.replace("https://", ""), EMAIL, PASSWORD);
    pageUrl = await createOnServer(d);
    const workspaceId = /\/w\/([^/]+)\//.exec(pageUrl)[1];
    const settings = (page) => navigateTo(d, `${pageUrl.replace(/\/w\/.*$/, "")}/w/${workspaceId}/settings/${page}`);

    await settings("api");
    await bodyHas(d, "No tokens yet");
    // The docs and the iPhone capture card name this server.
    await (await button(d, "Docs")).click();
    const docs = await waitFor(async () => (await d.findElements(By.css("[data-testid=api-docs]")))[0], { what: "the docs dialog" });
    const docsText = () => docs.getText();
    await waitFor(async () => (await docsText()).includes("Available tools (11)"), { what: "the MCP tab" });
    assert.ok((await docsText()).includes(`${server.origin}/api/v1/mcp`));
    await press(d, await firstButton(d, "REST API", "//*[@data-testid='api-docs']"));
    await waitFor(async () => (await docsText()).includes("/api/v1/agent/databases/:id/rows/:rowId"), { what: "the REST API tab" });
    await press(d, await firstButton(d, "Close", "//*[@data-testid='api-docs']"));
    await waitFor(async () => (await d.findElements(By.css("[data-testid=api-docs]"))).length === 0, { what: "the docs closed" });
    await bodyHas(d, "Capture from iPhone");
    await bodyHas(d, `${server.origin}/api/v1/capture`);
    await bodyHas(d, "Bearer nv_…");
    await (await button(d, "Create token")).click();
    const name = await waitFor(async () => (await d.findElements(By.css("input[aria-label='Token name']")))[0], { what: "the token name field" });
    await name.sendKeys("Laptop CLI");
    await waitFor(async () => (await d.findElement(By.css("select[aria-label='Workspace']")).getAttribute("value")) === workspaceId, { what: "the workspace chosen" });
    const dialog = By.xpath("//div[@role='dialog']//button[normalize-space()='Create token']");
    await (await d.findElement(dialog)).click();
    const secret = await waitFor(async () => /nv_[A-Za-z0-9_-]{20,}/.exec(await d.executeScript("return document.querySelector('[role=dialog]')?.innerText ?? ''"))?.[0], { what: "the new token" });
    assert.equal(server.agents.tokens.length, 1);
    assert.equal(server.agents.tokens[0].secret, secret, "the token shown is the one the server keeps");
    const secretView = await d.executeScript(`return document.querySelector("[role=dialog]")?.textContent ?? ""`);
    assert.ok(secretView.includes("About the skill") && secretView.includes(`norvane auth login --url ${server.origin} --token ${secret}`), secretView);
    await (await d.findElement(By.xpath("//div[@role='dialog']//button[normalize-space()='Done']"))).click();
    await bodyHas(d, "Laptop CLI");
    await waitFor(async () => (await d.findElements(By.css("[role=dialog]"))).length === 0, { what: "the dialog to close" });
    await (await button(d, "Revoke")).click();
    await (await waitFor(async () => (await d.findElements(By.xpath("//div[@role='alertdialog' or @role='dialog']//button[normalize-space()='Revoke']")))[0], { what: "the revoke confirmation" })).click();
    await bodyHas(d, "No tokens yet");
    assert.equal(server.agents.tokens.length, 0);

    // A capture-only token has no daily limit, no CLI or MCP snippet and no skill hint.
    await waitFor(async () => (await d.findElements(By.css("[role=dialog], [role=alertdialog]"))).length === 0, { what: "the confirmation to close" });
    await press(d, await button(d, "Create token"));
    await (await waitFor(async () => (await d.findElements(By.css("input[aria-label='Token name']")))[0], { what: "the token name field" })).sendKeys("Phone");
    await d.executeScript(
      `const s = document.querySelector("select[aria-label='Permissions']"); const o = [...s.options].find((x) => x.text === "Capture only (Inbox)");
       Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(s, o.value); s.dispatchEvent(new Event("change", { bubbles: true }));`,
    );
    await waitFor(async () => (await d.findElements(By.css("input[aria-label='Max changes per day']"))).length === 0, { what: "no daily limit for capture" });
    await (await d.findElement(dialog)).click();
    await waitFor(async () => (await d.findElements(By.css("[data-testid=token-secret]"))).length === 1, { what: "the capture token" });
    const tabs = await d.executeScript(`return [...document.querySelectorAll("[role=dialog] [role=tab]")].map((t) => t.textContent)`);
    assert.deepEqual(tabs, ["Capture cURL"]);
    assert.equal((await d.findElements(By.css("[role=dialog] [data-testid=skill-hint]"))).length, 0);
    assert.deepEqual(server.agents.tokens.at(-1).scopes, ["capture"]);
    await (await d.findElement(By.xpath("//div[@role='dialog']//button[normalize-space()='Done']"))).click();
    await bodyHas(d, "Phone");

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

test("the review banner undoes the agent's changes to a page, asking before overwriting a newer change", async () => {
  await withProgram(home, async (d) => {
    const workspaceId = /\/w\/([^/]+)\//.exec(pageUrl)[1];
    const go = (path) => navigateTo(d, `${pageUrl.replace(/\/w\/.*$/, "")}/w/${workspaceId}/${path}`);
    await go("settings/ai");
    await saveAiProvider(d, provider.baseUrl, { key: "sk-e2e-agent-undo" });
    const banner = await waitFor(async () => (await d.findElements(By.xpath(`//*[@role='switch'][@aria-labelledby=//div[normalize-space(.)="Review banner on AI pages"]/@id]`)))[0], { what: "the review banner switch" });
    await press(d, banner);
    await waitFor(async () => (await banner.getAttribute("aria-checked")) === "true", { what: "the banner setting on" });

    // The assistant writes a page.
    await go("chat");
    const n = provider.requests.length;
    provider.script({ toolCalls: [{ name: "create_page", input: { title: "Launch notes", markdown: "Ship on Friday" } }] }, { text: "Done." });
    await (await byLabel(d, "Message AI")).sendKeys("Write launch notes", Key.ENTER);
    await waitFor(() => provider.requests.length >= n + 2, { what: "the tool round", timeout: 30000 });
    const pageId = toolResults(provider.requests.at(-1).body).at(-1).output.pageId;
    assert.ok(pageId, "the page was made");

    // Its changes in the activity log: the newest undoes, the next changed since, the oldest waits; another page's entry stays.
    const now = Date.now();
    const at = (minutes) => new Date(now - minutes * 60000).toISOString();
    server.agents.activity.entries.unshift(
      { id: "p3", summary: "Added a checklist", createdAt: at(1), source: "chat", targetId: pageId, undoable: true },
      { id: "p2", summary: "Rewrote the intro", createdAt: at(2), source: "chat", targetId: pageId, undoable: true, changedSince: true },
      { id: "p1", summary: "Created “Launch notes”", createdAt: at(3), source: "chat", targetId: pageId, undoable: true },
      { id: "x1", summary: "Edited another page", createdAt: at(1), source: "chat", targetId: "elsewhere", undoable: true },
    );
    await go(`p/${pageId}`);
    await bodyHas(d, "Written by AI (fake-model), not reviewed yet");
    await press(d, await firstButton(d, "Undo agent changes"));
    await waitFor(async () => (await d.findElements(By.css("[data-testid=agent-undo-entry]"))).length === 3, { what: "the page's three changes" });
    await bodyHas(d, "Agent changes to this page");
    await press(d, await firstButton(d, "Undo all", "//*[@data-testid='agent-undo-list']"));
    await bodyHas(d, "This page changed since. Undoing now may overwrite the newer change.");
    const undone = (id) => !!server.agents.activity.entries.find((e) => e.id === id).undoneAt;
    assert.ok(undone("p3") && !undone("p2") && !undone("p1"), "the undo stopped at the newer change");
    await press(d, await firstButton(d, "Undo anyway", "//*[@role='dialog' or @role='alertdialog']"));
    await waitFor(() => undone("p2") && undone("p1"), { what: "the forced undos on the server", timeout: 30000 });
    assert.ok(!undone("x1"), "another page's change stays");
    // The list, read again from the server, has nothing left to undo.
    await waitFor(async () => (await d.findElements(By.css("[role=dialog], [role=alertdialog]"))).length === 0, { what: "the question to close" });
    if ((await d.findElements(By.css("[data-testid=agent-undo-list]"))).length === 0) await press(d, await firstButton(d, "Undo agent changes"));
    await bodyHas(d, "No agent changes to undo.");
  });
});
