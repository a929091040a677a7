// Search and backlinks in the real program: a tree and a page stored through
// the page's store are indexed by the database worker over the native
// database, and answer a prefix search and a backlinks query.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { freshHome, launch, repo, waitFor } from "../lib/harness.mjs";
import { pageStoreCall } from "../../bench/store/page-store.mjs";

const webRequire = createRequire(join(repo, "web", "package.json"));
const Y = webRequire("yjs");

const home = freshHome();
after(() => home.cleanup());

const WS = "e2esearch";

function indexUpdate() {
  const doc = new Y.Doc();
  const nodes = doc.getMap("nodes");
  for (const [id, title] of [
    ["target", "Launch checklist"],
    ["source", "Mission notes"],
  ]) {
    const node = new Y.Map();
    nodes.set(id, node);
    for (const [k, v] of Object.entries({ kind: "page", title, parentId: null, order: "a0", createdAt: 1, updatedAt: 1 })) node.set(k, v);
  }
  return Y.encodeStateAsUpdate(doc);
}

function pageUpdate() {
  const doc = new Y.Doc();
  const group = new Y.XmlElement("blockGroup");
  const container = new Y.XmlElement("blockContainer");
  container.setAttribute("id", "blk1");
  const para = new Y.XmlElement("paragraph");
  const text = new Y.XmlText();
  para.insert(0, [text]);
  const mention = new Y.XmlElement("pageMention");
  mention.setAttribute("pageId", "target");
  container.insert(0, [para]);
  group.insert(0, [container]);
  doc.getXmlFragment("content").insert(0, [group]);
  text.insert(0, "Fuel the orbiter before ");
  para.insert(1, [mention]);
  return Y.encodeStateAsUpdate(doc);
}

test("pages stored through the store are found by search and backlinks", async () => {
  const app = await launch(home);
  try {
    await waitFor(async () => (await app.driver.findElements(By.css('[data-testid="setup-form"], [data-testid="page-screen"]'))).length > 0, {
      what: "the store to open",
      timeout: 20000,
    });
    const call = (op, args) => pageStoreCall(app.driver, null, op, args, "store");
    const bytes = (u) => ({ bytes: Array.from(u) });
    assert.deepEqual(await call("appendUpdates", [`ws:${WS}:index`, [bytes(indexUpdate())]]), { result: null });
    assert.deepEqual(await call("appendUpdates", [`ws:${WS}:page:source`, [bytes(pageUpdate())]]), { result: null });
    let hits = [];
    await waitFor(
      async () => {
        hits = (await call("search", [WS, "fuel orbi", {}])).result ?? [];
        return hits.length > 0;
      },
      { what: "the page to be indexed", timeout: 15000 },
    );
    assert.equal(hits[0].pageId, "source");
    assert.equal(hits[0].blockId, "blk1");
    assert.match(hits[0].snippet, /orbiter/);
    const links = await call("backlinks", [WS, "target", {}]);
    assert.deepEqual(links.result.map((l) => [l.sourceId, l.blockId, l.kind]), [["source", "blk1", 1]]);
    const odd = await call("search", [WS, 'fuel" OR NEAR(*', {}]);
    assert.ok(Array.isArray(odd.result), JSON.stringify(odd));
  } finally {
    await app.quit();
  }
});
