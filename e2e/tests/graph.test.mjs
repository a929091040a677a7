// The graph screen as a new user walks it: opened from the sidebar, counting
// the workspace's pages and links, finding a page and opening it; after a
// restart the graph comes back from its saved layout without running the
// force layout again. Without WebGL the list stands in.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { By } from "selenium-webdriver";
import { freshHome, launch, waitFor, createWorkspaceFromSetup, quitLikeAUser, withProgram } from "../lib/harness.mjs";
import { pageStoreCall } from "../../bench/store/page-store.mjs";
import { currentPageId, dockSidebar, mentionPage, newPage, textOf } from "../lib/pages.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function openGraph(d) {
  await dockSidebar(d);
  await d.findElement(By.xpath("//nav[@aria-label='Sidebar']//button[@aria-label='Graph' or .//span[normalize-space()='Graph']]")).click();
  await waitFor(async () => (await d.findElements(By.css('[data-testid="graph-screen"]'))).length > 0, { what: "the graph screen" });
}

/** The counts line once it names a number of links. */
const counts = (d) => waitFor(async () => {
  const t = await textOf(d, '[data-testid="graph-counts"]');
  return t && /links?$/.test(t) ? t : null;
}, { what: "the counts line" });

/** The layout iterations the worker reported, kept by the page for tests. */
const layoutRuns = (d) => d.executeScript("return window.__norvaneTest?.graphLayout ?? null");

const home = freshHome();
after(() => home.cleanup());

test("the graph counts pages and links, finds and opens a page, and reopens from its saved layout", async () => {
  let app = await launch(home);
  let roadId;
  let expected;
  try {
    const d = app.driver;
    await createWorkspaceFromSetup(d);
    roadId = await newPage(d, "Road trip");
    await newPage(d, "B");
    await mentionPage(d, roadId);
    const ws = /\/w\/([^/]+)\//.exec(await d.getCurrentUrl())[1];
    await waitFor(async () => ((await pageStoreCall(d, null, "backlinks", [ws, roadId, {}], "store")).result ?? []).length > 0, {
      what: "B's link in the store",
      timeout: 20000,
    });
    await openGraph(d);
    // Every page, database and folder of the tree, the folder lines and B's link.
    const tree = await pageStoreCall(d, null, "linkGraph", [ws], "store");
    assert.ok(tree.result.edges.some((e) => e.target === roadId), JSON.stringify(tree));
    expected = await counts(d);
    await waitFor(async () => (await layoutRuns(d))?.state === "settled", { what: "the layout to settle", timeout: 60000 });
    const first = await layoutRuns(d);
    assert.ok(first.iterations > 0, JSON.stringify(first));

    const find = await d.findElement(By.css('input[aria-label="Find a page"]'));
    await find.sendKeys("road");
    const option = await waitFor(async () => (await d.findElements(By.xpath("//ul[@aria-label='Matching pages']//button[normalize-space()='Road trip']")))[0], {
      what: "the match",
    });
    await option.click();
    const card = await waitFor(async () => (await d.findElements(By.css('[data-testid="graph-card"]')))[0], { what: "the node's card" });
    assert.match(await d.executeScript("return arguments[0].textContent", card), /^Road trip1 in, 0 out/);
    await card.findElement(By.xpath(".//button[normalize-space()='Open']")).click();
    await waitFor(async () => (await currentPageId(d)) === roadId, { what: "Road trip to open" });

    // The local graph beside the page: B is its one neighbour and links here.
    await d.findElement(By.css('[data-testid="page-screen"] button[aria-label="Local graph"]')).click();
    await waitFor(async () => (await textOf(d, '[data-testid="local-graph-counts"]')) === "2 pages, 1 link", { what: "the local counts" });
    const neighbours = await d.executeScript(`return [...document.querySelectorAll('[data-testid="local-graph-neighbours"] button')].map((b) => b.textContent)`);
    assert.deepEqual(neighbours, ["B"]);
    await waitFor(async () => (await d.findElements(By.css('[data-testid="local-graph"] [data-testid="graph-canvas"] canvas'))).length > 0, { what: "the local graph drawn" });
    await d.findElement(By.xpath("//*[@data-testid='local-graph']//button[@role='tab'][normalize-space()='Linked from 1']")).click();
    await waitFor(async () => (await d.findElements(By.css('[data-testid="local-graph"] [data-testid="backlink-group"][data-source-id]'))).length === 1, { what: "B under Linked from" });
    await d.findElement(By.xpath("//*[@data-testid='local-graph']//button[@role='tab'][normalize-space()='Graph']")).click();
    await d.findElement(By.xpath("//*[@data-testid='local-graph']//a[normalize-space()='Open full graph']")).click();
    await waitFor(async () => /\/graph\?focus=/.test(await d.getCurrentUrl()), { what: "the full graph focused on the page" });
    await sleep(300);
    await quitLikeAUser(app);
  } finally {
    await app.quit();
  }

  await withProgram(home, async (d) => {
    await waitFor(async () => (await currentPageId(d)) === roadId, { what: "the page after the restart", timeout: 20000 });
    await openGraph(d);
    await waitFor(async () => (await counts(d)) === expected, { what: `the same counts as ${expected}, not ${await counts(d)}`, timeout: 20000 });
    await waitFor(async () => (await layoutRuns(d))?.state === "settled", { what: "the graph to show", timeout: 20000 });
    assert.equal((await layoutRuns(d)).iterations, 0);
  });
});

test("without WebGL the graph screen shows the list and says why", async () => {
  const bare = freshHome();
  bare.env.NORVANE_TEST_NO_WEBGL = "1";
  const app = await launch(bare);
  try {
    const d = app.driver;
    await createWorkspaceFromSetup(d);
    await openGraph(d);
    await waitFor(async () => (await textOf(d, '[data-testid="graph-webgl-notice"]')) === "Graph needs WebGL", { what: "the notice" });
    await waitFor(async () => (await d.findElements(By.css('[data-testid="graph-list"] tbody tr'))).length > 0, { what: "the list" });
    assert.equal((await d.findElements(By.css('[data-testid="graph-canvas"]'))).length, 0);
  } finally {
    await app.quit();
    bare.cleanup();
  }
});
