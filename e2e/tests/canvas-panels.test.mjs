// The canvas's panels as a user meets them on the welcome canvas: a Mermaid
// diagram typed in its dialog (a mistake shown, then inserted as shapes).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { By, Key } from "selenium-webdriver";
import { freshHome, launch, waitFor, createWorkspaceFromSetup } from "../lib/harness.mjs";
import { dockSidebar } from "../lib/pages.mjs";
import { canvasHost } from "../lib/canvas.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
let home;
let app;

before(async () => {
  home = freshHome();
  app = await launch(home);
});

after(async () => {
  await app?.quit();
  home?.cleanup();
});

const drawn = (d) =>
  d.executeScript(`return [...document.querySelectorAll("[data-canvas-layer=world] > [data-element-id]")].map((el) => ({
    id: el.dataset.elementId, type: el.dataset.elementType, text: el.textContent.trim() }))`);

async function openWelcomeCanvas(d) {
  await createWorkspaceFromSetup(d);
  await dockSidebar(d);
  const row = await waitFor(
    async () => (await d.findElements(By.xpath(`//nav[@aria-label='Sidebar']//section[@aria-label='Folders']//*[normalize-space()='Welcome canvas']`)))[0],
    { what: "the welcome canvas in the tree" },
  );
  await row.click();
  await canvasHost(d);
  await waitFor(async () => (await drawn(d)).filter((e) => e.type === "frame").length === 3, { what: "the welcome frames" });
}

test("a Mermaid diagram typed in its dialog becomes shapes and connectors", async () => {
  const d = app.driver;
  await openWelcomeCanvas(d);
  const before = new Set((await drawn(d)).map((e) => e.id));

  await (await d.findElement(By.css("[data-canvas-chrome] button[aria-label='Insert Mermaid diagram']"))).click();
  const mermaidDialog = By.xpath("//div[@role='dialog'][.//h2[normalize-space()='Insert Mermaid diagram']]");
  await waitFor(async () => (await d.findElements(mermaidDialog))[0], { what: "the Mermaid dialog" });
  // The sample is drawn in the preview at once.
  await waitFor(async () => (await d.findElements(By.css("[data-mermaid-preview] svg"))).length > 0, { what: "the sample's preview" });

  const field = await d.findElement(By.css("textarea[aria-label='Mermaid code']"));
  const insert = await d.findElement(By.xpath("//div[@role='dialog']//button[normalize-space()='Insert']"));
  await field.clear();
  await field.sendKeys("flowchart LR", Key.ENTER, "  Plan -->");
  const error = await waitFor(async () => (await d.findElements(By.css("[data-mermaid-preview] [role=alert]")))[0], { what: "the parse error" });
  assert.ok((await d.executeScript("return arguments[0].textContent", error)).trim().length > 0, await d.executeScript("return arguments[0].outerHTML", error));
  assert.equal(await insert.isEnabled(), false, "a broken diagram cannot be inserted");

  await field.sendKeys(" Build -->|ready| Ship");
  await waitFor(async () => (await d.findElements(By.css("[data-mermaid-preview] svg"))).length > 0, { what: "the fixed preview" });
  await field.sendKeys(Key.chord(Key.CONTROL, Key.ENTER));
  await waitFor(async () => (await d.findElements(mermaidDialog)).length === 0, { what: "the dialog to close" });

  const fresh = await waitFor(async () => {
    const now = (await drawn(d)).filter((e) => !before.has(e.id));
    return now.filter((e) => e.type === "shape").length === 3 ? now : null;
  }, { what: "the diagram's shapes" });
  assert.deepEqual(fresh.filter((e) => e.type === "shape").map((e) => e.text).sort(), ["Build", "Plan", "Ship"]);
  assert.equal(fresh.filter((e) => e.type === "connector").length, 2);
  assert.ok(fresh.some((e) => e.type === "connector" && e.text === "ready"));
  // The new elements are the selection, and the draft is kept for next time.
  const selected = await d.executeScript(`return document.querySelectorAll("[data-canvas-layer=overlay] [data-selection-outline]").length`);
  assert.ok(selected >= 1);
  assert.match(await d.executeScript(`return localStorage.getItem("qv.canvas.mermaid-text")`), /Build -->\|ready\| Ship/);
  await sleep(100);
});
