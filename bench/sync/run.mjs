// Sync latency in the real program (two WebKitGTK programs under Xvfb, own
// folders, one account) through the local Norvane server on loopback, beside
// the raw round trip of the same kind of update between two plain provider
// clients through the same server:
// - app: keydown in program A to the character drawn in program B's editor;
// - floor: one character inserted in a plain client's document to the
//   update applied in the other plain client's document.
//   node bench/sync/run.mjs   (after `make build`)
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, "../..");
const { freshHome, launch, waitFor } = await import(join(repo, "e2e/lib/harness.mjs"));
const { connectAndSignIn, createOnServer, bodyText } = await import(join(repo, "e2e/lib/accounts.mjs"));
const { newPage } = await import(join(repo, "e2e/lib/pages.mjs"));
const { By } = await import(join(repo, "e2e/node_modules/selenium-webdriver/index.js"));
const { startNorvaneServer } = await import(join(repo, "testing/server/norvane.mjs"));
const Y = await import(join(repo, "web/node_modules/yjs/dist/yjs.mjs"));
const { HocuspocusProvider, HocuspocusProviderWebsocket } = await import(join(repo, "web/node_modules/@hocuspocus/provider/dist/hocuspocus-provider.esm.js"));
const { default: WebSocket } = await import(join(repo, "web/node_modules/ws/wrapper.mjs"));

const KEYS = 60;
const GAP_MS = 150;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const pct = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length === 0 ? NaN : s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)];
};
const ms = (x) => (Number.isFinite(x) ? `${x.toFixed(1)} ms` : "-");

const EMAIL = "bench@example.com";
const PASSWORD = "correct horse battery";
const server = await startNorvaneServer();
const signUp = await server.call("POST", "/api/v1/auth/sign-up/email", { body: { name: "Bench", email: EMAIL, password: PASSWORD } });
const token = signUp.headers["set-auth-token"];

// Program A stamps each keydown; program B stamps the frame after each new character appears.
const stampKeys = `
  window.__keys = [];
  document.addEventListener("keydown", () => window.__keys.push(performance.timeOrigin + performance.now()), true);`;
const stampDraws = `
  window.__draws = [];
  const editor = document.querySelector(".ProseMirror");
  const text = () => { const c = editor.cloneNode(true); c.querySelectorAll(".qv-remote-caret").forEach((x) => x.remove()); return c.textContent; };
  let seen = text().length;
  new MutationObserver(() => {
    const n = text().length;
    if (n <= seen) return;
    const count = n - seen;
    seen = n;
    requestAnimationFrame(() => { const t = performance.timeOrigin + performance.now(); for (let i = 0; i < count; i++) window.__draws.push(t); });
  }).observe(editor, { subtree: true, childList: true, characterData: true });`;

async function programLatencies() {
  const homes = [freshHome(), freshHome()];
  const apps = [];
  try {
    for (const h of homes) h.env.NORVANE_TEST_SERVER_CERT = server.certPath;
    const address = server.origin.replace("https://", "");
    const a = await launch(homes[0]);
    apps.push(a);
    await connectAndSignIn(a.driver, address, EMAIL, PASSWORD);
    const welcome = await createOnServer(a.driver);
    const pageId = await newPage(a.driver, "Latency");
    const pageUrl = welcome.replace(/\/p\/[^/]+$/, `/p/${pageId}`);
    const b = await launch(homes[1]);
    apps.push(b);
    await connectAndSignIn(b.driver, address, EMAIL, PASSWORD);
    await waitFor(async () => /\/w\//.test(await b.driver.getCurrentUrl()), { what: "B in the workspace", timeout: 60000 });
    await b.driver.get(pageUrl);
    await waitFor(async () => (await b.driver.findElements(By.css(".ProseMirror"))).length > 0, { what: "B's editor", timeout: 60000 });

    const editor = await waitFor(async () => (await a.driver.findElements(By.css(".ProseMirror[contenteditable=true]")))[0], { what: "A's editor" });
    await editor.click();
    await a.driver.executeScript(stampKeys);
    await b.driver.executeScript(stampDraws);
    for (let i = 0; i < KEYS; i++) {
      await editor.sendKeys("x");
      await sleep(GAP_MS);
    }
    await waitFor(async () => (await b.driver.executeScript("return window.__draws.length")) >= KEYS, { what: "every key drawn in B", timeout: 60000 });
    const keys = await a.driver.executeScript("return window.__keys");
    const draws = await b.driver.executeScript("return window.__draws");
    if (!(await bodyText(b.driver)).includes("x".repeat(KEYS))) console.warn("note: B's text is not the typed run of keys");
    return keys.slice(0, KEYS).map((k, i) => draws[i] - k);
  } finally {
    for (const app of apps) await app.quit().catch(() => {});
    for (const h of homes) h.cleanup();
  }
}

async function floorLatencies() {
  process.env.NODE_TLS_REJECT_UNAUTHORIZED = "0";
  const id = "bench-floor";
  await server.call("POST", "/api/v1/workspaces", { body: { id, name: id }, token });
  const ticket = async () => (await server.call("POST", "/api/v1/sync/ticket", { body: { contentVersion: 6 }, token })).json.ticket;
  const client = async () => {
    const doc = new Y.Doc();
    const socket = new HocuspocusProviderWebsocket({ url: server.origin.replace("https", "wss") + "/api/sync", WebSocketPolyfill: WebSocket });
    const provider = new HocuspocusProvider({ websocketProvider: socket, name: `ws:${id}:page:floor`, document: doc, token: ticket });
    provider.attach();
    await new Promise((r) => provider.on("synced", r));
    return { doc, provider, socket };
  };
  const [a, b] = [await client(), await client()];
  const out = [];
  try {
    for (let i = 0; i < KEYS; i++) {
      const arrived = new Promise((r) => b.doc.once("update", () => r(performance.now())));
      const t0 = performance.now();
      a.doc.getText("t").insert(i, "x");
      out.push((await arrived) - t0);
      await sleep(GAP_MS);
    }
  } finally {
    for (const c of [a, b]) {
      c.provider.destroy();
      c.socket.destroy();
    }
  }
  return out;
}

try {
  // The programs first: the floor's workspace would otherwise open at their start.
  const app = await programLatencies();
  const floor = await floorLatencies();
  console.log("Sync latency through the local Norvane server on loopback");
  console.log(`\nOne character, ${KEYS} samples each:`);
  console.log(`  program to program (keydown in A to the text drawn in B): p50 ${ms(pct(app, 50))}, p95 ${ms(pct(app, 95))}`);
  console.log(`  plain provider clients (the update applied in the other): p50 ${ms(pct(floor, 50))}, p95 ${ms(pct(floor, 95))}`);
  const ratio = pct(app, 95) / pct(floor, 95);
  console.log(`  ratio p95 ${ratio.toFixed(2)}x`);
  console.log("\nGoals:");
  const p95 = pct(app, 95);
  console.log(`  [${p95 <= 200 ? "met" : "MISSED"}] program-to-program p95 at most 200 ms: ${ms(p95)}`);
} finally {
  await server.close();
}
process.exit(0);
