import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { startTestServer, type TestServer } from "../../testing/server/server.mjs";
import { rowsMap } from "./doc";
import { addRow } from "./rows";
import { addProperty, setPropertyPrefix } from "./schema";
import { createEncryptedNumbering, databasePath } from "./server-numbering";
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
