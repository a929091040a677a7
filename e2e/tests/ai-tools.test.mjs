// The assistant acting on the workspace in the real program, scripted by the
// fake provider: it creates a page, rewrites it and edits its blocks while it
// is open, fills a new database; "Undo" on the rewrite asks first; a delete
// waits for its card ("Cancel", then "Move to Trash"); canvas changes play in
// the canvas (the cursor's label at its own size when zoomed) and in page mode;
// after a restart the chat opens on the thread with its cards resolved.
import { test, after, before } from "node:test";
import assert from "node:assert/strict";
import { By, Key } from "selenium-webdriver";
import { freshHome, launch, waitFor, createWorkspaceFromSetup, withProgram } from "../lib/harness.mjs";
import { saveAiProvider } from "../lib/ai.mjs";
import { startFakeProvider, toolResults } from "../../testing/ai-provider/server.mjs";

const home = freshHome();
let provider;
before(async () => {
  provider = await startFakeProvider();
});
after(async () => {
  await provider.close();
  home.cleanup();
});

const LONG = { timeout: 30000 };
const byLabel = (d, label) => waitFor(async () => (await d.findElements(By.css(`[aria-label="${label}"]`)))[0], { what: label, ...LONG });
const button = (d, text, scope = "") =>
  waitFor(async () => (await d.findElements(By.xpath(`${scope}//button[normalize-space(.)=${JSON.stringify(text)} or @aria-label=${JSON.stringify(text)}]`)))[0], {
    what: `the button ${text}`,
    ...LONG,
  });
const bodyHas = (d, text) => waitFor(async () => (await d.findElement(By.css("body")).getText()).includes(text), { what: text, ...LONG });
const editorText = (d) => d.executeScript(`return document.querySelector(".ProseMirror")?.textContent ?? ""`);
/** The texts of the cards with this test id, oldest first. */
const cards = (d, testId) => d.executeScript(`return [...document.querySelectorAll("[data-testid=${testId}]")].map((c) => c.textContent)`);
const lastUserMessage = () => provider.requests.at(-1).body.messages.filter((m) => m.role === "user").at(-1).content;

/** Clicks through whatever overlay (a notice) sits above the element. */
const press = (d, el) => d.executeScript("arguments[0].scrollIntoView({ block: 'center' }); arguments[0].click();", el);

async function send(d, text) {
  await byLabel(d, "Send message"); // the last answer has ended
  await (await byLabel(d, "Message AI")).sendKeys(text, Key.ENTER);
}

async function answerEnds(d, requests) {
  await waitFor(async () => provider.requests.length >= requests, { what: `${requests} provider requests`, ...LONG });
  await byLabel(d, "Send message");
}

async function connectProvider(d) {
  await press(d, await button(d, "Settings"));
  await (await waitFor(async () => (await d.findElements(By.linkText("AI")))[0], { what: "the AI settings link" })).click();
  await saveAiProvider(d, provider.baseUrl, { key: "sk-e2e-tools" });
}

test("the assistant writes pages and databases; cards undo, cancel and delete; the thread survives a restart", async () => {
  let pageId;
  await withProgram(home, { closeLikeAUser: true }, async (d) => {
    await createWorkspaceFromSetup(d);
    await connectProvider(d);
    // Back through the settings pages to the page the setup opened.
    await waitFor(
      async () => {
        if (/\/p\//.test(await d.getCurrentUrl())) return true;
        await d.navigate().back();
        return false;
      },
      { what: "a page again", interval: 500, ...LONG },
    );
    await press(d, await byLabel(d, "Open Ask AI"));

    // A new page, made by the assistant.
    let n = provider.requests.length;
    provider.script({ toolCalls: [{ name: "create_page", input: { title: "Trip plan", markdown: "Day one\n\nDay two" } }] }, { text: "I made the page." });
    await send(d, "Make a trip plan page");
    await answerEnds(d, n + 2);
    pageId = toolResults(provider.requests.at(-1).body).at(-1).output.pageId;
    assert.ok(pageId, "the tool answered the new page's id");
    await waitFor(async () => (await cards(d, "change-card")).some((t) => t.includes('Created "Trip plan"')), { what: "the create card", ...LONG });
    await press(d, await button(d, "Open page", "//*[@data-testid='change-card']"));
    await waitFor(async () => (await d.getCurrentUrl()).includes(pageId), { what: "the new page open", ...LONG });
    await waitFor(async () => (await editorText(d)).includes("Day two"), { what: "the page body", ...LONG });

    // A rewrite, then a block edit while the page is open.
    n = provider.requests.length;
    provider.script({ toolCalls: [{ name: "update_page", input: { pageId, markdown: "Day one: museum\n\nDay two: beach" } }] }, { text: "Rewritten." });
    await send(d, "Rewrite it with places");
    await answerEnds(d, n + 2);
    await waitFor(async () => (await editorText(d)).includes("museum"), { what: "the rewrite in the editor", ...LONG });
    // The overlay plays the block edit over the open page: a watcher notes that it showed.
    await d.executeScript(`
      window.__agentActivity = [];
      new MutationObserver(() => {
        const cursor = document.querySelector("[data-testid=agent-cursor]");
        if (cursor) window.__agentActivity.push(cursor.textContent);
      }).observe(document.body, { childList: true, subtree: true });`);
    n = provider.requests.length;
    provider.script({ toolCalls: [{ name: "edit_blocks", input: { pageId, ops: [{ insert: "Day three: hike", after: "end" }] } }] }, { text: "Added a day." });
    await send(d, "Add a third day");
    await answerEnds(d, n + 2);
    await waitFor(async () => (await editorText(d)).includes("hike"), { what: "the block edit in the editor", ...LONG });
    assert.ok((await cards(d, "block-edit-card")).some((t) => t.includes('Edited 1 block(s) in "Trip plan"')));
    await waitFor(async () => (await d.executeScript("return window.__agentActivity")).includes("Norvane AI"), { what: "the activity overlay", ...LONG });

    // Undo on the rewrite: the page changed since, so it asks first.
    const rewrite = await waitFor(
      async () => {
        for (const c of await d.findElements(By.css("[data-testid=change-card]"))) if ((await c.getText()).includes('Updated "Trip plan"')) return c;
        return null;
      },
      { what: "the rewrite's card", ...LONG },
    );
    await press(d, await rewrite.findElement(By.xpath(`.//button[normalize-space(.)="Undo"]`)));
    await bodyHas(d, "This changed since. Undo anyway?");
    await press(d, await button(d, "Undo anyway"));
    await waitFor(async () => !(await editorText(d)).includes("museum") && (await editorText(d)).includes("Day two"), { what: "the body before the rewrite", ...LONG });
    await waitFor(async () => (await rewrite.getText()).includes("Undone"), { what: "the card marked undone", ...LONG });

    // A new database filled with rows.
    n = provider.requests.length;
    provider.script(
      { toolCalls: [{ name: "create_database", input: { title: "Reading list", properties: [{ name: "Pages", type: "number" }] } }] },
      (body) => ({
        toolCalls: [
          {
            name: "upsert_database_rows",
            input: { databaseId: toolResults(body).at(-1).output.dbId, rows: [{ title: "Dune", cells: { Pages: 412 } }, { title: "Emma", cells: { Pages: 474 } }] },
          },
        ],
      }),
      { text: "Filled it." },
    );
    await send(d, "Make a reading list with two books");
    await answerEnds(d, n + 3);
    await waitFor(async () => (await cards(d, "result-line")).some((t) => t.includes("Wrote 2 row(s): 2 new, 0 changed")), { what: "the rows card", ...LONG });

    // A diagram drawn on a new canvas page.
    n = provider.requests.length;
    provider.script(
      { toolCalls: [{ name: "create_page", input: { title: "Flow board", mode: "canvas" } }] },
      (body) => ({
        toolCalls: [{ name: "add_diagram", input: { pageId: toolResults(body).at(-1).output.pageId, mermaid: "flowchart LR\n  A[Idea] --> B{Good?}\n  B -->|yes| C([Ship])" } }],
      }),
      { text: "Drawn." },
    );
    await send(d, "Draw the release flow on a board");
    await answerEnds(d, n + 3);
    const drawn = toolResults(provider.requests.at(-1).body).at(-1).output;
    // What the model reads of workspace text comes wrapped as note content.
    assert.equal(drawn.summary, "<note_content>\nDrew a flowchart diagram: 3 nodes, 2 connectors.\n</note_content>");
    assert.deepEqual(Object.keys(drawn.nodeIds).sort(), ["A", "B", "C"]);
    await waitFor(async () => (await cards(d, "canvas-edit-card")).some((t) => t.includes("Drew a flowchart diagram")), { what: "the canvas card", ...LONG });

    // With the board open, the assistant's next canvas change plays inside the canvas view.
    const boardId = toolResults(provider.requests.at(-2).body).at(-1).output.pageId;
    await press(d, await button(d, "Open Flow board", "//*[@data-testid='canvas-edit-card']"));
    await waitFor(async () => (await d.getCurrentUrl()).includes(boardId) && (await d.findElements(By.css("[data-testid=canvas-view] [data-canvas-layer=overlay]"))).length > 0, {
      what: "the board open",
      ...LONG,
    });
    // Zoomed in, the cursor's label keeps its screen size (only the tints grow with the zoom).
    const zoomLevel = async () => parseInt(await (await d.findElement(By.css("[data-zoom-level]"))).getText(), 10);
    await waitFor(
      async () => {
        if ((await zoomLevel()) >= 150) return true;
        await press(d, await byLabel(d, "Zoom in"));
        return false;
      },
      { what: "the board zoomed in", interval: 400, ...LONG },
    );
    await d.executeScript(`
      window.__canvasActivity = [];
      new MutationObserver(() => {
        const cursor = document.querySelector("[data-testid=canvas-view] [data-testid=agent-cursor]");
        const marks = document.querySelectorAll("[data-testid=canvas-view] [data-testid=agent-activity] > div").length;
        const zoom = new DOMMatrix(getComputedStyle(document.querySelector("[data-testid=canvas-view] [data-canvas-layer=overlay]")).transform).a;
        if (cursor) window.__canvasActivity.push([cursor.textContent, marks, cursor.getBoundingClientRect().height / cursor.offsetHeight, zoom]);
      }).observe(document.body, { childList: true, subtree: true });`);
    n = provider.requests.length;
    provider.script({ toolCalls: [{ name: "edit_canvas", input: { pageId: boardId, ops: [{ op: "add", type: "note", text: "Launch notes" }] } }] }, { text: "Added a note." });
    await send(d, "Add a note for the launch");
    await answerEnds(d, n + 2);
    await waitFor(async () => (await cards(d, "canvas-edit-card")).some((t) => t.includes("Added 1 note")), { what: "the note's card", ...LONG });
    await waitFor(async () => (await d.executeScript("return window.__canvasActivity")).some(([label, marks]) => label === "Norvane AI" && marks >= 2), {
      what: "the activity played in the canvas",
      ...LONG,
    });
    for (const [, , shown, zoom] of await d.executeScript("return window.__canvasActivity")) {
      assert.ok(zoom >= 1.4, `zoomed in: ${zoom}`);
      assert.ok(Math.abs(shown - 1) < 0.05, `the label at its own size (${shown}x at zoom ${zoom})`);
    }

    // Shown as a page, the board plays the assistant's canvas change where the page shows it: the frame it puts in the page.
    await press(d, await button(d, "Page", "//*[@aria-label='View mode']"));
    await waitFor(async () => (await d.findElements(By.css("[data-testid=page-body]"))).length > 0, { what: "the board in page mode", ...LONG });
    await d.executeScript(`
      window.__pageActivity = [];
      new MutationObserver(() => {
        const cursor = document.querySelector("[data-testid=page-body] [data-testid=agent-cursor]");
        const marks = document.querySelectorAll("[data-testid=page-body] [data-testid=agent-activity] > div").length;
        if (cursor) window.__pageActivity.push([cursor.textContent, marks]);
      }).observe(document.body, { childList: true, subtree: true });`);
    n = provider.requests.length;
    provider.script(
      {
        toolCalls: [
          {
            name: "edit_canvas",
            input: {
              pageId: boardId,
              ops: [
                { op: "add", type: "frame", text: "Launch", ref: "f" },
                { op: "add", type: "note", text: "Checklist", place: { in: "f" } },
              ],
              embedInPage: { frame: "f" },
            },
          },
        ],
      },
      { text: "Put it in the page." },
    );
    await send(d, "Add a launch frame to the page");
    await answerEnds(d, n + 2);
    await waitFor(async () => (await d.findElements(By.css("[data-testid=page-body] [data-canvas-frame-view]"))).length > 0, { what: "the frame in the page", ...LONG });
    await waitFor(async () => (await d.executeScript("return window.__pageActivity")).some(([label, marks]) => label === "Norvane AI" && marks >= 2), {
      what: "the canvas change played in page mode",
      ...LONG,
    });

    // A change the page cannot show waits for the canvas the assistant switches to.
    n = provider.requests.length;
    provider.script(
      { toolCalls: [{ name: "edit_canvas", input: { pageId: boardId, ops: [{ op: "add", type: "note", text: "Retro" }], switchToCanvas: true } }] },
      { text: "Switched." },
    );
    await d.executeScript("window.__canvasActivity = []");
    await send(d, "Add a retro note and show the canvas");
    await answerEnds(d, n + 2);
    await waitFor(async () => (await d.findElements(By.css("[data-testid=canvas-view] [data-canvas-layer=overlay]"))).length > 0, { what: "the board as a canvas again", ...LONG });
    await d.executeScript(`
      new MutationObserver(() => {
        const cursor = document.querySelector("[data-testid=canvas-view] [data-testid=agent-cursor]");
        if (cursor) window.__canvasActivity.push([cursor.textContent]);
      }).observe(document.body, { childList: true, subtree: true });`);
    await waitFor(async () => (await d.executeScript("return window.__canvasActivity")).some(([label]) => label === "Norvane AI"), {
      what: "the waiting change played in the canvas",
      ...LONG,
    });
    await press(d, await button(d, "Open page", `//*[@data-testid='change-card'][contains(., 'Created "Trip plan"')]`));
    await waitFor(async () => (await d.getCurrentUrl()).includes(pageId) && (await editorText(d)).includes("Day two"), { what: "the trip plan open again", ...LONG });

    // A delete waits for its card: Cancel trashes nothing and tells the model.
    n = provider.requests.length;
    provider.script({ toolCalls: [{ name: "delete_node", input: { nodeId: pageId } }] }, { text: "Please confirm with the button." }, { text: "Kept it." });
    await send(d, "Delete the trip plan");
    await answerEnds(d, n + 2);
    await waitFor(async () => (await cards(d, "delete-card")).some((t) => t.includes("Confirmation required")), { what: "the delete card", ...LONG });
    await press(d, await button(d, "Cancel", "//*[@data-testid='delete-card']"));
    await answerEnds(d, n + 3);
    assert.equal(lastUserMessage(), 'Cancelled deleting page "Trip plan". Please continue without deleting it.');
    assert.ok((await cards(d, "delete-card"))[0].includes("Cancelled"));
    assert.ok((await editorText(d)).includes("Day two"), "the page is still there");

    // A second request, confirmed in the dialog, moves the page to the trash.
    n = provider.requests.length;
    provider.script({ toolCalls: [{ name: "delete_node", input: { nodeId: pageId } }] }, { text: "Please confirm." }, { text: "Deleted." });
    await send(d, "Delete it after all");
    await answerEnds(d, n + 2);
    await waitFor(async () => (await cards(d, "delete-card")).length === 2, { what: "the second delete card", ...LONG });
    const second = (await d.findElements(By.css("[data-testid=delete-card]")))[1];
    await press(d, await second.findElement(By.xpath(`.//button[normalize-space(.)="Delete page…"]`)));
    await press(d, await button(d, "Move to Trash"));
    await answerEnds(d, n + 3);
    assert.equal(lastUserMessage(), 'Confirmed: moved page "Trip plan" to Trash. Please continue.');
    await waitFor(async () => (await cards(d, "delete-card"))[1].includes("Moved to Trash"), { what: "the card moved to trash", ...LONG });
  });

  // After a restart the history holds the thread, its cards resolved.
  await withProgram(home, async (d) => {
    // The chat opens on the most recent thread.
    await press(d, await byLabel(d, "Open Ask AI"));
    await button(d, "Make a trip plan page");
    await waitFor(async () => (await cards(d, "delete-card")).length === 2, { what: "the stored cards", ...LONG });
    const [cancelled, trashed] = await cards(d, "delete-card");
    assert.ok(cancelled.includes("Cancelled") && trashed.includes("Moved to Trash"), `${cancelled} / ${trashed}`);
    assert.equal((await d.findElements(By.xpath(`//*[@data-testid='delete-card']//button[normalize-space(.)="Cancel"]`))).length, 0);
    assert.ok((await cards(d, "change-card")).some((t) => t.includes("Undone")));
    // "New chat" still starts a new one.
    await press(d, await byLabel(d, "New chat"));
    await button(d, "New AI chat");
    assert.equal((await cards(d, "delete-card")).length, 0);

    // Settings > AI > Chat history > "Delete all" empties the history.
    await press(d, await button(d, "Settings"));
    await press(d, await waitFor(async () => (await d.findElements(By.linkText("AI")))[0], { what: "the AI settings link" }));
    await press(d, await button(d, "Delete all", "//*[@data-testid='chat-history-settings']"));
    await press(d, await button(d, "Delete all", "//*[@role='dialog']"));
    await bodyHas(d, "Chat history deleted");
  });
});
