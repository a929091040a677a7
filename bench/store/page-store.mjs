// Store calls made from inside the running program's page: through the
// page's own store object (via "store", exposed under automation), or as
// another tab makes them (via "channel": a "req" on the store's broadcast
// channel, answered by the tab that owns the database worker). Byte arrays
// travel as {bytes: [...]}.
// Shared by the end-to-end store test and the native store benchmark.

const pageScript = `
const [op, args, storeId, via, done] = arguments;
const revive = (v) => (v && typeof v === "object" && Array.isArray(v.bytes) ? Uint8Array.from(v.bytes)
  : Array.isArray(v) ? v.map(revive) : v);
const plain = (v) => (v instanceof Uint8Array ? { bytes: Array.from(v) } : Array.isArray(v) ? v.map(plain) : v);
if (via === "store") {
  const store = window.__norvaneTest?.store;
  if (!store) return done({ error: "the page exposes no store" });
  return store.call(op, ...revive(args)).then((result) => done({ result: plain(result ?? null) }), (e) => done({ error: e.message }));
}
const channel = new BroadcastChannel("tarnlewicks:db-rpc");
const id = "page-call:" + Date.now().toString(36) + Math.random().toString(36).slice(2);
const request = { t: "req", id, op, args: revive(args), s: storeId };
const resend = setInterval(() => channel.postMessage(request), 250);
channel.onmessage = (e) => {
  if (!e.data || e.data.t !== "res" || e.data.id !== id) return;
  clearInterval(resend);
  channel.close();
  done("error" in e.data ? { error: e.data.error } : { result: plain(e.data.result) });
};
channel.postMessage(request);`;

/** One store call; resolves {result} or {error}. */
export function pageStoreCall(driver, storeId, op, args, via = "channel") {
  return driver.executeAsyncScript(pageScript, op, args, storeId, via);
}

const callerSource = `
const direct = via === "store" ? window.__norvaneTest?.store : undefined;
if (via === "store" && !direct) throw new Error("the page exposes no store");
const channel = new BroadcastChannel("tarnlewicks:db-rpc");
const waiting = new Map();
channel.onmessage = (e) => {
  const w = e.data && e.data.t === "res" ? waiting.get(e.data.id) : undefined;
  if (!w) return;
  waiting.delete(e.data.id);
  clearInterval(w.resend);
  "error" in e.data ? w.reject(new Error(e.data.error)) : w.resolve(e.data.result);
};
let next = 0;
const call = (op, args) => direct ? direct.call(op, ...args) : new Promise((resolve, reject) => {
  const id = "bench:" + Date.now().toString(36) + ":" + (++next);
  const request = { t: "req", id, op, args, s: storeId };
  waiting.set(id, { resolve, reject, resend: setInterval(() => channel.postMessage(request), 250) });
  channel.postMessage(request);
});`;

const appendScript = `
const [storeId, prefix, count, spread, concurrency, updates, via, done] = arguments;
${callerSource}
const bytes = updates.map((u) => Uint8Array.from(u));
(async () => {
  let issued = 0;
  const t0 = performance.now();
  const lane = async () => {
    while (issued < count) {
      const i = issued++;
      await call("appendUpdates", [prefix + (i % spread), [bytes[i % bytes.length]]]);
    }
  };
  await Promise.all(Array.from({ length: concurrency }, lane));
  const appendMs = performance.now() - t0;
  channel.close();
  return { appendMs };
})().then(done, (e) => done({ error: String(e) }));`;

/** Appends `count` of `updates` (in turn) over `spread` documents named prefix + n; resolves {appendMs}. */
export function pageAppendRun(driver, storeId, { prefix, count, spread, concurrency = 1, updates, via = "channel" }) {
  return driver.executeAsyncScript(appendScript, storeId, prefix, count, spread, concurrency, updates.map((u) => Array.from(u)), via);
}

const loadScript = `
const [storeId, name, rounds, via, done] = arguments;
${callerSource}
(async () => {
  const t0 = performance.now();
  let size = 0;
  for (let i = 0; i < rounds; i++) size = (await call("loadDoc", [name])).length;
  const loadMs = performance.now() - t0;
  channel.close();
  return { loadMs, size };
})().then(done, (e) => done({ error: String(e) }));`;

/** Loads `name` `rounds` times; resolves {loadMs, size}. */
export function pageLoadRun(driver, storeId, { name, rounds, via = "channel" }) {
  return driver.executeAsyncScript(loadScript, storeId, name, rounds, via);
}

/** Whether the program's search index holds at least `pages` pages with nothing pending (a `waitFor` check). */
export async function indexSettled(driver, pages) {
  const stats = (await pageStoreCall(driver, null, "searchStats", [], "store")).result;
  return Boolean(stats && stats.pages >= pages && !stats.pending);
}
