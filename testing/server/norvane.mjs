// The local Norvane server for tests and benchmarks: HTTPS on 127.0.0.1 with
// a certificate made at start, accounts on better-auth, the synchronisation
// socket on the Hocuspocus server, the REST routes the program calls, and
// test controls (roles, suspension, e-mail, Google, sign-up).
//
//   const server = await startNorvaneServer();
//   server.origin          https://127.0.0.1:<port>
//   server.certPath        the certificate as a PEM file (NORVANE_TEST_SERVER_CERT)
//   server.outbox          mails sent: {to, kind, url, token}
//   server.controls        see `controls` below
import { createServer, request as httpsRequest } from "node:https";
import { createHash, randomBytes } from "node:crypto";
import { mkdtempSync, writeFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { betterAuth } from "better-auth";
import { APIError } from "better-auth/api";
import { memoryAdapter } from "better-auth/adapters/memory";
import { bearer } from "better-auth/plugins";
import { toNodeHandler } from "better-auth/node";
import { makeCertificate } from "./cert.mjs";
import { startSyncSocket } from "./sync-socket.mjs";
import { e2eeRoutes } from "./e2ee.mjs";
import { sealedStore } from "./sealed.mjs";
import { addNumberRoutes } from "./numbers.mjs";
import { addBlobRoutes } from "./blobs.mjs";
import { accountRoutes } from "./account.mjs";
import { memberRoutes } from "./members.mjs";
import { addAgentRoutes } from "./agents.mjs";
import { addChatRoutes } from "./chats.mjs";
import { addServerAiRoutes } from "./server-ai.mjs";
import { compile } from "./server.mjs";

export const CONTENT_VERSION = 6;
export const TICKET_TTL_MS = 60000;
export const MIN_PASSWORD = 10;

const base64url = (buf) => Buffer.from(buf).toString("base64url");
const randomId = (n = 21) => base64url(randomBytes(n)).slice(0, n);

function json(res, status, body, headers = {}) {
  res.writeHead(status, { ...headers, "content-type": "application/json" }).end(JSON.stringify(body));
}

function error(res, status, code, message, headers) {
  json(res, status, { error: { code, message } }, headers);
}

async function readJson(req) {
  const chunks = [];
  for await (const c of req) chunks.push(c);
  if (!chunks.length) return undefined;
  try {
    return JSON.parse(Buffer.concat(chunks).toString("utf8"));
  } catch {
    return undefined;
  }
}

/**
 * Starts the server.
 * `memberLimit` is the most accounts the server holds: past it, sign-up (e-mail, Google, an
 * invitation) answers "MEMBER_LIMIT" and invitations go only to people with an account.
 * @param {{ name?: string, email?: boolean, google?: boolean, signup?: "open" | "closed", version?: string, memberLimit?: number }} [options]
 */
export async function startNorvaneServer(options = {}) {
  const { cert, key } = await makeCertificate();
  const dir = mkdtempSync(join(tmpdir(), "norvane-server-"));
  const certPath = join(dir, "cert.pem");
  writeFileSync(certPath, cert);

  const controls = {
    name: options.name ?? "Test server",
    version: options.version ?? "0.4.0",
    email: options.email ?? false,
    google: options.google ?? true,
    signup: options.signup ?? "open",
    /** The most accounts the server holds; undefined for no limit. */
    memberLimit: /** @type {number | undefined} */ (options.memberLimit),
    /** When set, the server information answers this instead of the real count. */
    hasUsers: /** @type {boolean | undefined} */ (undefined),
    /** User ids whose sync is paused by the server. */
    suspended: new Set(),
  };
  /** @type {{ to: string, kind: "verify" | "reset", url: string, token: string }[]} */
  const outbox = [];
  const db = { user: [], session: [], account: [], verification: [] };
  const secret = base64url(randomBytes(32));

  /** @type {Map<string, { id: string, name: string, createdAt: string, members: Map<string, string> }>} */
  const workspaces = new Map();
  /** ticket -> {userId, expiresAt} */
  const tickets = new Map();
  /** Google hand-off codes -> {challenge, email, name, expiresAt} */
  const handoffs = new Map();

  let origin = "";
  /** Addresses whose sign-up an invitation opens while sign-up is closed. */
  const invitedSignups = new Set();
  let auth = null;
  let authHandler = null;
  const makeAuth = () => {
    auth = betterAuth({
      baseURL: origin,
      basePath: "/api/v1/auth",
      secret,
      database: memoryAdapter(db),
      trustedOrigins: ["norvane://localhost"],
      advanced: { disableCSRFCheck: true },
      rateLimit: { enabled: false },
      emailAndPassword: {
        enabled: true,
        minPasswordLength: MIN_PASSWORD,
        requireEmailVerification: controls.email,
        sendResetPassword: async ({ user, url, token }) => {
          outbox.push({ to: user.email, kind: "reset", url, token });
        },
      },
      emailVerification: {
        sendOnSignUp: controls.email,
        sendVerificationEmail: async ({ user, url, token }) => {
          outbox.push({ to: user.email, kind: "verify", url, token });
        },
      },
      user: { additionalFields: { role: { type: "string", defaultValue: "member", input: false } } },
      databaseHooks: {
        user: {
          create: {
            before: async (user) => {
              const first = db.user.length === 0;
              if (!first && controls.signup === "closed" && !invitedSignups.has(user.email.toLowerCase()))
                throw new APIError("FORBIDDEN", { message: "Sign-up is closed on this server", code: "SIGNUP_CLOSED" });
              if (atMemberLimit()) throw new APIError("FORBIDDEN", { message: "This server has reached its member limit", code: "MEMBER_LIMIT" });
              return { data: { ...user, role: first ? "admin" : "member" } };
            },
          },
        },
      },
      plugins: [bearer()],
    });
    authHandler = toNodeHandler(auth);
  };

  /** The signed-in user of a request's bearer token, or null. */
  const sessionUser = async (headers) => {
    const h = new Headers();
    if (headers.authorization) h.set("authorization", String(headers.authorization));
    const s = await auth.api.getSession({ headers: h }).catch(() => null);
    return s?.user ?? null;
  };

  let lastTime = 0;
  /** Strictly increasing times in one ISO form, so two changes never share one. */
  const nextTime = () => {
    lastTime = Math.max(Date.now(), lastTime + 1);
    return new Date(lastTime).toISOString();
  };

  const roleOf = (workspaceId, userId) => workspaces.get(workspaceId)?.members.get(userId) ?? null;

  const sealing = sealedStore({
    json,
    error,
    readJson,
    roleOf,
    dataDir: join(dir, "data"),
    // The workspace's encryption view lists what is being unsealed.
    unsealingOf: (workspaceId) => e2ee.state.space(workspaceId).unsealing,
    notify: (workspaceId) => socket.stateless(`ws:${workspaceId}:index`, JSON.stringify({ type: "e2ee" })),
  });
  const socket = startSyncSocket({
    ...sealing.socketHooks,
    nextTime,
    resolveTicket(ticket) {
      const t = tickets.get(ticket);
      if (!t || t.expiresAt < Date.now()) return null;
      return t.userId;
    },
    roleOf,
    isSuspended: (userId) => controls.suspended.has(userId),
  });

  const e2ee = e2eeRoutes({
    json,
    error,
    readJson,
    roleOf,
    members: (workspaceId) => workspaces.get(workspaceId)?.members ?? null,
    userName: (userId) => db.user.find((u) => u.id === userId)?.name ?? null,
    isSuspended: (userId) => controls.suspended.has(userId),
    notify: (workspaceId) => socket.stateless(`ws:${workspaceId}:index`, JSON.stringify({ type: "e2ee" })),
  });
  sealing.attach(socket);

  /** Routes that feature modules add: {method, re, handler({req, res, url, user, params})}. */
  const routes = [];
  const features = {
    route: (method, re, handler) => routes.push({ method, re, handler }),
    json,
    error,
    readJson,
    roleOf,
    controls,
    nextTime,
    workspaces,
    docs: (prefix) => socket.changedDocs(prefix),
    docState: (name) => socket.docState(name),
  };
  const blobs = addBlobRoutes(features);
  const numbers = addNumberRoutes(features);
  const chats = addChatRoutes(features);
  const serverAi = addServerAiRoutes(features);

  // The assistant's agent routes (API tokens, the activity log), written for
  // the plain test server's handler shape, on this server's signed-in users.
  const agentState = {};
  addAgentRoutes(
    {
      state: agentState,
      route: (method, pattern, handler) => {
        const { re, names } = compile(pattern);
        routes.push({
          method,
          re,
          handler: async ({ req, res, url, params }) => {
            const body = req.method === "GET" || req.method === "DELETE" ? undefined : await readJson(req);
            const reply = await handler(
              { method: req.method, path: url.pathname, params: Object.fromEntries(names.map((n, i) => [n, params[i]])), query: url.searchParams, headers: req.headers, body, token: "session" },
              agentState,
            );
            if (reply.json !== undefined) return json(res, reply.status ?? 200, reply.json);
            res.writeHead(reply.status ?? 204).end();
          },
        });
      },
    },
    { workspaces: { find: (match) => [...workspaces.values()].map((w) => ({ id: w.id, name: w.name })).find(match) } },
  );

  const account = accountRoutes({ json, error, readJson, auth: () => auth, db, workspaces, leave: (workspaceId, userId) => api.controls.setRole(workspaceId, userId, null) });

  const members = memberRoutes({
    json,
    error,
    readJson,
    workspaces,
    controls,
    outbox,
    users: () => db.user,
    sessionUser,
    setRole: (workspaceId, userId, role) => api.controls.setRole(workspaceId, userId, role),
    authHandler: (request) => auth.handler(request),
    allowSignup: invitedSignups,
    origin: () => origin,
  });

  const infoReply = () => ({
    name: controls.name,
    version: controls.version,
    hasUsers: controls.hasUsers ?? db.user.length > 0,
    signup: controls.signup,
    email: controls.email,
    auth: { google: controls.google },
    e2ee: true,
    ...(controls.maxFileBytes ? { limits: { maxFileBytes: controls.maxFileBytes } } : {}),
    linkPreviews: controls.linkPreviews !== false,
    aiChatSync: controls.aiChatSync !== false,
    ...(serverAi.feature() ? { ai: serverAi.feature() } : {}),
  });

  const atMemberLimit = () => controls.memberLimit !== undefined && db.user.length >= controls.memberLimit;

  /** The fake identity provider: sends the browser straight back with a code. */
  const googleEntry = (url, res) => {
    const challenge = url.searchParams.get("challenge") ?? "";
    const state = url.searchParams.get("state") ?? "";
    const ret = url.searchParams.get("return") ?? "";
    if (!/^http:\/\/127\.0\.0\.1:\d{1,5}\/callback$/.test(ret)) return error(res, 400, "BAD_RETURN", "Return address refused");
    const back = new URL(ret);
    back.searchParams.set("state", state);
    if (!controls.google) back.searchParams.set("error", "access_denied");
    else if (!/^[A-Za-z0-9_-]{43}$/.test(challenge)) back.searchParams.set("error", "invalid_request");
    else if (db.user.length === 0) back.searchParams.set("error", "ADMIN_SETUP_FIRST");
    else if (atMemberLimit() && !db.user.some((u) => u.email.toLowerCase() === (controls.googleEmail ?? "google.user@example.com").toLowerCase()))
      back.searchParams.set("error", "MEMBER_LIMIT");
    else {
      const code = randomId(32);
      handoffs.set(code, { challenge, email: controls.googleEmail ?? "google.user@example.com", name: "Google User", expiresAt: Date.now() + 60000 });
      back.searchParams.set("code", code);
    }
    res.writeHead(302, { location: back.toString() }).end();
  };

  const exchange = async (req, res, cors) => {
    const body = await readJson(req);
    const code = typeof body?.code === "string" ? body.code : "";
    const verifier = typeof body?.verifier === "string" ? body.verifier : "";
    const h = handoffs.get(code);
    handoffs.delete(code);
    const challenge = base64url(createHash("sha256").update(verifier).digest());
    if (!h || h.expiresAt < Date.now() || challenge !== h.challenge)
      return error(res, 400, "INVALID_CODE", "That sign-in expired", cors);
    const ctx = await auth.$context;
    let user = await ctx.internalAdapter.findUserByEmail(h.email).then((r) => r?.user ?? null);
    if (!user) {
      if (controls.signup === "closed") return error(res, 403, "SIGNUP_CLOSED", "Sign-up is closed on this server", cors);
      user = await ctx.internalAdapter.createUser({ email: h.email, name: h.name, emailVerified: true });
    }
    account.linkGoogle(user.id, h.email);
    const session = await ctx.internalAdapter.createSession(user.id);
    json(res, 200, { user }, { ...cors, "set-auth-token": session.token });
  };

  const workspaceList = (userId) =>
    [...workspaces.values()]
      .filter((w) => w.members.has(userId))
      .map((w) => ({ id: w.id, name: w.name, createdAt: w.createdAt, role: w.members.get(userId), linkPreviews: w.linkPreviews === true }));

  const server = createServer({ cert, key }, async (req, res) => {
    const url = new URL(req.url ?? "/", "https://127.0.0.1");
    const path = url.pathname;
    const cors = {
      "access-control-allow-origin": req.headers.origin ?? "*",
      "access-control-allow-headers": "authorization, content-type, accept, x-norvane-sealed",
      "access-control-allow-methods": "GET, POST, PUT, PATCH, DELETE, HEAD",
      "access-control-expose-headers": "set-auth-token",
    };
    if (req.method === "OPTIONS") return void res.writeHead(204, cors).end();
    for (const [k, v] of Object.entries(cors)) res.setHeader(k, v);
    try {
      if (path === "/api/v1/auth/app-handoff/exchange" && req.method === "POST") return await exchange(req, res, cors);
      if (path.startsWith("/api/v1/auth/")) return await authHandler(req, res);
      if (path === "/api/v1/server" && req.method === "GET") return json(res, 200, infoReply());
      if (path === "/api/health" && req.method === "GET") return json(res, 200, { ok: true, version: controls.version });
      if (path === "/api/v1/app-auth/google" && req.method === "GET") return googleEntry(url, res);
      if (await members.handle(req, res, path)) return;
      const user = await sessionUser(req.headers);
      if (!user) return error(res, 401, "UNAUTHORIZED", "Sign in again");
      if (await e2ee.handle(req, res, path, user)) return;
      if (await account.handle(req, res, path, user)) return;
      if (path === "/api/v1/sync/ticket" && req.method === "POST") {
        const body = await readJson(req);
        if (body?.contentVersion !== CONTENT_VERSION) return error(res, 426, "CONTENT_VERSION", "Update the app to keep syncing");
        const ticket = randomId(32);
        tickets.set(ticket, { userId: user.id, expiresAt: Date.now() + TICKET_TTL_MS });
        return json(res, 200, { ticket });
      }
      if (await sealing.handle(req, res, path, user.id)) return;
      if (path === "/api/v1/workspaces" && req.method === "GET") return json(res, 200, workspaceList(user.id));
      if (path === "/api/v1/workspaces" && req.method === "POST") {
        if (controls.suspended.has(user.id)) return error(res, 403, "ACCOUNT_SUSPENDED", "This account is suspended");
        const body = await readJson(req);
        const id = typeof body?.id === "string" && /^[A-Za-z0-9_-]{1,64}$/.test(body.id) ? body.id : null;
        const name = typeof body?.name === "string" ? body.name.trim() : "";
        if (!id || !name) return error(res, 400, "BAD_REQUEST", "A workspace needs an id and a name");
        if (workspaces.has(id)) return error(res, 409, "WORKSPACE_EXISTS", "That workspace already exists");
        const ws = { id, name, createdAt: nextTime(), members: new Map([[user.id, "owner"]]) };
        workspaces.set(id, ws);
        return json(res, 201, { id, name, createdAt: ws.createdAt, role: "owner", linkPreviews: false });
      }
      const docs = /^\/api\/v1\/workspaces\/([^/]+)\/docs$/.exec(path);
      if (docs && req.method === "GET") {
        const wsId = decodeURIComponent(docs[1]);
        if (!roleOf(wsId, user.id)) return error(res, 403, "FORBIDDEN", "Not a member of this workspace");
        const since = url.searchParams.get("since");
        const offset = Number(url.searchParams.get("cursor") ?? 0) || 0;
        const limit = Math.min(500, Number(url.searchParams.get("limit") ?? 200) || 200);
        const all = socket
          .changedDocs(`ws:${wsId}:`)
          .filter((d) => since === null || d.updatedAt > since)
          .filter((d) => !d.name.includes(":user:") || d.name.endsWith(`:user:${user.id}`));
        const page = all.slice(offset, offset + limit);
        return json(res, 200, { docs: page, nextCursor: offset + limit < all.length ? String(offset + limit) : null });
      }
      for (const r of routes) {
        const m = r.method === req.method ? r.re.exec(path) : null;
        if (m) return await r.handler({ req, res, url, user, params: m.slice(1).map((p) => decodeURIComponent(p)) });
      }
      return error(res, 404, "NOT_FOUND", "Not found");
    } catch (e) {
      if (!res.headersSent) error(res, 500, "INTERNAL", String(e?.message ?? e));
    }
  });
  server.on("upgrade", (req, sock, head) => {
    const path = new URL(req.url ?? "/", "https://127.0.0.1").pathname;
    if (path === "/api/sync") socket.handleUpgrade(req, sock, head);
    else sock.destroy();
  });
  await new Promise((resolve) => server.listen(options.port ?? 0, "127.0.0.1", resolve));
  const { port } = /** @type {import("node:net").AddressInfo} */ (server.address());
  origin = `https://127.0.0.1:${port}`;
  makeAuth();

  const api = {
    port,
    origin,
    /** The agent routes' state: API tokens and activity entries (newest first). */
    agents: agentState,
    cert,
    certPath,
    outbox,
    db,
    controls: {
      /** @param {Partial<{ name: string, version: string, email: boolean, google: boolean, signup: "open" | "closed", hasUsers: boolean | undefined, googleEmail: string, maxFileBytes: number | undefined }>} values */
      set(values) {
        const emailChanged = "email" in values && values.email !== controls.email;
        Object.assign(controls, values);
        if (emailChanged) makeAuth();
      },
      /** Sets (or with null removes) a member's role; open sockets of that user close with 4001. */
      setRole(workspaceId, userId, role) {
        const ws = workspaces.get(workspaceId);
        if (!ws) throw new Error(`no workspace ${workspaceId}`);
        if (role) ws.members.set(userId, role);
        else ws.members.delete(userId);
        if (!role) e2ee.memberLeft(workspaceId, userId);
        socket.membershipChanged(workspaceId, userId);
      },
      suspend(userId, on = true) {
        if (on) controls.suspended.add(userId);
        else controls.suspended.delete(userId);
      },
      /** Marks a document as sealed: the socket refuses it with "SEALED". */
      seal(name) {
        socket.seal(name);
      },
      /** Stops answering Ping-free: the server goes silent on every socket (no pings). */
      silence(on = true) {
        socket.silence(on);
      },
    },
    userByEmail: (email) => db.user.find((u) => u.email === email) ?? null,
    /**
     * A request from a test, trusting this server's certificate.
     * @param {string} method @param {string} path @param {{ body?: unknown, token?: string }} [opts]
     * @returns {Promise<{ status: number, headers: import("node:http").IncomingHttpHeaders, json: any }>}
     */
    call(method, path, opts = {}) {
      return new Promise((resolve, reject) => {
        const body = opts.body === undefined ? undefined : JSON.stringify(opts.body);
        const req = httpsRequest(
          origin + path,
          {
            method,
            ca: cert,
            headers: {
              ...(body ? { "content-type": "application/json", "content-length": Buffer.byteLength(body) } : {}),
              ...(opts.token ? { authorization: `Bearer ${opts.token}` } : {}),
            },
          },
          (res) => {
            const chunks = [];
            res.on("data", (c) => chunks.push(c));
            res.on("end", () => {
              const text = Buffer.concat(chunks).toString("utf8");
              let json = null;
              try {
                json = text ? JSON.parse(text) : null;
              } catch {
                json = text;
              }
              resolve({ status: res.statusCode ?? 0, headers: res.headers, json });
            });
          },
        );
        req.on("error", reject);
        req.end(body);
      });
    },
    workspaces,
    /** The encryption requests' stored state. */
    e2ee,
    /** Where the server writes every document it stores ("<dataDir>/docs"), for tests that search it. */
    dataDir: join(dir, "data"),
    /** Ids being unsealed in a workspace. */
    unsealing: (workspaceId) => sealing.unsealing(workspaceId),
    /** The blob collections and their test controls (blobs.mjs). */
    blobs,
    /** The assistant chats and their test controls (chats.mjs). */
    chats,
    /** Row numbers of encrypted databases (numbers.mjs). */
    numbers,
    /** The server's own assistant, off until enabled (server-ai.mjs). */
    serverAi,
    account,
    /** Invitations and the link-preview host table (members.mjs). */
    members,
    /** The server's copy of a document, as one update (or null). */
    docState: (name) => socket.docState(name),
    /** Open sockets right now. */
    socketCount: () => socket.count(),
    async close() {
      await socket.close();
      server.closeAllConnections?.();
      await new Promise((resolve) => server.close(() => resolve(undefined)));
      rmSync(dir, { recursive: true, force: true });
    },
  };
  return api;
}
