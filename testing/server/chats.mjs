// Assistant chats of the local Norvane server, kept per workspace and per
// user (only the user sees them): GET, DELETE :ws/ai/chats (list, delete
// all) and GET, PUT, DELETE :ws/ai/chats/:id.
//
// A PUT is refused with 409 "CHAT_CONFLICT" (its body carries the stored
// `updatedAt`) when the stored copy is not older than the upload or holds a
// message the upload lacks: the uploader then merges and sends again. Over
// 2000 messages or a message over 64000 characters answers 400 "CHAT_INVALID";
// a body over 1048576 bytes 413 "CHAT_TOO_LARGE", before it is read.
//
// Test controls (`server.chats`): `fail(status, code?, times?)` makes the next
// chat requests answer that status (`clearFails()` ends that); `threads(ws,
// userId)` is the stored map (id -> thread); `requests` counts calls by
// method.
const MAX_BODY = 1048576;
const MAX_MESSAGES = 2000;
const MAX_CONTENT = 64000;
const LIST_LIMIT = 200;

/**
 * @param {{ route(method: string, re: RegExp, handler: Function): void, json: Function, error: Function,
 *   roleOf(ws: string, user: string): string | null }} ctx
 */
export function addChatRoutes(ctx) {
  const { route, json, error, roleOf } = ctx;
  /** "<ws>\0<user>" -> Map<id, thread> */
  const stored = new Map();
  const faults = [];
  const requests = { GET: 0, PUT: 0, DELETE: 0 };

  const threadsOf = (ws, user) => {
    const key = `${ws}\0${user}`;
    let m = stored.get(key);
    if (!m) stored.set(key, (m = new Map()));
    return m;
  };
  const header = (t) => ({
    id: t.id,
    title: t.title,
    createdAt: t.createdAt,
    updatedAt: t.updatedAt,
    messageCount: t.messages.length,
    byteSize: Buffer.byteLength(JSON.stringify(t)),
  });

  /** Answers the planned fault or a missing membership; true when it answered. */
  const refused = (req, res, ws, user) => {
    requests[req.method] = (requests[req.method] ?? 0) + 1;
    const f = faults[0];
    if (f) {
      if (--f.times <= 0) faults.shift();
      error(res, f.status, f.code, `Planned failure ${f.status}`);
      return true;
    }
    if (!roleOf(ws, user.id)) {
      error(res, 403, "FORBIDDEN", "Not a member of this workspace");
      return true;
    }
    return false;
  };

  const base = /^\/api\/v1\/workspaces\/([^/]+)\/ai\/chats$/;
  const one = /^\/api\/v1\/workspaces\/([^/]+)\/ai\/chats\/([^/]+)$/;

  route("GET", base, ({ req, res, params: [ws], user }) => {
    if (refused(req, res, ws, user)) return;
    const list = [...threadsOf(ws, user.id).values()].sort((a, b) => b.updatedAt - a.updatedAt).slice(0, LIST_LIMIT);
    json(res, 200, list.map(header));
  });

  route("DELETE", base, ({ req, res, params: [ws], user }) => {
    if (refused(req, res, ws, user)) return;
    const m = threadsOf(ws, user.id);
    const deleted = m.size;
    m.clear();
    json(res, 200, { deleted });
  });

  route("GET", one, ({ req, res, params: [ws, id], user }) => {
    if (refused(req, res, ws, user)) return;
    const t = threadsOf(ws, user.id).get(id);
    if (!t) return error(res, 404, "NOT_FOUND", "Chat not found");
    json(res, 200, { ...header(t), contextPageIds: t.contextPageIds, messages: t.messages, ...(t.summary ? { summary: t.summary } : {}) });
  });

  route("DELETE", one, ({ req, res, params: [ws, id], user }) => {
    if (refused(req, res, ws, user)) return;
    const m = threadsOf(ws, user.id);
    if (!m.delete(id)) return error(res, 404, "NOT_FOUND", "Chat not found");
    res.writeHead(204).end();
  });

  route("PUT", one, async ({ req, res, params: [ws, id], user }) => {
    if (refused(req, res, ws, user)) return;
    if (Number(req.headers["content-length"] ?? 0) > MAX_BODY) return error(res, 413, "CHAT_TOO_LARGE", "This chat is too large to save");
    const chunks = [];
    let size = 0;
    for await (const c of req) {
      size += c.length;
      if (size > MAX_BODY) return error(res, 413, "CHAT_TOO_LARGE", "This chat is too large to save");
      chunks.push(c);
    }
    let b;
    try {
      b = JSON.parse(Buffer.concat(chunks).toString("utf8"));
    } catch {
      return error(res, 400, "BAD_REQUEST", "The body is not JSON");
    }
    const whole = (v) => Number.isInteger(v) && v >= 0;
    if (!b || typeof b !== "object" || typeof b.title !== "string" || !whole(b.createdAt) || !whole(b.updatedAt) || !Array.isArray(b.messages))
      return error(res, 400, "BAD_REQUEST", "A chat needs a title, times and messages");
    if (b.messages.length > MAX_MESSAGES || b.messages.some((m) => typeof m?.content !== "string" || m.content.length > MAX_CONTENT || typeof m.id !== "string"))
      return error(res, 400, "CHAT_INVALID", "This chat has too many or too long messages");
    const m = threadsOf(ws, user.id);
    const old = m.get(id);
    if (old) {
      const sent = new Set(b.messages.map((x) => x.id));
      if (old.updatedAt >= b.updatedAt || old.messages.some((x) => !sent.has(x.id)))
        return json(res, 409, { error: { code: "CHAT_CONFLICT", message: "This chat changed on another device" }, updatedAt: old.updatedAt });
    }
    const thread = {
      id,
      title: b.title.slice(0, 300),
      createdAt: b.createdAt,
      updatedAt: b.updatedAt,
      contextPageIds: Array.isArray(b.contextPageIds) ? b.contextPageIds.filter((x) => typeof x === "string").slice(0, 5) : [],
      messages: b.messages,
      ...(b.summary && typeof b.summary === "object" ? { summary: b.summary } : {}),
    };
    m.set(id, thread);
    json(res, 200, header(thread));
  });

  return {
    requests,
    threads: (ws, userId) => threadsOf(ws, userId),
    fail(status, code = "PLANNED", times = Infinity) {
      faults.push({ status, code, times });
    },
    clearFails() {
      faults.length = 0;
    },
  };
}
