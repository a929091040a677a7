// Assistant chats synced with the local Norvane server: a new chat reaches
// the server and shows "Synced"; a chat made on another device is listed as
// a stub and loads when opened; deleting it from the history deletes it on
// the server; turning sync off with "Delete them from the server too"
// empties the server and keeps the chats here.
import { test, after, before } from "node:test";
import assert from "node:assert/strict";
import { By, Key } from "selenium-webdriver";
import { freshHome, navigateTo, waitFor, withProgram } from "../lib/harness.mjs";
import { connectAndSignIn, createOnServer, signUp } from "../lib/accounts.mjs";
import { startNorvaneServer } from "../../testing/server/norvane.mjs";
import { saveAiProvider } from "../lib/ai.mjs";
import { startFakeProvider } from "../../testing/ai-provider/server.mjs";

const server = await startNorvaneServer();
const home = freshHome();
home.env.NORVANE_TEST_SERVER_CERT = server.certPath;
let provider;
before(async () => {
  provider = await startFakeProvider();
});
after(async () => {
  await provider.close();
  await server.close();
  home.cleanup();
});

const EMAIL = "rin@example.com";
const PASSWORD = "correct horse battery";
const LONG = { timeout: 45000 };
const byLabel = (d, label) => waitFor(async () => (await d.findElements(By.css(`[aria-label="${label}"]`)))[0], { what: label, ...LONG });
const button = (d, text, scope = "") =>
  waitFor(async () => (await d.findElements(By.xpath(`${scope}//button[normalize-space(.)=${JSON.stringify(text)} or @aria-label=${JSON.stringify(text)}]`)))[0], {
    what: `the button ${text}`,
    ...LONG,
  });
const bodyHas = (d, text) => waitFor(async () => (await d.executeScript("return document.body.innerText")).includes(text), { what: `"${text}"`, ...LONG });
const press = (d, el) => d.executeScript("arguments[0].scrollIntoView({ block: 'center' }); arguments[0].click();", el);
const syncState = (d) => d.executeScript(`return document.querySelector("[data-testid=chat-sync-state]")?.dataset.state ?? null`);

test("chats reach the server, come from another device, and are deleted there", async () => {
  const userId = await signUp(server, "Rin", EMAIL, PASSWORD);
  await withProgram(home, async (d) => {
    await connectAndSignIn(d, server.origin.replace("https://", ""), EMAIL, PASSWORD);
    const pageUrl = await createOnServer(d);
    const workspaceId = /\/w\/([^/]+)\//.exec(pageUrl)[1];
    const root = pageUrl.replace(/\/w\/.*$/, "");
    const go = (path) => navigateTo(d, `${root}/w/${workspaceId}/${path}`);
    const onServer = () => server.chats.threads(workspaceId, userId);

    // A chat another device left on the server.
    const at = Date.now() - 60000;
    onServer().set("phonechat0000000000001", {
      id: "phonechat0000000000001",
      title: "Packing list from my phone",
      createdAt: at,
      updatedAt: at,
      contextPageIds: [],
      messages: [
        { id: "pm1", role: "user", content: "Packing list from my phone" },
        { id: "pm2", role: "assistant", content: "Passport, charger and a warm coat." },
      ],
    });

    await go("settings/ai");
    await saveAiProvider(d, provider.baseUrl, { key: "sk-e2e-chat-sync" });

    // A new chat is uploaded after it settles.
    await go("chat");
    provider.script({ text: "Norway in June is bright." });
    await (await byLabel(d, "Message AI")).sendKeys("When is Norway brightest?", Key.ENTER);
    await bodyHas(d, "Norway in June is bright.");
    const mine = await waitFor(() => [...onServer().values()].find((t) => t.messages.some((m) => m.content === "Norway in June is bright.")), {
      what: "the new chat on the server",
      ...LONG,
    });
    assert.equal(mine.title, "When is Norway brightest?");
    await waitFor(async () => (await syncState(d)) === "synced", { what: "the chat shown synced", ...LONG });

    // The other device's chat is in the history and loads when opened.
    await press(d, await waitFor(async () => (await d.findElements(By.xpath("//button[starts-with(normalize-space(.), 'History')]")))[0], { what: "History", ...LONG }));
    await bodyHas(d, "Synced across your devices for this workspace. Only you can see them.");
    await press(d, await waitFor(async () => (await d.findElements(By.xpath(`//button[.//span[normalize-space(.)="Packing list from my phone"]]`)))[0], { what: "the phone's chat", ...LONG }));
    await bodyHas(d, "Passport, charger and a warm coat.");

    // Deleting it here deletes it on the server.
    await press(d, await waitFor(async () => (await d.findElements(By.xpath("//button[starts-with(normalize-space(.), 'History')]")))[0], { what: "History", ...LONG }));
    await press(d, await byLabel(d, "Delete chat Packing list from my phone"));
    await waitFor(() => !onServer().has("phonechat0000000000001"), { what: "the deletion on the server", ...LONG });
    await d.actions().sendKeys(Key.ESCAPE).perform();

    // Turning sync off, deleting the server's copies too.
    await go("settings/ai");
    const toggle = await waitFor(async () => (await d.findElements(By.xpath(`//*[@role='switch'][@aria-labelledby=//div[normalize-space(.)="Sync chat history across devices"]/@id]`)))[0], {
      what: "the chat sync switch",
      ...LONG,
    });
    assert.equal(await toggle.getAttribute("aria-checked"), "true");
    await press(d, toggle);
    await bodyHas(d, "Stop syncing chat history?");
    await press(d, await button(d, "Delete them from the server too", "//*[@role='dialog']"));
    await waitFor(() => onServer().size === 0, { what: "the server's chats deleted", ...LONG });
    await waitFor(async () => (await toggle.getAttribute("aria-checked")) === "false", { what: "sync turned off", ...LONG });

    // The chat is still here, now on this device only.
    await go("chat");
    await press(d, await waitFor(async () => (await d.findElements(By.xpath("//button[starts-with(normalize-space(.), 'History')]")))[0], { what: "History", ...LONG }));
    await bodyHas(d, "Stored locally on this device for this workspace.");
    await press(d, await waitFor(async () => (await d.findElements(By.xpath(`//button[.//span[normalize-space(.)="When is Norway brightest?"]]`)))[0], { what: "the kept chat", ...LONG }));
    await bodyHas(d, "Norway in June is bright.");
    await waitFor(async () => (await syncState(d)) === "off", { what: "the chat shown on this device only", ...LONG });
  });
});
