// The assistant in the real program, against the fake AI provider: a new user
// connects a provider with a key, tests and saves it; after a restart the same
// configuration shows, the key is in the keyring and in no file of the program.
import { test, after, before } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { spawnSync } from "node:child_process";
import { By, Key } from "selenium-webdriver";
import { freshHome, waitFor, createWorkspaceFromSetup, withProgram } from "../lib/harness.mjs";
import { blockMenuRow } from "../lib/editor.mjs";
import { startFakeProvider } from "../../testing/ai-provider/server.mjs";

const home = freshHome();
let provider;
before(async () => {
  provider = await startFakeProvider();
});
after(async () => {
  await provider.close();
  home.cleanup();
});

const KEY = "sk-e2e-device-key-4711";

const byLabel = (d, label) => waitFor(async () => (await d.findElements(By.css(`[aria-label="${label}"]`)))[0], { what: label });
const button = (d, text) =>
  waitFor(async () => (await d.findElements(By.xpath(`//button[normalize-space(.)="${text}" or @aria-label="${text}"]`)))[0], {
    what: `the button ${text}`,
  });
const bodyHas = (d, text) => waitFor(async () => (await d.findElement(By.css("body")).getText()).includes(text), { what: text });

async function openAiSettings(d) {
  await (await button(d, "Settings")).click();
  await (await waitFor(async () => (await d.findElements(By.linkText("AI")))[0], { what: "the AI settings link" })).click();
  await waitFor(async () => (await d.findElements(By.css("[data-testid=ai-settings]"))).length > 0, { what: "the AI settings page" });
}

/** Every file under `dir` (skipping the keyring's own folder) whose bytes hold `needle`. */
function filesHolding(dir, needle) {
  const found = [];
  const walk = (p) => {
    for (const name of readdirSync(p)) {
      const full = join(p, name);
      const st = statSync(full);
      if (st.isDirectory()) {
        if (name !== "keyrings") walk(full);
      } else if (st.isFile() && readFileSync(full).includes(needle)) found.push(full);
    }
  };
  walk(dir);
  return found;
}

test("a device provider is connected, tested and saved; the key stays in the keyring", async () => {
  await withProgram(home, { closeLikeAUser: true }, async (d) => {
    await createWorkspaceFromSetup(d);
    await openAiSettings(d);
    const base = await byLabel(d, "AI base URL");
    await base.sendKeys(provider.baseUrl + "/");
    await (await byLabel(d, "AI API key")).sendKeys(KEY);
    const save = await button(d, "Save");
    assert.equal(await save.isEnabled(), false, "Save waits for a model");
    await (await byLabel(d, "AI model")).sendKeys("fake-model");
    provider.script({ text: "OK" });
    await (await button(d, "Test connection")).click();
    await waitFor(async () => /^Connected \(\d+ ms\)$/.test(await (await d.findElement(By.css("[data-testid=ai-test-result]"))).getText()), {
      what: "the connection test",
    });
    const req = provider.requests.at(-1);
    assert.equal(req.headers.authorization, `Bearer ${KEY}`);
    assert.equal(req.body.model, "fake-model");
    await (await button(d, "Save")).click();
    await bodyHas(d, "AI settings saved");
  });

  await withProgram(home, { closeLikeAUser: true }, async (d, app) => {
    await openAiSettings(d);
    await waitFor(async () => (await (await byLabel(d, "AI base URL")).getAttribute("value")) === provider.baseUrl, { what: "the stored base URL" });
    assert.equal(await (await byLabel(d, "AI model")).getAttribute("value"), "fake-model");
    await waitFor(async () => (await (await byLabel(d, "AI API key")).getAttribute("value")) === KEY, { what: "the key read from the keyring" });
    const stored = spawnSync("secret-tool", ["lookup", "service", "app.norvane.desktop", "account", "ai-api-key"], { env: app.env, encoding: "utf8" });
    assert.equal(stored.stdout, KEY);
  });
  for (const dir of [home.env.XDG_DATA_HOME, home.env.XDG_CONFIG_HOME, home.env.XDG_CACHE_HOME, home.env.HOME])
    assert.deepEqual(filesHolding(dir, KEY), [], `no file under ${dir} holds the key`);
});

test("the pane streams an answer, and Stop generating keeps what arrived", async () => {
  await withProgram(home, async (d) => {
    await waitFor(async () => /\/p\//.test(await d.getCurrentUrl()), { what: "the last page", timeout: 30000 });
    await (await byLabel(d, "Open Ask AI")).click();
    const field = await byLabel(d, "Message AI");
    provider.script({ text: ["Your **inbox** ", "has ", "two notes."], chunkDelayMs: 80 });
    await field.sendKeys("What's in my inbox?", Key.ENTER);
    const answerText = () => d.executeScript(`const a = [...document.querySelectorAll("[data-testid=chat-answer]")].at(-1); return a ? a.textContent : "";`);
    await waitFor(async () => (await answerText()).startsWith("Your inbox has two notes."), { what: "the streamed answer" });
    assert.equal(await d.executeScript(`return document.querySelector("[data-testid=chat-answer] strong")?.textContent`), "inbox");
    const sent = provider.requests.at(-1);
    assert.equal(sent.body.stream, true);
    assert.deepEqual(sent.body.messages.at(-1), { role: "user", content: "What's in my inbox?" });

    await byLabel(d, "Send message"); // the first answer has ended
    provider.script({ text: Array.from({ length: 40 }, (_, i) => `w${i} `), chunkDelayMs: 150 });
    await (await byLabel(d, "Message AI")).sendKeys("Tell me more", Key.ENTER);
    await waitFor(async () => (await answerText()).startsWith("w0 w1"), { what: "the second answer to start" });
    await (await byLabel(d, "Stop generating")).click();
    await byLabel(d, "Send message");
    const kept = await answerText();
    await new Promise((r) => setTimeout(r, 800));
    assert.equal(await answerText(), kept, "nothing arrives after the stop");
    assert.ok(!kept.includes("w39"), kept);
    assert.equal((await d.findElements(By.css("[role=alert]"))).length, 0);
  });
});

test("select text, Mod-Shift-j, Shorter, Replace; one undo brings the text back", async () => {
  await withProgram(home, async (d) => {
    const editor = await waitFor(async () => (await d.findElements(By.css(".ProseMirror[contenteditable=true]")))[0], { what: "the editor" });
    await editor.click();
    await d.executeScript(`document.querySelector(".ProseMirror").editor.commands.focus("end")`);
    await editor.sendKeys(Key.ENTER, "This sentence is really much longer than it needs to be");
    await new Promise((r) => setTimeout(r, 800)); // the typing closes its undo step
    await d.executeScript(`
      const ed = document.querySelector(".ProseMirror").editor;
      let from = null, to = null;
      ed.state.doc.descendants((node, pos) => {
        if (from === null && node.isText && node.text.includes("This sentence")) { from = pos; to = pos + node.text.length; }
        return from === null;
      });
      ed.commands.setTextSelection({ from, to });
      ed.commands.focus();`);
    provider.script({ text: ["This is ", "too long."], chunkDelayMs: 30 });
    // Keys go to the focused editor (the toolbar over the selection may cover its middle).
    await d.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys("j").keyUp(Key.SHIFT).keyUp(Key.CONTROL).perform();
    const popover = await waitFor(async () => (await d.findElements(By.css("[data-testid=ai-assist]")))[0], { what: "the assist popover" });
    await (await button(d, "Shorter")).click();
    await (await button(d, "Replace")).click();
    await waitFor(async () => (await d.findElements(By.css("[data-testid=ai-assist]"))).length === 0, { what: "the popover to close" });
    const text = () => d.executeScript(`return document.querySelector(".ProseMirror").textContent`);
    await waitFor(async () => (await text()).includes("This is too long."), { what: "the replaced text" });
    assert.ok(!(await text()).includes("really much longer"));
    const sent = provider.requests.at(-1).body.messages;
    assert.match(sent.at(-1).content, /Selected text:\n<note_content>\nThis sentence is really much longer than it needs to be\n<\/note_content>/);
    assert.match(sent[0].content, /concise/);
    void popover;
    await d.actions().keyDown(Key.CONTROL).sendKeys("z").keyUp(Key.CONTROL).perform();
    await waitFor(async () => (await text()).includes("This sentence is really much longer than it needs to be"), { what: "the text back after one undo" });
    assert.ok(!(await text()).includes("This is too long."));
  });
});

test("the block menu's Ask AI hands the block to the chat, which asks about it", async () => {
  await withProgram(home, async (d, app) => {
    const editor = await waitFor(async () => (await d.findElements(By.css(".ProseMirror[contenteditable=true]")))[0], { what: "the editor" });
    await editor.click();
    await d.executeScript(`document.querySelector(".ProseMirror").editor.commands.focus("end")`);
    await editor.sendKeys(Key.ENTER, "Quarterly plan for the garden");
    const id = await waitFor(
      () =>
        d.executeScript(`
          let id = null;
          document.querySelector(".ProseMirror").editor.state.doc.descendants((node) => {
            if (node.type.name === "blockContainer" && node.firstChild?.textContent === "Quarterly plan for the garden") id = node.attrs.id;
            return id === null;
          });
          return id;`),
      { what: "the new block's id" },
    );
    await (await blockMenuRow(d, app, `[data-id="${id}"]`, `[data-id="${id}"]`, 0.5, "Ask AI")).click();
    await bodyHas(d, "How can I help with this selection?");
    const field = await byLabel(d, "Message AI");
    assert.equal(await field.getAttribute("placeholder"), "Ask about selected blocks…");
    provider.script({ text: ["Plant early."], chunkDelayMs: 20 });
    await field.sendKeys("What is this about?", Key.ENTER);
    await bodyHas(d, "Plant early.");
    const system = provider.requests.at(-1).body.messages[0].content;
    assert.match(system, /### Selected blocks/);
    assert.match(system, /Quarterly plan for the garden/);
  });
});
