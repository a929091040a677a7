// A local Norvane server for tests: plain Node http on 127.0.0.1 with a
// random port. Routes are registered by method and path pattern (":name"
// segments are parameters); features add their routes in their own files.
import { createServer } from "node:http";

/**
 * @typedef {{ method: string, path: string, params: Record<string,string>, query: URLSearchParams,
 *   headers: import("node:http").IncomingHttpHeaders, body: any, raw: Buffer, token: string | null }} TestRequest
 * @typedef {{ status?: number, json?: any, body?: string | Buffer, stream?: (string | Buffer)[], delayMs?: number,
 *   headers?: Record<string,string> }} TestReply
 * @typedef {(req: TestRequest, state: Record<string, any>) => TestReply | Promise<TestReply>} Handler
 */

/** A path pattern with ":name" segments as a regular expression and its parameter names. */
export function compile(pattern) {
  const names = [];
  const source = pattern
    .split("/")
    .map((seg) => {
      if (seg.startsWith(":")) {
        names.push(seg.slice(1));
        return "([^/]+)";
      }
      return seg.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
    })
    .join("/");
  return { re: new RegExp(`^${source}$`), names };
}

/** The error body shape the program reads: {error: {code, message}}. */
export function errorReply(status, code, message) {
  return { status, json: { error: { code, message } } };
}

/**
 * Starts the server. `delayMs` holds every answer back; `readDelayMs` reads
 * request bodies piece by piece with that pause between pieces, as a slow
 * link would deliver them. A reply's `stream` is written piece by piece.
 * @param {{ info?: Record<string, any> | null, delayMs?: number, readDelayMs?: number }} [options]
 */
export async function startTestServer(options = {}) {
  /** @type {{ method: string, re: RegExp, names: string[], handler: Handler }[]} */
  const routes = [];
  const state = { info: options.info ?? { name: "Test server", version: "0.4.0", hasUsers: true, signup: "open" }, log: [] };
  const api = {
    state,
    /** @param {string} method @param {string} pattern @param {Handler} handler */
    route(method, pattern, handler) {
      routes.unshift({ method, ...compile(pattern), handler });
      return api;
    },
  };

  api.route("GET", "/api/v1/server", () => (state.info ? { json: state.info } : errorReply(503, "DOWN", "down")));
  api.route("GET", "/api/health", () => ({ json: { ok: true } }));
  // Any request with the bearer token "expired" is refused, so clients can
  // test what a 401 does.
  api.route("GET", "/api/v1/private", (req) =>
    req.token === "expired" || !req.token ? errorReply(401, "UNAUTHORIZED", "Sign in again") : { json: { ok: true } },
  );

  const server = createServer(async (req, res) => {
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    const chunks = [];
    for await (const c of req) {
      chunks.push(c);
      if (options.readDelayMs) await new Promise((r) => setTimeout(r, options.readDelayMs));
    }
    const raw = Buffer.concat(chunks);
    let body;
    try {
      body = raw.length ? JSON.parse(raw.toString("utf8")) : undefined;
    } catch {
      body = undefined;
    }
    const auth = req.headers.authorization ?? "";
    const token = auth.startsWith("Bearer ") ? auth.slice(7) : null;
    state.log.push({ method: req.method, path: url.pathname, token, headers: req.headers });
    const cors = {
      "access-control-allow-origin": req.headers.origin ?? "*",
      "access-control-allow-headers": "authorization, content-type, accept",
      "access-control-allow-methods": "GET, POST, PUT, PATCH, DELETE, HEAD",
      "access-control-expose-headers": "set-auth-token",
    };
    if (req.method === "OPTIONS") {
      res.writeHead(204, cors).end();
      return;
    }
    if (options.delayMs) await new Promise((r) => setTimeout(r, options.delayMs));
    for (const r of routes) {
      if (r.method !== req.method) continue;
      const m = r.re.exec(url.pathname);
      if (!m) continue;
      const params = Object.fromEntries(r.names.map((n, i) => [n, decodeURIComponent(m[i + 1])]));
      let reply;
      try {
        reply = await r.handler({ method: req.method, path: url.pathname, params, query: url.searchParams, headers: req.headers, body, raw, token }, state);
      } catch (e) {
        reply = errorReply(500, "INTERNAL", String(e));
      }
      const headers = { ...cors, ...(reply.headers ?? {}) };
      if (reply.stream) {
        // A streamed body: each piece is written as it comes, `delayMs` apart.
        res.writeHead(reply.status ?? 200, headers);
        for (const piece of reply.stream) {
          if (res.destroyed) return;
          res.write(piece);
          if (reply.delayMs) await new Promise((r) => setTimeout(r, reply.delayMs));
        }
        res.end();
      } else if (reply.json !== undefined) {
        res.writeHead(reply.status ?? 200, { ...headers, "content-type": "application/json" }).end(JSON.stringify(reply.json));
      } else {
        res.writeHead(reply.status ?? 200, headers).end(reply.body ?? "");
      }
      return;
    }
    res.writeHead(404, { ...cors, "content-type": "application/json" }).end(JSON.stringify({ error: { code: "NOT_FOUND", message: "Not found" } }));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = /** @type {import("node:net").AddressInfo} */ (server.address());
  return {
    ...api,
    port,
    origin: `http://127.0.0.1:${port}`,
    close: () => new Promise((resolve) => { server.closeAllConnections?.(); server.close(() => resolve(undefined)); }),
  };
}
