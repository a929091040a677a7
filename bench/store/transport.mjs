// Run: node bench/store/transport.mjs  (NORVANE_BIN picks the program; needs the e2e set-up: cd e2e && npm ci)
// Where a storage round trip's time goes, from a worker of the real page as
// the database worker makes them: a tiny query and a 4 MB blob read, split by
// the program's request marks (NORVANE_TRACE_REQUESTS) into the worker's
// send, the engine's hand-over to the shell, the shell's check and queue,
// the storage thread, the way back to the shell's main thread, the engine's
// reads of the reply, its way back to the worker and the worker's decode.
// Beside them, the engine's floor: the same replies fetched asynchronously,
// and a reply of the same size made at once by the shell (the asset scheme's
// bench route, test builds only), and the 4 MB read while the page's main
// thread is busy. Every reply is checked.
//
// A document's parts are read with the worker's own query shape, warm and
// after 2.5 s without requests (the storage thread has then trimmed its heap,
// as before a page is opened), with variants of the query beside it.
//
// Env: ROUNDS (default 20 per case), BLOB (bytes, default 4000000), PAUSE_MS
// between rounds (default 30), CASES (names' beginnings, comma-separated: run
// only those), DUMP (a case name's beginning: print one round's marks).
// Columns: total (worker, whole ms: the engine gives workers a coarse clock),
// to shell (worker's start to the shell's first sight; the two clocks differ
// by about a millisecond), check+q (the shell's checks, to queued), storage
// (queued to answered on the storage thread), to main (back to the shell's
// main thread), finish (handing the reply to the engine), reads (the engine's
// first to last read of the reply), to worker (last read to the worker's
// request returning), decode.
import { freshHome, launch } from "../../e2e/lib/harness.mjs";
import { firstScreen } from "../../e2e/lib/storage.mjs";

const ROUNDS = Number(process.env.ROUNDS ?? 20);
const BLOB = Number(process.env.BLOB ?? 4000000);
const PAUSE_MS = Number(process.env.PAUSE_MS ?? 30);

// The worker: encodes its own requests (storage wire format), runs each case
// `rounds` times and answers, per round, its wall-clock marks in ms:
// start, sent (the request returned), decoded; plus the reply size.
const workerSource = `
const enc = new TextEncoder();
const now = () => performance.timeOrigin + performance.now();
function text(s) { const b = enc.encode(s); const o = new Uint8Array(4 + b.length); new DataView(o.buffer).setUint32(0, b.length); o.set(b, 4); return o; }
function cat(parts) { let n = 0; for (const p of parts) n += p.length; const o = new Uint8Array(n); let at = 0; for (const p of parts) { o.set(p, at); at += p.length; } return o; }
function stmt(sql, prepared, param) {
  if (param === undefined) return cat([new Uint8Array([prepared ? 1 : 0]), text(sql), new Uint8Array(4)]);
  const count = new Uint8Array(4); new DataView(count.buffer).setUint32(0, 1);
  return cat([new Uint8Array([1]), text(sql), count, new Uint8Array([3]), text(param)]);
}
function sync(method, url, secret, body) {
  const xhr = new XMLHttpRequest();
  xhr.open(method, url, false);
  if (secret) xhr.setRequestHeader("x-qv-secret", secret);
  xhr.responseType = "arraybuffer";
  xhr.send(body ?? null);
  return { status: xhr.status, bytes: new Uint8Array(xhr.response ?? new ArrayBuffer(0)) };
}
async function asyncFetch(method, url, secret, body) {
  const r = await fetch(url, { method, headers: secret ? { "x-qv-secret": secret } : {}, body: body ?? undefined });
  return { status: r.status, bytes: new Uint8Array(await r.arrayBuffer()) };
}
// A "rows" reply decoded as the link does: counts, then each value; blobs copied out.
function decodeRows(b) {
  if (b.length === 0 || b[0] !== 0) throw new Error("error reply");
  const v = new DataView(b.buffer, b.byteOffset, b.byteLength);
  const cols = v.getUint32(1), count = v.getUint32(5);
  let at = 9; const rows = [];
  for (let i = 0; i < count; i++) {
    const row = [];
    for (let c = 0; c < cols; c++) {
      const tag = b[at++];
      if (tag === 0) row.push(null);
      else if (tag === 1 || tag === 2) { row.push(tag === 1 ? v.getInt32(at + 4) : v.getFloat64(at)); at += 8; }
      else { const n = v.getUint32(at); at += 4; row.push(tag === 3 ? new TextDecoder().decode(b.subarray(at, at + n)) : b.slice(at, at + n)); at += n; }
    }
    rows.push(row);
  }
  return rows;
}
let session = null;
onmessage = async (e) => {
  const { url, secret, cases, rounds, pause, blob, busyReady } = e.data;
  try {
    if (!session) {
      const o = sync("POST", url + "/open", secret, new Uint8Array(0)).bytes;
      const n = new DataView(o.buffer).getUint32(1);
      session = text(new TextDecoder().decode(o.subarray(5, 5 + n)));
      const run = (sql) => { const r = sync("POST", url + "/run", secret, cat([session, stmt(sql, false)])); if (r.bytes[0] !== 0) throw new Error("setup failed: " + sql); };
      run("CREATE TABLE IF NOT EXISTS bench (n INTEGER PRIMARY KEY, data BLOB)");
      run("INSERT OR REPLACE INTO bench VALUES (1, randomblob(" + blob + "))");
      // A document stored as one snapshot, read as the worker reads a document's parts.
      run("CREATE TABLE IF NOT EXISTS bench_snapshot (name TEXT PRIMARY KEY, state BLOB NOT NULL, seq INTEGER NOT NULL, updated_at INTEGER NOT NULL)");
      run("CREATE TABLE IF NOT EXISTS bench_update (name TEXT NOT NULL, seq INTEGER NOT NULL, data BLOB NOT NULL, created_at INTEGER NOT NULL, PRIMARY KEY (name, seq))");
      run("INSERT OR REPLACE INTO bench_snapshot VALUES ('doc', randomblob(" + blob + "), 5, 0)");
      // and one later update.
      run("INSERT OR REPLACE INTO bench_update VALUES ('doc', 6, randomblob(200), 0)");
      // The same with an index that holds each snapshot's sequence number.
      run("CREATE TABLE IF NOT EXISTS bench_snapshot_i (name TEXT PRIMARY KEY, state BLOB NOT NULL, seq INTEGER NOT NULL, updated_at INTEGER NOT NULL)");
      run("CREATE INDEX IF NOT EXISTS bench_snapshot_i_seq ON bench_snapshot_i (name, seq)");
      run("INSERT OR REPLACE INTO bench_snapshot_i SELECT * FROM bench_snapshot");
    }
    const out = {};
    for (const c of cases) {
      const marks = [];
      for (let k = 0; k < (c.rounds ?? rounds); k++) {
        if (c.busy) {
          // The page's main thread starts a long task, then tells us.
          postMessage({ busy: true });
          await new Promise((res) => { onmessage = () => res(); });
        } else if (c.pause ?? pause) await new Promise((res) => setTimeout(res, c.pause ?? pause));
        const start = now();
        // A fresh address each round: the engine may keep a GET's reply.
        let body = null, target = c.url && c.url + "?round=" + k + "-" + Math.random(), key = null;
        if (c.sql) { body = cat([session, stmt(c.sql, true, c.param)]); target = url + "/rows"; key = secret; }
        const r = c.fetch ? await asyncFetch(c.method ?? "POST", target, key, body) : sync(c.method ?? "POST", target, key, body);
        const sent = now();
        if (r.status !== 200) throw new Error(c.name + ": status " + r.status);
        if (c.sql) { const rows = decodeRows(r.bytes); const got = rows[0].find((v) => v instanceof Uint8Array)?.length; if (c.count && rows.length !== c.count) throw new Error(c.name + ": " + rows.length + " rows"); if (c.expect !== undefined && got !== c.expect) throw new Error(c.name + ": " + got + " bytes"); }
        else if (r.bytes.length !== c.expect) throw new Error(c.name + ": " + r.bytes.length + " bytes");
        const decoded = now();
        marks.push({ start, sent, decoded, size: r.bytes.length });
      }
      out[c.name] = marks;
    }
    postMessage({ out });
  } catch (err) {
    postMessage({ error: String(err && err.stack || err) });
  }
};`;

const home = freshHome();
process.env.NORVANE_TRACE_REQUESTS = "1";
process.env.NORVANE_TEST_BYTES_ROUTE = "1";
const app = await launch(home);
try {
  await firstScreen(app.driver);
  await app.driver.get("norvane://localhost/manifest.webmanifest");
  // The worker's read of a document's parts: its snapshot, then its updates.
  const PARTS = `SELECT 0, seq, state FROM bench_snapshot WHERE name = ?1
UNION ALL
SELECT 1, seq, data FROM bench_update
  WHERE name = ?1 AND seq > coalesce((SELECT seq FROM bench_snapshot WHERE name = ?1), 0)
ORDER BY 1, 2`;
  const cases = [
    { name: "tiny rows (sync)", sql: "SELECT 1" },
    { name: "tiny rows (fetch)", sql: "SELECT 1", fetch: true },
    { name: "blob rows (sync)", sql: "SELECT data FROM bench WHERE n = 1", expect: BLOB },
    { name: "blob rows (fetch)", sql: "SELECT data FROM bench WHERE n = 1", expect: BLOB, fetch: true },
    { name: "doc parts (sync)", sql: PARTS, param: "doc", count: 2, expect: BLOB },
    { name: "doc parts, after 2.5 s quiet", sql: PARTS, param: "doc", count: 2, expect: BLOB, pause: 2500, rounds: 5 },
    { name: "parts unsorted, after quiet", sql: PARTS.replace("ORDER BY 1, 2", ""), param: "doc", count: 2, expect: BLOB, pause: 2500, rounds: 5 },
    { name: "parts, state first, quiet", sql: PARTS.replace("SELECT 0, seq, state", "SELECT 0, state, seq"), param: "doc", count: 2, expect: BLOB, pause: 2500, rounds: 5 },
    { name: "parts, seq index, quiet", sql: PARTS.replaceAll("bench_snapshot", "bench_snapshot_i"), param: "doc", count: 2, expect: BLOB, pause: 2500, rounds: 5 },
    { name: "both, after quiet", sql: PARTS.replaceAll("bench_snapshot", "bench_snapshot_i").replace("SELECT 0, seq, state", "SELECT 0, state, seq"), param: "doc", count: 2, expect: BLOB, pause: 2500, rounds: 5 },
    { name: "snapshot alone, after quiet", sql: "SELECT 0, seq, state FROM bench_snapshot WHERE name = ?1", param: "doc", expect: BLOB, pause: 2500, rounds: 5 },
    { name: "asset 1 byte (sync)", method: "GET", url: "norvane://localhost/__bench/bytes/1", expect: 1 },
    { name: "asset blob size (sync)", method: "GET", url: `norvane://localhost/__bench/bytes/${BLOB + 14}`, expect: BLOB + 14 },
    { name: "asset blob size (fetch)", method: "GET", url: `norvane://localhost/__bench/bytes/${BLOB + 14}`, expect: BLOB + 14, fetch: true },
    { name: "blob rows, main busy 100 ms", sql: "SELECT data FROM bench WHERE n = 1", expect: BLOB, busy: true },
    { name: "tiny rows, main busy 100 ms", sql: "SELECT 1", busy: true },
  ];
  // CASES=word,word runs only the cases whose names start with one of them.
  if (process.env.CASES) {
    const want = process.env.CASES.split(",");
    cases.splice(0, cases.length, ...cases.filter((c) => want.some((w) => c.name.startsWith(w))));
  }
  const logStart = app.log().length;
  await app.driver.manage().setTimeouts({ script: 280000 });
  const result = await app.driver.executeAsyncScript(
    `const [source, cases, rounds, pause, blob, done] = arguments;
     (async () => {
       const ipc = window.__NORVANE_IPC__;
       const r = await fetch(ipc.endpoint + "storage_connection", { method: "POST",
         headers: { "x-nv-key": ipc.key, "content-type": "application/json" }, body: "{}" });
       const conn = await r.json();
       const w = new Worker(URL.createObjectURL(new Blob([source], { type: "text/javascript" })));
       const busyTimes = [];
       const res = await new Promise((res, rej) => {
         w.onmessage = (e) => {
           if (e.data.busy) {
             w.postMessage({});
             const t0 = performance.timeOrigin + performance.now();
             while (performance.timeOrigin + performance.now() - t0 < 100) {}
             busyTimes.push(t0);
             return;
           }
           res(e.data);
         };
         w.onerror = (e) => rej(new Error(e.message || "worker failed"));
         w.postMessage({ url: conn.url, secret: conn.secret, cases, rounds, pause, blob });
       });
       w.terminate();
       return { ...res, busyTimes };
     })().then(done, (e) => done({ error: String(e) }));`,
    workerSource,
    cases,
    ROUNDS,
    PAUSE_MS,
    BLOB,
  );
  if (result.error) throw new Error(result.error);
  await new Promise((r) => setTimeout(r, 300));
  // The program's marks, in order.
  const marks = [];
  for (const line of app.log().slice(logStart).split("\n")) {
    const m = /^request-trace (\d+\.\d+) (.*)$/.exec(line);
    if (m) marks.push({ t: Number(m[1]), what: m[2] });
  }
  const median = (xs) => {
    const s = [...xs].sort((a, b) => a - b);
    return s.length ? s[Math.floor((s.length - 1) / 2)] : NaN;
  };
  const f = (x) => (Number.isFinite(x) ? x.toFixed(2).padStart(8) : "       -");
  const { readFileSync } = await import("node:fs");
  console.log(`load average ${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}; ${ROUNDS} rounds a case, medians in ms`);
  const cols = ["total", "to shell", "check+q", "storage", "to main", "finish", "reads", "to worker", "decode"];
  console.log("case".padEnd(30) + cols.map((c) => c.padStart(9)).join(""));
  let reads = "";
  for (const c of cases) {
    const rows = result.out[c.name];
    const split = rows.map((r) => {
      // The program's marks of this round: from the first arrival after its start.
      const mine = marks.filter((m) => m.t >= r.start - 0.5 && m.t <= r.sent + 0.5);
      const at = (what) => mine.find((m) => m.what.startsWith(what))?.t;
      const arrive = at("arrive"), queued = at("queue"), picked = at("picked"), handled = at("handled");
      const finish = at("finish"), finished = at("finished"), first = at("first read"), end = at("end read");
      const endLine = mine.find((m) => m.what.startsWith("end read"))?.what ?? "";
      return {
        total: r.sent - r.start,
        toShell: arrive - r.start,
        check: (queued ?? finish) - arrive,
        storage: handled !== undefined ? handled - queued : NaN,
        toMain: finish - (handled ?? queued ?? arrive),
        finish: finished - finish,
        reads: end - first,
        toWorker: r.sent - end,
        decode: r.decoded - r.sent,
        endLine,
      };
    });
    if (process.env.DUMP && c.name.startsWith(process.env.DUMP)) {
      const r = rows[Math.min(2, rows.length - 1)];
      const mine = marks.filter((m) => m.t >= r.start - 0.5 && m.t <= r.sent + 0.5);
      for (const m of mine) console.log(`    ${(m.t - mine[0].t).toFixed(3).padStart(9)} ${m.what}`);
    }
    const m = (k) => median(split.map((s) => s[k]).filter(Number.isFinite));
    console.log(
      c.name.padEnd(30) +
        [m("total"), m("toShell"), m("check"), m("storage"), m("toMain"), m("finish"), m("reads"), m("toWorker"), m("decode")].map(f).join(" "),
    );
    const line = split.find((s) => s.endLine)?.endLine;
    if (line) reads += `  ${c.name}: ${line.replace(/^end read \S+ /, "")}\n`;
  }
  console.log("engine's reads of the reply stream:\n" + reads);
} finally {
  await app.quit();
  home.cleanup();
}
