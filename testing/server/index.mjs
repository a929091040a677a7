// A small HTTP server for tests: listens on 127.0.0.1 at a port the system
// picks, answers the routes a test registers and records every request.
//
//   const server = await startTestServer();
//   server.route("GET", "/api/v1/workspaces/:ws/databases/:db/numbers", (req) => ({ body: { r1: 1 } }));
//   const request = server.fetcher();           // (path, init) => Promise<Response>, throws on non-2xx
//   ...
//   await server.close();
import http from "node:http";

function compile(path) {
  const names = [];
  const source = path
    .split("/")
    .map((part) => {
      if (part.startsWith(":")) {
        names.push(part.slice(1));
        return "([^/]+)";
      }
      return part.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
    })
    .join("/");
  return { regex: new RegExp(`^${source}$`), names };
}

async function readBody(req) {
  const chunks = [];
  for await (const chunk of req) chunks.push(chunk);
  const text = Buffer.concat(chunks).toString("utf8");
  if (text === "") return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

export async function startTestServer() {
  const routes = [];
  const requests = [];
  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    const body = await readBody(req);
    const entry = {
      method: req.method ?? "GET",
      path: url.pathname,
      rawPath: (req.url ?? "/").split("?")[0],
      query: Object.fromEntries(url.searchParams),
      headers: req.headers,
      body,
      params: {},
    };
    requests.push(entry);
    let reply = { status: 404, body: { error: { code: "not_found", message: "No such route" } } };
    try {
      for (const r of routes) {
        if (r.method !== entry.method) continue;
        const m = r.regex.exec(entry.rawPath);
        if (!m) continue;
        r.names.forEach((name, i) => (entry.params[name] = decodeURIComponent(m[i + 1])));
        reply = (await r.handler(entry)) ?? { status: 204 };
        break;
      }
    } catch (e) {
      reply = { status: 500, body: { error: { code: "internal", message: String(e?.message ?? e) } } };
    }
    const status = reply.status ?? 200;
    const headers = { ...(reply.headers ?? {}) };
    let payload = "";
    if (reply.body !== undefined) {
      payload = typeof reply.body === "string" ? reply.body : JSON.stringify(reply.body);
      headers["content-type"] ??= typeof reply.body === "string" ? "text/plain" : "application/json";
    }
    res.writeHead(status, headers);
    res.end(payload);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  const origin = `http://127.0.0.1:${port}`;
  return {
    origin,
    requests,
    /** Adds a route; `path` may hold ":name" segments, matched on the raw (encoded) path. */
    route(method, path, handler) {
      const { regex, names } = compile(path);
      routes.push({ method: method.toUpperCase(), regex, names, handler });
    },
    reset() {
      routes.length = 0;
      requests.length = 0;
    },
    /** A request function of the app's REST helper shape: resolves on 2xx, throws otherwise. */
    fetcher() {
      return async (path, init) => {
        const res = await fetch(origin + path, init);
        if (!res.ok) {
          const err = new Error(`Request failed (${res.status})`);
          err.status = res.status;
          throw err;
        }
        return res;
      };
    },
    close() {
      return new Promise((resolve) => {
        server.closeAllConnections?.();
        server.close(() => resolve());
      });
    },
  };
}
