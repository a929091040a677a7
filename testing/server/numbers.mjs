// Row numbers of end-to-end encrypted databases on the local Norvane server:
// PUT :ws/databases/{id}/numbering and GET :ws/databases/{id}/numbers. The
// server cannot read such a database's document, so the device sends its
// numbering settings, and the server numbers the database's rows as the
// workspace's index document (which stays readable) lists them: oldest first,
// each row keeping the number it was given once.
import * as Y from "yjs";

const MAX_NUMBER = 2147483647;
/** Empty, or a letter then up to nine letters or digits, upper-cased (as the program writes them). */
const PREFIX = /^(?:[A-Z][A-Z0-9]{0,9})?$/;

/**
 * @param {{ route(method: string, re: RegExp, handler: (c: any) => any): void, json: Function, error: Function,
 *   readJson(req: any): Promise<any>, roleOf(ws: string, user: string): string | null,
 *   docState(name: string): Uint8Array | null }} ctx
 */
export function addNumberRoutes(ctx) {
  /** `${ws}/${db}` -> { enabled, prefix, numbers: Map<rowId, number>, next } */
  const databases = new Map();
  const stateOf = (ws, db) => {
    const key = `${ws}/${db}`;
    let s = databases.get(key);
    if (!s) databases.set(key, (s = { enabled: false, prefix: "", numbers: new Map(), next: 1 }));
    return s;
  };

  /** The database's rows in the index, oldest first. */
  const rowsOf = (ws, db) => {
    const state = ctx.docState(`ws:${ws}:index`);
    if (!state) return [];
    const doc = new Y.Doc();
    Y.applyUpdate(doc, state);
    const rows = [];
    doc.getMap("nodes").forEach((node, id) => {
      if (!(node instanceof Y.Map) || node.get("parentId") !== db) return;
      const kind = node.get("kind");
      if (kind === "folder" || kind === "database") return;
      const createdAt = node.get("createdAt");
      rows.push({ id, createdAt: typeof createdAt === "number" && Number.isFinite(createdAt) ? createdAt : 0 });
    });
    doc.destroy();
    return rows.sort((a, b) => a.createdAt - b.createdAt || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  };

  /** Numbers every row that has none yet and answers the whole map. */
  const number = (ws, db) => {
    const s = stateOf(ws, db);
    if (!s.enabled) return {};
    for (const row of rowsOf(ws, db)) {
      if (s.numbers.has(row.id) || s.next > MAX_NUMBER) continue;
      s.numbers.set(row.id, s.next++);
    }
    return Object.fromEntries(s.numbers);
  };

  const allowed = (res, ws, user, write) => {
    const role = ctx.roleOf(ws, user.id);
    if (!role) return ctx.error(res, 403, "FORBIDDEN", "Not a member of this workspace"), false;
    if (write && role === "viewer") return ctx.error(res, 403, "FORBIDDEN", "Viewers can't change this database"), false;
    return true;
  };

  const path = (leaf) => new RegExp(`^/api/v1/workspaces/([^/]+)/databases/([^/]+)/${leaf}$`);

  ctx.route("PUT", path("numbering"), async ({ req, res, user, params: [ws, db] }) => {
    if (!allowed(res, ws, user, true)) return;
    const body = await ctx.readJson(req);
    const prefix = typeof body?.prefix === "string" ? body.prefix : "";
    if (typeof body?.enabled !== "boolean" || !PREFIX.test(prefix)) return ctx.error(res, 400, "BAD_REQUEST", "Send {enabled, prefix}");
    const s = stateOf(ws, db);
    s.enabled = body.enabled;
    s.prefix = prefix;
    ctx.json(res, 200, number(ws, db));
  });

  ctx.route("GET", path("numbers"), ({ res, user, params: [ws, db] }) => {
    if (!allowed(res, ws, user, false)) return;
    ctx.json(res, 200, number(ws, db));
  });

  return {
    /** The settings and numbers kept for a database (for tests). */
    of: (ws, db) => {
      const s = databases.get(`${ws}/${db}`);
      return s ? { enabled: s.enabled, prefix: s.prefix, numbers: Object.fromEntries(s.numbers) } : null;
    },
  };
}
