// The server's own assistant reports the changes it made with their activity
// ids: the chat's card undoes such a change through the workspace's activity
// log, asking first when the page changed since, on the local Norvane server.
import { test } from "node:test";
import assert from "node:assert/strict";
import { By, Key } from "selenium-webdriver";
import { waitFor, withProgram, navigateTo } from "../lib/harness.mjs";
import { connectAndSignIn, createOnServer, serverAndHome, signUp } from "../lib/accounts.mjs";

// Ended after the tests by the helper.
const { server, home } = await serverAndHome();

const LONG = { timeout: 30000 };
const press = (d, el) => d.executeScript("arguments[0].scrollIntoView({ block: 'center' }); arguments[0].click();", el);
const byLabel = (d, label) => waitFor(async () => (await d.findElements(By.css(`[aria-label="${label}"]`)))[0], { what: label, ...LONG });
const buttonIn = (d, text, scope) =>
  waitFor(async () => (await d.findElements(By.xpath(`${scope}//button[normalize-space(.)=${JSON.stringify(text)}]`)))[0], { what: `the button ${text}`, ...LONG });

test("a change of the server's assistant is undone from its chat card through the activity log", async () => {
  await signUp(server, "Ada", "ada@example.com", "correct horse battery");
  server.serverAi.enable();
  await withProgram(home, async (d) => {
    await connectAndSignIn(d, server.origin.replace("https://", ""), "ada@example.com", "correct horse battery");
    const pageUrl = await createOnServer(d);
    const [, workspaceId, pageId] = /\/w\/([^/]+)\/p\/([^/?#]+)/.exec(pageUrl);

    // The server's assistant rewrote the page; the page changed again since.
    server.agents.activity.entries.unshift({ id: "act-1", summary: "Rewrote the welcome page", createdAt: new Date().toISOString(), source: "chat", targetId: pageId, undoable: true, changedSince: true });
    server.serverAi.script([
      { type: "tool-call", toolCallId: "c1", toolName: "update_page", input: { pageId, markdown: "Hello" } },
      { type: "tool-result", toolCallId: "c1", toolName: "update_page", output: { ok: true, kind: "page_edit", pageId, title: "Welcome", summary: 'Updated "Welcome"', activityId: "act-1" } },
      { type: "text-delta", text: "I rewrote it." },
      { type: "finish", model: "server-model", finishReason: "stop" },
    ]);
    await navigateTo(d, `${pageUrl.replace(/\/w\/.*$/, "")}/w/${workspaceId}/chat`);
    await (await byLabel(d, "Message AI")).sendKeys("Rewrite the welcome page", Key.ENTER);
    const card = "//*[@data-testid='change-card']";
    await buttonIn(d, "Undo", card);
    assert.equal(server.serverAi.requests.length, 1, "the server's assistant answered");
    assert.equal((await d.findElements(By.xpath(`${card}[contains(., "Made in this browser")]`))).length, 0);

    await press(d, await buttonIn(d, "Undo", card));
    await waitFor(async () => (await d.executeScript("return document.body.innerText")).includes("This changed since. Undo anyway?"), { what: "the question", ...LONG });
    assert.ok(!server.agents.activity.entries[0].undoneAt, "nothing undone before the answer");
    await press(d, await buttonIn(d, "Undo anyway", "//*[@role='dialog' or @role='alertdialog']"));
    await waitFor(() => !!server.agents.activity.entries[0].undoneAt, { what: "the entry undone on the server", ...LONG });
    const undone = await buttonIn(d, "Undone", card);
    assert.equal(await undone.getAttribute("disabled"), "true");
  });
});
