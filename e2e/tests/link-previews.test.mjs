// Link previews in a server workspace as its owner turns them on: Settings →
// General's "Link previews" switch, then a bookmark whose card shows the
// page's title, description, picture and icon, fetched through the server.
// A bookmark to an address inside a private network gets no preview, and
// the server never connects to it. Outside pages are fixtures reached
// through the test server's host table, never the network.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { By, Key } from "selenium-webdriver";
import { freshHome, launch, navigateTo, waitFor } from "../lib/harness.mjs";
import { editorAtEnd, insertFromMenu } from "../lib/editor.mjs";
import { png } from "../lib/files.mjs";
import { noticeButton } from "../lib/ui.mjs";
import { connectAndSignIn, createOnServer, signUp, syncStatus } from "../lib/accounts.mjs";
import { startNorvaneServer } from "../../testing/server/norvane.mjs";

const hits = [];
const fixture = createServer((req, res) => {
  hits.push(`${req.headers.host}${req.url}`);
  if (req.url === "/story")
    res.writeHead(200, { "content-type": "text/html; charset=utf-8" }).end(
      `<!doctype html><html><head><title>Ignored</title><meta property="og:title" content="Harbour lights">` +
        `<meta property="og:description" content="Boats at dusk."><meta property="og:image" content="/boats.png"><link rel="icon" href="/icon.png"></head><body></body></html>`,
    );
  else if (req.url === "/boats.png") res.writeHead(200, { "content-type": "image/png" }).end(png(80, 40));
  else if (req.url === "/icon.png") res.writeHead(200, { "content-type": "image/png" }).end(png(16, 16));
  else res.writeHead(404).end();
});
await new Promise((ok) => fixture.listen(0, "127.0.0.1", ok));
const connect = { host: "127.0.0.1", port: fixture.address().port };

const server = await startNorvaneServer();
server.members.hosts.set("news.example", { address: "203.0.113.20", connect });
server.members.hosts.set("wiki.internal.example", { address: "192.168.1.20", connect });
const home = freshHome();
home.env.NORVANE_TEST_SERVER_CERT = server.certPath;
let app;
after(async () => {
  await app?.quit().catch(() => {});
  await server.close();
  fixture.close();
  home.cleanup();
});

const LONG = { timeout: 45000 };
let workspaceId = null;
const PASSWORD = "correct horse battery";

test("the owner turns link previews on and a bookmark card shows the page's preview", async () => {
  await signUp(server, "Olive", "olive@example.com", PASSWORD);
  app = await launch(home);
  const d = app.driver;
  await connectAndSignIn(d, server.origin.replace("https://", ""), "olive@example.com", PASSWORD);
  const pageUrl = await createOnServer(d);
  workspaceId = /\/w\/([^/]+)\//.exec(pageUrl)[1];
  await waitFor(async () => (await syncStatus(d))?.[0] === "synced", { what: "synced", ...LONG });

  await d.get(pageUrl.replace(/\/p\/[^/]+$/, "/settings/general"));
  const toggle = await waitFor(async () => (await d.findElements(By.css("[data-testid=link-previews-row] [role=switch]:not([disabled])")))[0], { what: "the Link previews switch", ...LONG });
  assert.equal(await toggle.getAttribute("aria-checked"), "false");
  await toggle.click();
  await waitFor(async () => server.workspaces.get(workspaceId).linkPreviews === true, { what: "previews on at the server", ...LONG });
  await waitFor(async () => (await toggle.getAttribute("aria-checked")) === "true", { what: "the switch on" });

  await d.get(pageUrl);
  const editor = await editorAtEnd(d);
  await insertFromMenu(d, editor, "bookmark");
  const field = await waitFor(async () => (await d.findElements(By.css("input[aria-label='Bookmark link']")))[0], { what: "the bookmark field" });
  await field.sendKeys("http://news.example/story", Key.ENTER);
  await waitFor(
    () =>
      d.executeScript(
        `const c = document.querySelector(".qv-bookmark-card"); const img = c?.querySelector("img.qv-bookmark-image"), icon = c?.querySelector("img.qv-bookmark-favicon");
         return !!c && c.querySelector(".qv-bookmark-title")?.textContent.includes("Harbour lights") && c.querySelector(".qv-bookmark-desc")?.textContent === "Boats at dusk."
           && !!img && img.complete && img.naturalWidth > 0 && !!icon && icon.complete && icon.naturalWidth > 0`,
      ),
    { what: "the previewed card with its picture and icon", ...LONG },
  );

  // An address inside a private network: the card keeps only the address.
  await insertFromMenu(d, await editorAtEnd(d), "bookmark");
  const second = await waitFor(async () => (await d.findElements(By.css("input[aria-label='Bookmark link']")))[0], { what: "the second bookmark field" });
  await second.sendKeys("http://wiki.internal.example/home", Key.ENTER);
  await waitFor(
    () => d.executeScript(`const cards = document.querySelectorAll(".qv-bookmark-card"); return cards.length === 2 && !cards[1].querySelector(".qv-bookmark-loading")`),
    { what: "the second card settled", ...LONG },
  );
  assert.equal(await d.executeScript(`return document.querySelectorAll(".qv-bookmark-card")[1].querySelector(".qv-bookmark-title").textContent.trim()`), "wiki.internal.example");
  assert.deepEqual(hits.filter((h) => h.startsWith("wiki.")), []);
});

test("a shared address saved to the server workspace carries the page's preview", async () => {
  assert.ok(workspaceId, "the first flow made the server workspace");
  const d = app.driver;
  const origin = (await d.getCurrentUrl()).split("/w/")[0];
  const before = hits.filter((h) => h === "news.example/story").length;
  await navigateTo(d, `${origin}/share?url=${encodeURIComponent("http://news.example/story")}`);
  await waitFor(async () => (await d.findElements(By.css("[data-testid=share-screen] form"))).length === 1, { what: "the share sheet" });
  // The server workspace, when the sheet offers more than one.
  await d.executeScript(
    `const s = document.querySelector("[data-testid=share-screen] select"); if (s && s.value !== arguments[0]) { s.value = arguments[0]; s.dispatchEvent(new Event("change", { bubbles: true })); }`,
    workspaceId,
  );
  await waitFor(async () => hits.filter((h) => h === "news.example/story").length > before, { what: "the preview fetched for the sheet", ...LONG });
  const save = await d.findElement(By.xpath(`//*[@data-testid="share-screen"]//button[normalize-space()="Save"]`));
  await save.click();
  await (await noticeButton(d, "Saved to Inbox", "Open", LONG)).click();
  await waitFor(async () => (await d.getCurrentUrl()).includes(`/w/${workspaceId}/p/`), { what: "the saved page", ...LONG });
  await waitFor(
    () =>
      d.executeScript(
        `const c = document.querySelector(".qv-bookmark-card"); const img = c?.querySelector("img.qv-bookmark-image");
         return !!c && c.querySelector(".qv-bookmark-title")?.textContent.includes("Harbour lights") && c.querySelector(".qv-bookmark-desc")?.textContent === "Boats at dusk."
           && !!img && img.complete && img.naturalWidth > 0`,
      ),
    { what: "the saved bookmark with the preview's title, description and picture", ...LONG },
  );
});
