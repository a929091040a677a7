// Agent routes of the local test server: API tokens (GET, POST and DELETE
// /api/v1/tokens) and the workspace activity log with undo
// (GET :ws/activity, POST :ws/activity/:id/undo, POST :ws/activity/undo).
// Entries live in `state.activity.entries` (newest first); an entry with
// `changedSince: true` refuses an undo without force with 409 "UNDO_CONFLICT".
// Requests need a session token ("expired" gets a 401).
import { randomBytes } from "node:crypto";
import { errorReply } from "./server.mjs";

const SCOPES = new Set(["read", "write", "capture"]);

/** @param {import("./server.mjs").TestServer} server */
export function addAgentRoutes(server, { workspaces = [{ id: "ws1", name: "Test workspace" }] } = {}) {
  const state = server.state;
  state.tokens = [];
  state.activity = { entries: [] };
  const signedIn = (req) => req.token && req.token !== "expired";
  const refuse = () => errorReply(401, "UNAUTHORIZED", "Sign in again");

  server.route("GET", "/api/v1/tokens", (req) => (signedIn(req) ? { json: state.tokens.map(({ secret: _s, ...t }) => t) } : refuse()));

  server.route("POST", "/api/v1/tokens", (req) => {
    if (!signedIn(req)) return refuse();
    const b = req.body ?? {};
    const name = typeof b.name === "string" ? b.name.trim() : "";
    if (!name || name.length > 100) return errorReply(400, "INVALID_INPUT", "A token name is 1-100 characters");
    const ws = workspaces.find((w) => w.id === b.workspaceId);
    if (!ws) return errorReply(404, "NOT_FOUND", "Workspace not found");
    const scopes = Array.isArray(b.scopes) ? b.scopes.filter((s) => SCOPES.has(s)) : [];
    if (!scopes.length) return errorReply(400, "INVALID_INPUT", "Choose at least one scope");
    if (![null, 30, 90, 365].includes(b.expiresInDays ?? null)) return errorReply(400, "INVALID_INPUT", "expiresInDays must be null, 30, 90 or 365");
    const limit = b.dailyWriteLimit;
    if (limit !== undefined && limit !== null && !(Number.isInteger(limit) && limit >= 1 && limit <= 1000000)) {
      return errorReply(400, "INVALID_INPUT", "dailyWriteLimit must be a whole number from 1 to 1000000");
    }
    const secret = `nv_${randomBytes(24).toString("base64url")}`;
    const now = Date.now();
    const token = {
      id: randomBytes(8).toString("hex"),
      name,
      workspaceId: ws.id,
      workspaceName: ws.name,
      scopes,
      start: secret.slice(0, 7),
      createdAt: new Date(now).toISOString(),
      lastUsedAt: null,
      expiresAt: b.expiresInDays ? new Date(now + b.expiresInDays * 86400000).toISOString() : null,
      writesLast24h: 0,
      dailyWriteLimit: limit ?? null,
      secret,
    };
    state.tokens.push(token);
    const { secret: _s, ...shown } = token;
    return { status: 201, json: { ...shown, token: secret } };
  });

  server.route("DELETE", "/api/v1/tokens/:id", (req) => {
    if (!signedIn(req)) return refuse();
    const at = state.tokens.findIndex((t) => t.id === req.params.id);
    if (at < 0) return errorReply(404, "NOT_FOUND", "Token not found");
    state.tokens.splice(at, 1);
    return { status: 204, body: "" };
  });

  server.route("GET", "/api/v1/workspaces/:ws/activity", (req) => {
    if (!signedIn(req)) return refuse();
    const q = req.query;
    const limit = Math.min(100, Number(q.get("limit") ?? 25) || 25);
    const offset = Number(q.get("cursor") ?? 0) || 0;
    let list = state.activity.entries;
    if (q.get("tokenId")) list = list.filter((e) => e.tokenId === q.get("tokenId"));
    if (q.get("source")) list = list.filter((e) => e.source === q.get("source"));
    if (q.get("targetId")) list = list.filter((e) => e.targetId === q.get("targetId"));
    const items = list.slice(offset, offset + limit).map(({ changedSince: _c, ...e }) => e);
    return { json: { items, nextCursor: offset + limit < list.length ? String(offset + limit) : null } };
  });

  const undoOne = (id, force) => {
    const e = state.activity.entries.find((x) => x.id === id);
    if (!e) return { status: 404, code: "NOT_FOUND", message: "Entry not found" };
    if (!e.undoable || e.undoneAt) return { status: 400, code: "NOT_UNDOABLE", message: "This change can't be undone" };
    if (e.changedSince && !force) return { status: 409, code: "UNDO_CONFLICT", message: "This changed since" };
    e.undoneAt = new Date().toISOString();
    return null;
  };

  server.route("POST", "/api/v1/workspaces/:ws/activity/undo", (req) => {
    if (!signedIn(req)) return refuse();
    const ids = Array.isArray(req.body?.ids) ? req.body.ids : [];
    for (let i = 0; i < ids.length; i++) {
      const failed = undoOne(ids[i], req.body?.force === true);
      if (failed) return { json: { failed: { id: ids[i], code: failed.code, message: failed.message }, notRun: ids.slice(i + 1) } };
    }
    return { json: { notRun: [] } };
  });

  server.route("POST", "/api/v1/workspaces/:ws/activity/:id/undo", (req) => {
    if (!signedIn(req)) return refuse();
    const failed = undoOne(req.params.id, req.body?.force === true);
    return failed ? errorReply(failed.status, failed.code, failed.message) : { json: { ok: true } };
  });

  return server;
}
