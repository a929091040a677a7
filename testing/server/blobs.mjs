// Files of the local Norvane server: a workspace's blob collection
// (HEAD, PUT and GET :ws/blobs/:hash) and its file list with deletion
// (GET :ws/files, POST :ws/files/:hash/delete).
//
// A PUT must carry bytes whose SHA-256 is the path's hash (else 400
// "HASH_MISMATCH") and stay within the file limit: the one the server states
// in `limits.maxFileBytes` (controls.set({ maxFileBytes })), else 20 MiB, when
// it states none, in which case only pictures and sealed files are taken
// (415 "IMAGES_ONLY"). Over the limit: 413 "FILE_TOO_LARGE", answered as soon
// as the length is known, before the body is read.
//
// Test controls (`server.blobs`): `fail(status, code?, times?)` makes the next
// PUTs answer that status (`clearFails()` ends that); `scanFails(on)` makes deletes answer "SCAN_FAILED";
// `has`, `get`, `count`, `all` (every stored file's bytes), `puts` (PUTs that stored bytes), `heads` (HEAD requests);
// `throttle(bytesPerSecond | null)` reads uploads no faster than that (a slow
// link: the sender is held back by the connection's own flow control), and
// `received(ws, hash)` says how many bytes of a running upload have arrived.
import { createHash } from "node:crypto";

export const DEFAULT_LIMIT = 20971520;
const SEALED_TYPE = "application/vnd.norvane.sealed";
const DAY_MS = 86400000;
const PAGE_SIZE = 50;

/**
 * @param {{ route(method: string, re: RegExp, handler: Function): void, json: Function, error: Function,
 *   roleOf(ws: string, user: string): string | null, controls: Record<string, any>, nextTime(): string,
 *   docs(prefix: string): { name: string }[], docState(name: string): Uint8Array | null }} ctx
 */
export function addBlobRoutes(ctx) {
  const { route, json, error, roleOf, controls } = ctx;
  /** ws -> hash -> {mime, size, data, createdAt, unreferencedAt} */
  const collections = new Map();
  const faults = [];
  let scanFails = false;
  const stats = { puts: 0, heads: 0 };
  /** Bytes per second an upload is read at; null reads at full speed. */
  let rate = null;
  /** "ws:hash" -> bytes of a running upload read so far. */
  const arriving = new Map();
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

  const filesOf = (ws) => {
    let files = collections.get(ws);
    if (!files) collections.set(ws, (files = new Map()));
    return files;
  };
  const limit = () => (typeof controls.maxFileBytes === "number" && controls.maxFileBytes > 0 ? controls.maxFileBytes : DEFAULT_LIMIT);

  /** The hashes the workspace's documents refer to ("blob:" or "eblob:" followed by the hash). */
  const referenced = (ws) => {
    const found = new Set();
    for (const { name } of ctx.docs(`ws:${ws}:`)) {
      const state = ctx.docState(name);
      if (!state) continue;
      for (const m of Buffer.from(state).toString("latin1").matchAll(/blob:([0-9a-f]{64})/g)) found.add(m[1]);
    }
    return found;
  };

  /** Marks the files no document uses any more with the time first found unused. */
  const scan = (ws) => {
    const used = referenced(ws);
    const now = new Date().toISOString();
    for (const [hash, file] of filesOf(ws)) {
      if (used.has(hash)) file.unreferencedAt = null;
      else file.unreferencedAt ??= now;
    }
    return used;
  };

  const member = (res, ws, user) => {
    if (roleOf(ws, user.id)) return true;
    error(res, 403, "FORBIDDEN", "Not a member of this workspace");
    return false;
  };

  const blobPath = /^\/api\/v1\/workspaces\/([^/]+)\/blobs\/([^/]+)$/;
  const checkHash = (res, hash) => {
    if (/^[0-9a-f]{64}$/.test(hash)) return true;
    error(res, 400, "BAD_HASH", "A file is named by its SHA-256");
    return false;
  };

  route("HEAD", blobPath, ({ res, params: [ws, hash], user }) => {
    stats.heads++;
    if (!member(res, ws, user)) return;
    res.writeHead(filesOf(ws).has(hash) ? 200 : 404).end();
  });

  route("GET", blobPath, ({ res, params: [ws, hash], user }) => {
    if (!member(res, ws, user)) return;
    const file = filesOf(ws).get(hash);
    if (!file) return error(res, 404, "NOT_FOUND", "No such file");
    res.writeHead(200, { "content-type": file.mime, "content-length": String(file.size) }).end(file.data);
  });

  route("PUT", blobPath, async ({ req, res, params: [ws, hash], user }) => {
    const role = roleOf(ws, user.id);
    if (!role) return error(res, 403, "FORBIDDEN", "Not a member of this workspace");
    if (role === "viewer") return error(res, 403, "FORBIDDEN", "Viewers can't add files");
    if (!checkHash(res, hash)) return;
    const fault = faults[0];
    if (fault) {
      if (--fault.times <= 0) faults.shift();
      req.resume();
      return error(res, fault.status, fault.code, `Refused (${fault.status})`);
    }
    const mime = String(req.headers["content-type"] ?? "application/octet-stream");
    const stated = typeof controls.maxFileBytes === "number" && controls.maxFileBytes > 0;
    if (!stated && !mime.startsWith("image/") && mime !== SEALED_TYPE) {
      req.resume();
      return error(res, 415, "IMAGES_ONLY", "This server only accepts images");
    }
    const max = limit();
    const tooLarge = () => error(res, 413, "FILE_TOO_LARGE", `Files are limited to ${max} bytes`);
    if (Number(req.headers["content-length"] ?? 0) > max) {
      req.resume();
      return tooLarge();
    }
    const chunks = [];
    let size = 0;
    const key = `${ws}:${hash}`;
    try {
      for await (const chunk of req) {
        size += chunk.length;
        arriving.set(key, size);
        if (size > max) {
          req.resume();
          return tooLarge();
        }
        chunks.push(chunk);
        // Waiting before the next read holds the sender back through TCP.
        if (rate) await sleep((chunk.length / rate) * 1000);
      }
    } finally {
      arriving.delete(key);
    }
    const data = Buffer.concat(chunks);
    if (createHash("sha256").update(data).digest("hex") !== hash)
      return error(res, 400, "HASH_MISMATCH", "The bytes do not match the file's hash");
    const files = filesOf(ws);
    if (!files.has(hash)) {
      files.set(hash, { mime, size: data.length, data, createdAt: ctx.nextTime(), unreferencedAt: null });
      stats.puts++;
    }
    res.writeHead(201).end();
  });

  route("GET", /^\/api\/v1\/workspaces\/([^/]+)\/files$/, ({ res, url, params: [ws], user }) => {
    if (!member(res, ws, user)) return;
    scan(ws);
    const all = [...filesOf(ws).entries()]
      .map(([hash, f]) => ({
        hash,
        mime: f.mime,
        size: f.size,
        createdAt: f.createdAt,
        unreferencedAt: f.unreferencedAt,
        deleteAfter: f.unreferencedAt ? new Date(Date.parse(f.unreferencedAt) + 30 * DAY_MS).toISOString() : null,
      }))
      .sort((a, b) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0));
    const offset = Number(url.searchParams.get("cursor") ?? 0) || 0;
    const page = { files: all.slice(offset, offset + PAGE_SIZE), nextCursor: offset + PAGE_SIZE < all.length ? String(offset + PAGE_SIZE) : null };
    if (offset === 0) {
      const unused = all.filter((f) => f.unreferencedAt !== null);
      page.totals = {
        count: all.length,
        bytes: all.reduce((n, f) => n + f.size, 0),
        unused: unused.length,
        unusedBytes: unused.reduce((n, f) => n + f.size, 0),
      };
    }
    json(res, 200, page);
  });

  route("POST", /^\/api\/v1\/workspaces\/([^/]+)\/files\/([^/]+)\/delete$/, ({ res, params: [ws, hash], user }) => {
    const role = roleOf(ws, user.id);
    if (!role) return error(res, 403, "FORBIDDEN", "Not a member of this workspace");
    if (role !== "owner" && role !== "admin") return error(res, 403, "FORBIDDEN", "Only owners and admins can delete files");
    const files = filesOf(ws);
    const file = files.get(hash);
    if (!file) return error(res, 404, "NOT_FOUND", "This file is already gone");
    if (scanFails) return error(res, 503, "SCAN_FAILED", "Couldn't check every page");
    if (scan(ws).has(hash)) return error(res, 409, "STILL_USED", "A page still uses this file");
    files.delete(hash);
    json(res, 200, { size: file.size });
  });

  return {
    fail(status, code, times = 1) {
      faults.push({ status, code, times });
    },
    /** The PUTs are taken again. */
    clearFails() {
      faults.length = 0;
    },
    scanFails(on = true) {
      scanFails = on;
    },
    throttle(bytesPerSecond) {
      rate = bytesPerSecond && bytesPerSecond > 0 ? bytesPerSecond : null;
    },
    received: (ws, hash) => arriving.get(`${ws}:${hash}`) ?? null,
    has: (ws, hash) => filesOf(ws).has(hash),
    get: (ws, hash) => filesOf(ws).get(hash)?.data ?? null,
    count: (ws) => filesOf(ws).size,
    /** The stored bytes of every file of the workspace. */
    all: (ws) => [...filesOf(ws).values()].map((f) => f.data),
    /** Stores a file as if uploaded (for tests of downloads); the hash is not checked. */
    put(ws, hash, data, mime = "application/octet-stream") {
      filesOf(ws).set(hash, { mime, size: data.length, data: Buffer.from(data), createdAt: ctx.nextTime(), unreferencedAt: null });
    },
    get puts() {
      return stats.puts;
    },
    get heads() {
      return stats.heads;
    },
    /** Makes a file look unused since the given time. */
    markUnused(ws, hash, at) {
      const file = filesOf(ws).get(hash);
      if (file) file.unreferencedAt = at;
    },
  };
}
