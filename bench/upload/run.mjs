// Uploading a local workspace to the server in the real program (WebKitGTK
// under Xvfb, driven by WebKitWebDriver), beside a plain client sending the
// same bytes to the same server in the same run: each document's stored state
// through the socket client the program uses (as many at a time as the
// program's background pass), each picture as one PUT (two at a time, as the
// upload queue). Both are timed from the start until the server holds every
// document and every picture. Prints both times and their ratio.
//   node bench/upload/run.mjs [pages, default 1000] [pictures, default 200]   (after `make build`)
import { request } from "node:https";
import { readFileSync, readdirSync } from "node:fs";
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, "../..");
const { freshHome, launch, waitFor } = await import(join(repo, "e2e/lib/harness.mjs"));
const { createClosedWorkspace, seedClosedWorkspace } = await import(join(repo, "bench/store/closed-workspace.mjs"));
const { By } = await import(join(repo, "e2e/node_modules/selenium-webdriver/index.js"));
const { startNorvaneServer } = await import(join(repo, "testing/server/norvane.mjs"));
const Y = await import(join(repo, "web/node_modules/yjs/dist/yjs.mjs"));
const { HocuspocusProvider, HocuspocusProviderWebsocket } = await import(join(repo, "web/node_modules/@hocuspocus/provider/dist/hocuspocus-provider.esm.js"));
const { default: WebSocket } = await import(join(repo, "web/node_modules/ws/wrapper.mjs"));

const PAGES = Number(process.argv[2] ?? 1000);
const PICTURES = Number(process.argv[3] ?? 200);
const DOC_CONCURRENCY = 3;
const FILE_CONCURRENCY = 2;
const GOAL = 3;
const EMAIL = "bench@example.com";
const PASSWORD = "correct horse battery";
const LONG = { timeout: 600000, interval: 250 };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const seconds = (ms) => `${(ms / 1000).toFixed(1)} s`;

const server = await startNorvaneServer();
process.env.NODE_TLS_REJECT_UNAUTHORIZED = "0";

/** Resolves once the server holds every document (with its own text) and every picture of `ws`. */
function serverHolds(ws, docNames, hashes) {
  const waiting = new Set(docNames);
  // Page i of the seed starts with "bench-<i> begins"; docNames[0] is the index.
  const markers = new Map(docNames.map((n, i) => [n, i > 0 ? `bench-${i - 1} begins` : null]));
  return waitFor(() => {
    for (const name of [...waiting]) {
      const state = server.docState(`ws:${ws}:${name}`);
      if (!state) continue;
      const marker = markers.get(name);
      if (!marker || Buffer.from(state).includes(marker)) waiting.delete(name);
    }
    const files = hashes.filter((h) => server.blobs.has(ws, h)).length;
    if (process.env.NV_BENCH_TRACE) console.log(`${ws}: ${docNames.length - waiting.size} documents, ${files} pictures`);
    return waiting.size === 0 && files === hashes.length;
  }, { what: `the server to hold workspace ${ws}`, ...LONG, interval: process.env.NV_BENCH_TRACE ? 2000 : LONG.interval });
}

const byText = (d, text) => d.findElements(By.xpath(`//*[normalize-space(text())=${JSON.stringify(text)}]`));
const button = async (d, label) => (await d.findElements(By.xpath(`//button[normalize-space()=${JSON.stringify(label)}]`)))[0];

/** The program: Sync page → "Set up sync" → connect → sign in → "Upload"; timed from the press on "Upload". */
async function programUpload(home, ws, docNames, hashes) {
  const app = await launch(home);
  try {
    const d = app.driver;
    await waitFor(async () => (await d.getCurrentUrl()).includes(`/w/${ws}`), { what: "the seeded workspace", timeout: 60000 });
    await d.get(`norvane://localhost/w/${ws}/settings/sync`);
    await waitFor(async () => (await byText(d, "Set up sync")).length > 0 || (await button(d, "Set up sync")), { what: "the Sync page", timeout: 60000 });
    await (await waitFor(() => button(d, "Set up sync"), { what: "Set up sync" })).click();
    const dialog = await waitFor(async () => (await d.findElements(By.css("[data-testid=set-up-sync-dialog]")))[0], { what: "the set-up-sync dialog" });
    await (await dialog.findElement(By.css('input[aria-label="Server address"]'))).sendKeys(server.origin.replace("https://", ""));
    await (await dialog.findElement(By.xpath(".//button[normalize-space()='Connect']"))).click();
    await waitFor(async () => (await d.findElements(By.css("[data-testid=sign-in] input[name=email]")))[0], { what: "the sign-in page", timeout: 60000 });
    await (await d.findElement(By.css("[data-testid=sign-in] input[name=email]"))).sendKeys(EMAIL);
    await (await d.findElement(By.css("[data-testid=sign-in] input[name=password]"))).sendKeys(PASSWORD);
    await (await d.findElement(By.css("[data-testid=sign-in] button[type=submit]"))).click();
    const upload = await waitFor(async () => (await d.findElements(By.css("[data-testid=upload-dialog]")))[0], { what: "the upload dialog", timeout: 60000 });
    const press = await upload.findElement(By.xpath(".//button[normalize-space()='Upload']"));
    const t0 = performance.now();
    await press.click();
    await serverHolds(ws, docNames, hashes);
    const took = performance.now() - t0;
    if (process.env.NV_BENCH_TRACE)
      console.log("HEAD round trips in the page (ms):", await d.executeAsyncScript(`const done = arguments[arguments.length - 1];
        (async () => { const out = [];
          for (let i = 0; i < 10; i++) { const t = performance.now(); await fetch(${JSON.stringify(server.origin)} + "/api/v1/workspaces/${ws}/blobs/${hashes[0]}", { method: "HEAD" }); out.push(Math.round(performance.now() - t)); }
          return out; })().then(done, (e) => done(String(e)));`));
    return took;
  } finally {
    await app.quit();
  }
}

function put(path, token, bytes, type) {
  return new Promise((resolve, reject) => {
    const req = request(server.origin + path, { method: "PUT", ca: server.cert, headers: { authorization: `Bearer ${token}`, "content-type": type, "content-length": bytes.length } }, (res) => {
      res.resume();
      res.on("end", () => (res.statusCode >= 200 && res.statusCode < 300 ? resolve() : reject(new Error(`PUT ${res.statusCode}`))));
    });
    req.on("error", reject);
    req.end(bytes);
  });
}

async function inTurn(items, concurrency, work) {
  let next = 0;
  await Promise.all(Array.from({ length: Math.min(concurrency, items.length) }, async () => {
    while (next < items.length) await work(items[next++]);
  }));
}

/** The plain client: the same document states and pictures into a fresh workspace of the same account. */
async function plainUpload(token, bytesDir, docNames, hashes) {
  const ws = "bench-plain";
  const made = await server.call("POST", "/api/v1/workspaces", { body: { id: ws, name: ws }, token });
  if (made.status !== 201) throw new Error(`workspace create failed: ${made.status}`);
  let ticket = null;
  const ticketFor = async () => {
    if (!ticket || ticket.at < Date.now() - 30000) ticket = { at: Date.now(), value: (await server.call("POST", "/api/v1/sync/ticket", { body: { contentVersion: 6 }, token })).json.ticket };
    return ticket.value;
  };
  const states = new Map(docNames.map((n) => [n, readFileSync(join(bytesDir, "docs", n))]));
  const files = new Map(hashes.map((h) => [h, readFileSync(join(bytesDir, "files", h))]));
  const socket = new HocuspocusProviderWebsocket({ url: server.origin.replace("https", "wss") + "/api/sync", WebSocketPolyfill: WebSocket });
  try {
    const t0 = performance.now();
    const docs = inTurn(docNames, DOC_CONCURRENCY, async (name) => {
      const doc = new Y.Doc();
      Y.applyUpdate(doc, states.get(name));
      const provider = new HocuspocusProvider({ websocketProvider: socket, name: `ws:${ws}:${name}`, document: doc, token: ticketFor });
      provider.attach();
      await new Promise((r) => provider.on("synced", r));
      while (provider.unsyncedChanges > 0) await sleep(5);
      provider.destroy();
    });
    const pictures = inTurn(hashes, FILE_CONCURRENCY, (hash) => put(`/api/v1/workspaces/${ws}/blobs/${hash}`, token, files.get(hash), "image/png"));
    await Promise.all([docs, pictures]);
    await serverHolds(ws, docNames, hashes);
    return performance.now() - t0;
  } finally {
    socket.destroy();
  }
}

const home = freshHome();
home.env.NORVANE_TEST_SERVER_CERT = server.certPath;
try {
  const ws = await createClosedWorkspace(home);
  const seed = seedClosedWorkspace(home, ws, "upload", "seed-upload", { NV_BENCH_PAGES: String(PAGES), NV_BENCH_PICTURES: String(PICTURES) });
  // The index first, then the pages in their order (serverHolds finds page i's text by its place).
  const docNames = ["index", ...seed.pages.map((id) => `page:${id}`)];
  const onDisk = new Set(readdirSync(join(seed.dir, "docs")));
  if (!docNames.every((n) => onDisk.has(n))) throw new Error("the seed did not write every document");
  const signUp = await server.call("POST", "/api/v1/auth/sign-up/email", { body: { name: "Bench", email: EMAIL, password: PASSWORD } });
  if (signUp.status !== 200) throw new Error(`sign-up failed: ${signUp.status}`);
  const token = signUp.headers["set-auth-token"];

  const program = await programUpload(home, ws, docNames, seed.hashes);
  const plain = await plainUpload(token, seed.dir, docNames, seed.hashes);
  const bytes = seed.hashes.reduce((n, h) => n + server.blobs.get(ws, h).length, 0);
  console.log("Uploading a local workspace to the local Norvane server on loopback");
  console.log(`  ${PAGES} pages (${docNames.length} documents) and ${PICTURES} pictures (${(bytes / 1048576).toFixed(1)} MiB)`);
  console.log(`  program (press on "Upload" to the server holding all of it): ${seconds(program)}`);
  console.log(`  plain client (same bytes: ${DOC_CONCURRENCY} documents and ${FILE_CONCURRENCY} pictures at a time): ${seconds(plain)}`);
  const ratio = program / plain;
  console.log(`  ratio ${ratio.toFixed(2)}x`);
  console.log("\nGoals:");
  console.log(`  [${ratio <= GOAL ? "met" : "MISSED"}] program within ${GOAL}x of the plain client: ${ratio.toFixed(2)}x`);
} finally {
  home.cleanup();
  await server.close();
}
