// End-to-end encryption in the real program (WebKitGTK under Xvfb, driven by
// WebKitWebDriver, against the local Norvane server):
// - opening a page of 2,000 blocks that is end-to-end encrypted beside the
//   same page unencrypted: time from the click to the first frame that shows
//   the whole page's blocks, with the plain copy on the device, and again just
//   after locking and unlocking (the copy is rebuilt from the sealed entries);
// - sealing throughput in the engine: a document entry and a sealed file of
//   1 MiB and 200 bytes beside the engine's own AES-GCM on the same bytes.
// Prints medians and ratios; goals: open within 1.3x, 1 MiB sealing within 1.2x.
//   node bench/e2ee/run.mjs [rounds, default 5]   (after `make build`)
// NV_BENCH_DETAIL=1 prints each open: when the editor appeared and when all blocks were drawn.
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, "../..");
const { freshHome, launch, quitLikeAUser, waitFor } = await import(join(repo, "e2e/lib/harness.mjs"));
const { connectAndSignIn, createOnServer, syncStatus } = await import(join(repo, "e2e/lib/accounts.mjs"));
const { holdsWorkspaceKey, namedField, openEncryption, setUpEncryption, waitEncryptionState } = await import(join(repo, "e2e/lib/e2ee.mjs"));
const { button } = await import(join(repo, "e2e/lib/ui.mjs"));
const { seedClosedWorkspace } = await import(join(repo, "bench/store/closed-workspace.mjs"));
const { startNorvaneServer } = await import(join(repo, "testing/server/norvane.mjs"));
const { By } = await import(join(repo, "e2e/node_modules/selenium-webdriver/index.js"));

const ROUNDS = Number(process.argv[2] ?? 5);
const BLOCKS = 2000;
const EMAIL = "bench@example.com";
const PASSWORD = "correct horse battery";
const PASSPHRASE = "a kettle of hawks at noon";
const LONG = { timeout: 120000 };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length === 0 ? NaN : s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const ms = (x) => (Number.isFinite(x) ? `${x.toFixed(1)} ms` : "-");

// The in-page probe: opens a page by an in-app link and waits for the first
// frame after the new editor holds all of the page's blocks and draws some.
const probe = String.raw`
if (!window.__nvE2ee) {
  // One channel for every measurement: WebKit keeps each started port alive and
  // visits every live port on each delivery, so a channel per measurement slows
  // every later frame and charges the cases measured last. Messages arrive in order.
  const paintChannel = new MessageChannel();
  const paintWaiters = [];
  paintChannel.port1.onmessage = () => paintWaiters.shift()?.(performance.now());
  const afterPaint = (fn) => requestAnimationFrame(() => {
    paintWaiters.push(fn);
    paintChannel.port2.postMessage(0);
  });
  const follow = (path) => {
    const a = document.createElement("a");
    a.href = path;
    a.style.position = "fixed";
    document.body.appendChild(a);
    a.click();
    a.remove();
  };
  const editorOf = () => document.querySelector(".ProseMirror")?.editor ?? null;
  window.__nvE2ee = {
    go(path) { follow(path); return true; },
    open(pageId, blocks) {
      const ws = location.pathname.split("/")[2];
      const before = editorOf();
      const r = { done: false, firstDrawn: null, editorAt: null };
      window.__nvE2ee.last = r;
      const t0 = performance.now();
      const poll = () => {
        const editor = editorOf();
        const fresh = editor && editor !== before && !editor.isDestroyed;
        if (fresh && r.editorAt === null) r.editorAt = performance.now() - t0;
        if (fresh && (editor.state.doc.firstChild?.childCount ?? 0) >= blocks && editor.view.dom.querySelector("[data-node-type=blockContainer]")) {
          afterPaint((t) => { r.firstDrawn = t - t0; r.done = true; });
          return;
        }
        if (performance.now() - t0 > 120000) { r.done = true; r.timedOut = true; return; }
        requestAnimationFrame(poll);
      };
      follow("/w/" + ws + "/p/" + pageId);
      requestAnimationFrame(poll);
      return true;
    },
    opened() { return window.__nvE2ee.last; },
  };
}`;

// Sealing beside the engine's AES-GCM, the cases interleaved round by round in a turning order.
const sealingScript = String.raw`
const done = arguments[arguments.length - 1];
(async () => {
  const { sealEntry, sealFileRecord, generateWorkspaceKey } = window.__norvaneTest.sealing;
  const key = await generateWorkspaceKey();
  const out = {};
  // The engine's clock is coarse (about 0.1 ms steps or worse): each sample times a batch of tens of milliseconds.
  for (const [label, size, batch, rounds] of [["1 MiB", 1048576, 24, 30], ["200 bytes", 200, 1000, 30]]) {
    const plaintext = new Uint8Array(size);
    for (let i = 0; i < size; i += 65536) crypto.getRandomValues(plaintext.subarray(i, Math.min(size, i + 65536)));
    const cases = {
      raw: () => crypto.subtle.encrypt({ name: "AES-GCM", iv: crypto.getRandomValues(new Uint8Array(12)) }, key, plaintext),
      entry: () => sealEntry({ key, epoch: 1, kind: "delta", plaintext, docKind: "epage", docId: "bench" }),
      file: () => sealFileRecord(key, 1, plaintext),
    };
    const times = { raw: [], entry: [], file: [] };
    // The order turns round by round: each case follows each other case equally often, so none
    // always pays for the collection of the garbage the one before it left (raw's 1 MiB results).
    const order = Object.entries(cases);
    for (let r = 0; r < rounds + 3; r++) {
      for (let k = 0; k < order.length; k++) {
        const [name, run] = order[(k + r) % order.length];
        const t0 = performance.now();
        for (let i = 0; i < batch; i++) await run();
        if (r >= 3) times[name].push((performance.now() - t0) / batch);
      }
    }
    out[label] = times;
  }
  return out;
})().then(done, (e) => done(String(e && e.stack || e)));`;

async function openTimed(d, page) {
  await d.executeScript(`return window.__nvE2ee.open(${JSON.stringify(page.id)}, ${page.blocks})`);
  const r = await waitFor(async () => {
    const o = await d.executeScript("return window.__nvE2ee.opened()");
    return o && o.done ? o : null;
  }, { what: `${page.title} to open`, interval: 200, ...LONG });
  if (r.timedOut) throw new Error(`${page.title} did not show its ${page.blocks} blocks within 120 s`);
  if (process.env.NV_BENCH_DETAIL) console.log(`  ${page.title}: editor after ${ms(r.editorAt)}, all blocks drawn after ${ms(r.firstDrawn)}`);
  return r.firstDrawn;
}

const server = await startNorvaneServer();
const home = freshHome();
home.env.NORVANE_TEST_SERVER_CERT = server.certPath;
const warm = { plain: [], encrypted: [] };
const unlocked = { plain: [], encrypted: [] };
let sealing = null;
let apps = [];
try {
  const res = await server.call("POST", "/api/v1/auth/sign-up/email", { body: { name: "Bench", email: EMAIL, password: PASSWORD } });
  if (res.status !== 200) throw new Error(`sign-up failed: ${res.status}`);
  // First run: a workspace on the server, encryption set up, the workspace's key made.
  let workspaceId;
  {
    const app = await launch(home);
    apps.push(app);
    const d = app.driver;
    await connectAndSignIn(d, server.origin.replace("https://", ""), EMAIL, PASSWORD);
    const pageUrl = await createOnServer(d);
    workspaceId = /\/w\/([^/]+)\//.exec(pageUrl)[1];
    await waitFor(async () => (await syncStatus(d))?.[0] === "synced", { what: "synced", ...LONG });
    await openEncryption(d, workspaceId);
    await setUpEncryption(d, PASSPHRASE);
    await (await d.findElement(By.xpath("//button[@role='switch' and @aria-labelledby=//div[normalize-space()='Encrypt new pages automatically']/@id]"))).click();
    await (await button(d, "Turn on")).click();
    await waitFor(() => holdsWorkspaceKey(d, workspaceId), { what: "the workspace key on the device", ...LONG });
    await sleep(1500);
    await quitLikeAUser(app, 30000);
    await app.quit();
    apps = [];
  }
  const seeded = seedClosedWorkspace(home, workspaceId, "e2ee", "seed-pages", { NV_BENCH_BLOCKS: String(BLOCKS) });
  const pages = Object.fromEntries(Object.entries(seeded).map(([role, p]) => [role, { ...p, blocks: role === "start" ? 1 : BLOCKS }]));

  const app = await launch(home);
  apps.push(app);
  const d = app.driver;
  await waitFor(async () => (await d.getCurrentUrl()).includes(`/w/${workspaceId}`), { what: "the workspace", ...LONG });
  await d.executeScript(probe);
  // The encrypted page is sealed from its plain copy and both pages reach the server.
  await openTimed(d, pages.encrypted);
  await waitFor(async () => (await syncStatus(d))?.[0] === "synced", { what: "synced after seeding", ...LONG });
  await sleep(3000);
  await waitFor(async () => (await syncStatus(d))?.[0] === "synced", { what: "still synced", ...LONG });

  // With the plain copy on the device.
  for (let i = 0; i < ROUNDS; i++) {
    for (const role of i % 2 ? ["encrypted", "plain"] : ["plain", "encrypted"]) {
      await openTimed(d, pages.start);
      await sleep(500);
      warm[role].push(await openTimed(d, pages[role]));
      await sleep(500);
    }
  }

  // Just after unlocking: the lock removes the plain copy, the unlock rebuilds it.
  const rounds = Math.max(3, Math.ceil(ROUNDS / 2));
  for (let i = 0; i < rounds; i++) {
    await d.executeScript(`return window.__nvE2ee.go("/w/${workspaceId}/settings/encryption")`);
    await waitEncryptionState(d, "unlocked");
    await (await button(d, "Lock")).click();
    await waitEncryptionState(d, "locked");
    await (await namedField(d, "passphrase")).sendKeys(PASSPHRASE);
    await (await button(d, "Unlock")).click();
    await waitEncryptionState(d, "unlocked");
    // Whichever opens first meets the work an unlock starts: take turns.
    for (const role of i % 2 ? ["plain", "encrypted"] : ["encrypted", "plain"]) {
      unlocked[role].push(await openTimed(d, pages[role]));
      await sleep(500);
      await openTimed(d, pages.start);
      await sleep(500);
    }
  }

  sealing = await d.executeAsyncScript(sealingScript);
  if (typeof sealing === "string") throw new Error(`sealing in the page failed: ${sealing}`);
} finally {
  for (const a of apps) await a.quit().catch(() => {});
  await server.close();
  home.cleanup();
}

const goal = (ok, text) => console.log(`  [${ok ? "met" : "MISSED"}] ${text}`);
console.log(`End-to-end encryption in the real program (WebKitGTK under Xvfb), ${BLOCKS}-block pages`);
const openRatio = (set) => median(set.encrypted) / median(set.plain);
console.log(`  open with the plain copy on the device (${warm.plain.length} each): plain ${ms(median(warm.plain))}, encrypted ${ms(median(warm.encrypted))}, ${openRatio(warm).toFixed(2)}x`);
console.log(`  open just after unlocking (${unlocked.plain.length} each): plain ${ms(median(unlocked.plain))}, encrypted ${ms(median(unlocked.encrypted))}, ${openRatio(unlocked).toFixed(2)}x`);
const sealRatios = {};
for (const [label, times] of Object.entries(sealing)) {
  const raw = median(times.raw);
  const entry = median(times.entry) / raw;
  const file = median(times.file) / raw;
  sealRatios[label] = { entry, file };
  const unit = label === "1 MiB" ? `${(1000 / raw).toFixed(0)} MiB/s` : `${(1000 / raw).toFixed(0)} seals/s`;
  console.log(`  sealing ${label}: AES-GCM ${raw.toFixed(3)} ms (${unit}), document entry ${entry.toFixed(2)}x, sealed file ${file.toFixed(2)}x`);
}
console.log("Goals:");
goal(openRatio(warm) <= 1.3, `encrypted page open within 1.3x, plain copy on the device: ${openRatio(warm).toFixed(2)}x`);
goal(openRatio(unlocked) <= 1.3, `encrypted page open within 1.3x, just after unlocking: ${openRatio(unlocked).toFixed(2)}x`);
const big = sealRatios["1 MiB"];
goal(big.entry <= 1.2, `1 MiB document entry within 1.2x of AES-GCM: ${big.entry.toFixed(2)}x`);
goal(big.file <= 1.2, `1 MiB sealed file within 1.2x of AES-GCM: ${big.file.toFixed(2)}x`);
process.exit(0);
