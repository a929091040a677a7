// Storage requests from inside the page: a dedicated worker that speaks the
// storage wire format over synchronous requests, as the page's database
// worker does, plus a small encoder and decoder for the test side.

export { firstScreen } from "./harness.mjs";

/** Worker source: runs {op, body, secret?} or {method, url, body?, expect?} steps, answers [{status, bytes}]. */
const workerSource = `
onmessage = (e) => {
  const { url, secret, steps, repeat } = e.data;
  const out = [];
  let failures = 0;
  let firstFailure = null;
  const failed = (what) => {
    failures++;
    firstFailure ??= what;
  };
  const t0 = performance.now();
  for (let k = 0; k < (repeat ?? 1); k++) {
    for (const s of steps) {
      const xhr = new XMLHttpRequest();
      xhr.open(s.method ?? "POST", s.url ?? url + "/" + s.op, false);
      if (!s.url) xhr.setRequestHeader("x-qv-secret", s.secret ?? secret);
      xhr.overrideMimeType("text/plain; charset=x-user-defined");
      try {
        xhr.send(s.body ? new Uint8Array(s.body) : null);
      } catch (err) {
        if (repeat) failed(String(err));
        else out.push({ status: -1, bytes: [], error: String(err) });
        continue;
      }
      if (repeat) {
        // Every reply is checked, so that fast errors never pass for fast answers:
        // a status other than the step's expected one (200 unless it says), or a
        // storage reply that is not a success.
        if (xhr.status !== (s.expect ?? 200)) failed((s.op ?? s.url) + ": status " + xhr.status);
        else if (!s.url && xhr.responseText.charCodeAt(0) !== 0) failed(s.op + ": error reply");
        continue;
      }
      const t = xhr.responseText;
      const bytes = new Array(t.length);
      for (let i = 0; i < t.length; i++) bytes[i] = t.charCodeAt(i) & 0xff;
      out.push({ status: xhr.status, bytes });
    }
  }
  postMessage({ out, ms: performance.now() - t0, failures, firstFailure });
};`;

/**
 * Runs `steps` in a fresh worker of the page. With `repeat`, runs them that
 * many times and answers the elapsed milliseconds and the failed replies'
 * count ({ms, failures, firstFailure}) instead of the replies.
 */
export async function inPageWorker(driver, steps, { repeat, secret } = {}) {
  return driver.executeAsyncScript(
    `const [source, steps, repeat, secretOverride, done] = arguments;
     (async () => {
       const ipc = window.__NORVANE_IPC__;
       const r = await fetch(ipc.endpoint + "storage_connection", { method: "POST",
         headers: { "x-nv-key": ipc.key, "content-type": "application/json" }, body: "{}" });
       const conn = await r.json();
       const url = URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
       const w = new Worker(url);
       const result = await new Promise((res, rej) => {
         w.onmessage = (e) => res(e.data);
         w.onerror = (e) => rej(new Error(e.message || "worker failed"));
         w.postMessage({ url: conn.url, secret: secretOverride ?? conn.secret, steps, repeat });
       });
       w.terminate();
       return result;
     })().then(done, (e) => done({ error: String(e) }));`,
    workerSource,
    steps,
    repeat ?? null,
    secret ?? null,
  );
}

// ---- wire format ----
const u32 = (n) => [(n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];
const text = (s) => {
  const b = [...Buffer.from(s, "utf8")];
  return [...u32(b.length), ...b];
};
const value = (v) => {
  if (v === null) return [0];
  if (typeof v === "number" && Number.isSafeInteger(v)) {
    const b = Buffer.alloc(8);
    b.writeBigInt64BE(BigInt(v));
    return [1, ...b];
  }
  if (typeof v === "number") {
    const b = Buffer.alloc(8);
    b.writeDoubleBE(v);
    return [2, ...b];
  }
  if (typeof v === "string") return [3, ...text(v)];
  return [4, ...u32(v.length), ...v];
};
/** A statement: prepared when `params` is given. */
export const stmt = (sql, params) => [params ? 1 : 0, ...text(sql), ...u32(params?.length ?? 0), ...(params ?? []).flatMap(value)];
export const single = (session, sql, params) => [...text(session), ...stmt(sql, params)];
export const batch = (session, statements) => [...text(session), ...u32(statements.length), ...statements.flat()];

/** Reads a reply: {ok, session?, storeId?, columns?, rows?} or {ok: false, code, message, index}. */
export function readReply(bytes, kind) {
  const b = Buffer.from(bytes);
  if (b.length === 0) return { ok: false, message: "empty response" };
  if (b[0] !== 0) {
    const len = b.readUInt32BE(5);
    return { ok: false, code: b.readInt32BE(1), message: b.subarray(9, 9 + len).toString("utf8"), index: b.length >= 13 + len ? b.readInt32BE(9 + len) : -1 };
  }
  let at = 1;
  const readText = () => {
    const n = b.readUInt32BE(at);
    const s = b.subarray(at + 4, at + 4 + n).toString("utf8");
    at += 4 + n;
    return s;
  };
  if (kind === "open") return { ok: true, session: readText(), storeId: readText() };
  if (kind !== "rows") return { ok: true };
  const columns = b.readUInt32BE(1);
  const count = b.readUInt32BE(5);
  at = 9;
  const rows = [];
  for (let r = 0; r < count; r++) {
    const row = [];
    for (let c = 0; c < columns; c++) {
      const tag = b[at++];
      if (tag === 0) row.push(null);
      else if (tag === 1) row.push(Number(b.readBigInt64BE(at))), (at += 8);
      else if (tag === 2) row.push(b.readDoubleBE(at)), (at += 8);
      else if (tag === 3) row.push(readText());
      else {
        const n = b.readUInt32BE(at);
        row.push([...b.subarray(at + 4, at + 4 + n)]);
        at += 4 + n;
      }
    }
    rows.push(row);
  }
  return { ok: true, columns, rows };
}
