import { afterEach, beforeEach, describe, expect, it } from "vitest";
import * as Y from "yjs";
import { setEncrypted } from "@/content/index-doc";
import { startTestServer, type TestServer } from "../../testing/server/server.mjs";
import { addNumberRoutes } from "../../testing/server/numbers.mjs";
import { rowsMap } from "./doc";
import { addRow } from "./rows";
import { addProperty, setPropertyPrefix } from "./schema";
import { createEncryptedNumbering, databasePath, followEncryptedNumbering } from "./server-numbering";
import { makeDatabase } from "./test-fixtures";

let server: TestServer;
let sent: { method: string; db: string; body: unknown }[];
beforeEach(async () => {
  server = await startTestServer();
  sent = [];
});
afterEach(() => server.close());

/** A request function shaped like the app's REST helper: resolves on 2xx, throws otherwise. */
const request = () => async (path: string, init?: RequestInit) => {
  const res = await fetch(server.origin + path, init);
  if (!res.ok) throw new Error(`Request failed (${res.status})`);
  return res;
};

describe("numbering an encrypted database through the server", () => {
  it("sends a changed configuration and applies the numbers it gets back", async () => {
    const w = makeDatabase();
    const numbering = createEncryptedNumbering({ ...w, workspaceId: "ws1", request: request() });
    const a = addRow(w.ctx);
    server.route("PUT", "/api/v1/workspaces/:ws/databases/:db/numbering", (req) => {
      sent.push({ method: req.method, db: req.params.db, body: req.body });
      return { json: { [a]: 1 } };
    });
    const id = addProperty(w.db, { name: "ID", type: "unique_id" });
    await numbering.propertiesChanged();
    expect(sent).toEqual([{ method: "PUT", db: w.dbId, body: { enabled: true, prefix: "" } }]);
    expect(rowsMap(w.db).get(a)!.get("number")).toBe(1);
    await numbering.propertiesChanged();
    expect(sent).toHaveLength(1);
    setPropertyPrefix(w.db, id, "nv");
    await numbering.propertiesChanged();
    expect(sent[1].body).toEqual({ enabled: true, prefix: "NV" });
  });

  it("resends after a failure and fetches numbers once per burst of row changes", async () => {
    const w = makeDatabase();
    addProperty(w.db, { name: "ID", type: "unique_id" });
    const numbering = createEncryptedNumbering({ ...w, workspaceId: "ws1", request: request() });
    let calls = 0;
    const rows: string[] = [];
    server.route("GET", "/api/v1/workspaces/:ws/databases/:db/numbers", async () => {
      calls++;
      await new Promise((r) => setTimeout(r, 20));
      return { json: Object.fromEntries(rows.map((id, i) => [id, i + 1])) };
    });
    rows.push(addRow(w.ctx), addRow(w.ctx));
    await Promise.all([numbering.rowsChanged(), numbering.rowsChanged(), numbering.rowsChanged()]);
    expect(calls).toBe(2);
    expect(rows.map((id) => rowsMap(w.db).get(id)!.get("number"))).toEqual([1, 2]);
    await numbering.rowsChanged();
    expect(calls).toBe(2);

    server.route("PUT", "/api/v1/workspaces/:ws/databases/:db/numbering", (req) => {
      sent.push({ method: req.method, db: req.params.db, body: req.body });
      return { status: 500 };
    });
    const id = w.snap().properties.find((p) => p.type === "unique_id")!.id;
    setPropertyPrefix(w.db, id, "AB");
    await numbering.propertiesChanged();
    await numbering.propertiesChanged();
    expect(sent).toHaveLength(2);
  });

  it("checks and encodes the ids in the request path", () => {
    expect(() => databasePath("w s", "d", "numbers")).toThrow('Invalid workspace id: "w s"');
    expect(() => databasePath("..", "d", "numbers")).toThrow("Invalid workspace id");
    expect(() => databasePath("ws", "a/b c", "numbers")).toThrow("Invalid database id");
    expect(databasePath("ws?x", "../d#1/", "numbering")).toBe("/api/v1/workspaces/ws%3Fx/databases/..%2Fd%231%2F/numbering");
  });
});

type Reply = { status?: number; body?: unknown };

/** The local Norvane server's numbering routes, answered in process over the index document `index`. */
function numberServer(index: Y.Doc, roleOf: (user: string) => string | null = () => "editor") {
  const routes: { method: string; re: RegExp; handler: (c: { req: unknown; res: unknown; user: { id: string }; params: string[] }) => unknown }[] = [];
  const calls: string[] = [];
  const controls = addNumberRoutes({
    route: (method, re, handler) => routes.push({ method, re, handler }),
    json: (res, status, body) => Object.assign(res as Reply, { status, body }),
    error: (res, status, code) => Object.assign(res as Reply, { status, body: { error: { code } } }),
    readJson: async (req) => (req as { body?: unknown }).body,
    roleOf: (_ws, user) => roleOf(user),
    docState: (name) => (name === "ws:ws1:index" ? Y.encodeStateAsUpdate(index) : null),
  });
  const serve = async (path: string, init: RequestInit = {}, user = "u1") => {
    const method = init.method ?? "GET";
    const route = routes.find((r) => r.method === method && r.re.test(path))!;
    const res: Reply = {};
    const req = { body: typeof init.body === "string" ? JSON.parse(init.body) : undefined };
    await route.handler({ req, res, user: { id: user }, params: route.re.exec(path)!.slice(1).map(decodeURIComponent) });
    return res;
  };
  const request = async (path: string, init?: RequestInit) => {
    calls.push(`${init?.method ?? "GET"} ${path.slice(path.lastIndexOf("/") + 1)}`);
    const res = await serve(path, init);
    if ((res.status ?? 500) >= 300) throw new Error(`Request failed (${res.status})`);
    return new Response(JSON.stringify(res.body));
  };
  return { controls, serve, request, calls };
}

const numberOf = (db: Y.Doc, id: string) => rowsMap(db).get(id)?.get("number");
const settled = async (check: () => boolean) => {
  for (let i = 0; i < 200 && !check(); i++) await new Promise((r) => setTimeout(r, 5));
  expect(check()).toBe(true);
};

describe("an open encrypted database on the local server", () => {
  it("asks nothing for a plain database, and numbers an encrypted one's rows oldest first, then new rows and changed settings", async () => {
    const w = makeDatabase();
    const id = addProperty(w.db, { name: "ID", type: "unique_id" });
    const second = addRow(w.at(2000));
    const first = addRow(w.at(1000));
    const local = numberServer(w.index);
    await local.serve(databasePath("ws1", w.dbId, "numbering"), { method: "PUT", body: JSON.stringify({ enabled: true, prefix: "" }) });

    const stop = followEncryptedNumbering({ ...w, workspaceId: "ws1", request: local.request, delayMs: 5 });
    addRow(w.at(3000));
    await new Promise((r) => setTimeout(r, 30));
    expect(local.calls).toEqual([]);

    setEncrypted(w.index, [w.dbId], true);
    await settled(() => numberOf(w.db, second) === 2);
    expect(numberOf(w.db, first)).toBe(1);

    const third = addRow(w.at(4000));
    await settled(() => numberOf(w.db, third) === 4);
    setPropertyPrefix(w.db, id, "nv");
    await settled(() => local.controls.of("ws1", w.dbId)?.prefix === "NV");
    expect(local.controls.of("ws1", w.dbId)!.numbers[first]).toBe(1);
    stop();
    const calls = local.calls.length;
    addRow(w.at(5000));
    await new Promise((r) => setTimeout(r, 30));
    expect(local.calls).toHaveLength(calls);
  });

  it("asks again while a new row has not reached the server's index yet", async () => {
    const w = makeDatabase();
    addProperty(w.db, { name: "ID", type: "unique_id" });
    setEncrypted(w.index, [w.dbId], true);
    const first = addRow(w.at(1000));
    // The server's copy of the index, which synchronisation brings up to date later.
    const onServer = new Y.Doc();
    Y.applyUpdate(onServer, Y.encodeStateAsUpdate(w.index));
    const local = numberServer(onServer);
    await local.serve(databasePath("ws1", w.dbId, "numbering"), { method: "PUT", body: JSON.stringify({ enabled: true, prefix: "" }) });

    const stop = followEncryptedNumbering({ ...w, workspaceId: "ws1", request: local.request, delayMs: 5, retryMs: 10, retryMaxMs: 40 });
    await settled(() => numberOf(w.db, first) === 1);
    const late = addRow(w.at(2000));
    await settled(() => local.calls.filter((c) => c === "GET numbers").length >= 4);
    expect(numberOf(w.db, late)).toBeUndefined();
    // The row arrives on the server; nothing changes on this device, yet it gets its number.
    Y.applyUpdate(onServer, Y.encodeStateAsUpdate(w.index));
    await settled(() => numberOf(w.db, late) === 2);
    const asked = local.calls.length;
    await new Promise((r) => setTimeout(r, 100));
    expect(local.calls).toHaveLength(asked);
    stop();
  });

  it("sends the settings as it opens, and again after a failed send, with no change on this device", async () => {
    const w = makeDatabase();
    addProperty(w.db, { name: "ID", type: "unique_id" });
    setEncrypted(w.index, [w.dbId], true);
    const row = addRow(w.at(1000));
    // The server never got the settings; its first answer fails.
    const local = numberServer(w.index);
    let failures = 1;
    const request = async (path: string, init?: RequestInit) => {
      if (failures-- > 0) throw new Error("Request failed (503)");
      return local.request(path, init);
    };
    const stop = followEncryptedNumbering({ ...w, workspaceId: "ws1", request, delayMs: 5, retryMs: 10, retryMaxMs: 40 });
    await settled(() => numberOf(w.db, row) === 1);
    expect(local.controls.of("ws1", w.dbId)).toMatchObject({ enabled: true, prefix: "" });
    expect(local.calls[0]).toBe("PUT numbering");
    stop();
  });

  it.each([
    { what: "a viewer's settings", role: "viewer", method: "PUT", body: { enabled: true, prefix: "" }, status: 403 },
    { what: "a non-member's numbers", role: null, method: "GET", body: undefined, status: 403 },
    { what: "settings without enabled", role: "editor", method: "PUT", body: { prefix: "" }, status: 400 },
    { what: "a prefix the program never writes", role: "editor", method: "PUT", body: { enabled: true, prefix: "nv-1" }, status: 400 },
    { what: "numbers while numbering is off", role: "editor", method: "GET", body: undefined, status: 200 },
  ])("the server answers $what with $status and numbers nothing", async ({ role, method, body, status }) => {
    const w = makeDatabase();
    addRow(w.ctx);
    const local = numberServer(w.index, () => role);
    const leaf = method === "PUT" ? "numbering" : "numbers";
    const res = await local.serve(databasePath("ws1", w.dbId, leaf), { method, ...(body ? { body: JSON.stringify(body) } : {}) });
    expect(res.status).toBe(status);
    if (status === 200) expect(res.body).toEqual({});
    expect(local.controls.of("ws1", w.dbId)?.numbers ?? {}).toEqual({});
  });
});
