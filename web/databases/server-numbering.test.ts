import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { startTestServer, type TestServer } from "../../testing/server/index.mjs";
import { rowsMap } from "./doc";
import { addRow } from "./rows";
import { addProperty, setPropertyPrefix } from "./schema";
import { createEncryptedNumbering, databasePath } from "./server-numbering";
import { makeDatabase } from "./test-fixtures";

let server: TestServer;
beforeAll(async () => {
  server = await startTestServer();
});
afterAll(() => server.close());
beforeEach(() => server.reset());

describe("numbering an encrypted database through the server", () => {
  it("sends a changed configuration and applies the numbers it gets back", async () => {
    const w = makeDatabase();
    const numbering = createEncryptedNumbering({ ...w, workspaceId: "ws1", request: server.fetcher() });
    const a = addRow(w.ctx);
    server.route("PUT", "/api/v1/workspaces/:ws/databases/:db/numbering", (req) => ({ body: { [a]: 1 } }));
    const id = addProperty(w.db, { name: "ID", type: "unique_id" });
    await numbering.propertiesChanged();
    expect(server.requests.map((r) => [r.method, r.params.db, r.body])).toEqual([["PUT", w.dbId, { enabled: true, prefix: "" }]]);
    expect(rowsMap(w.db).get(a)!.get("number")).toBe(1);
    await numbering.propertiesChanged();
    expect(server.requests).toHaveLength(1);
    setPropertyPrefix(w.db, id, "nv");
    await numbering.propertiesChanged();
    expect(server.requests[1].body).toEqual({ enabled: true, prefix: "NV" });
  });

  it("resends after a failure and fetches numbers once per burst of row changes", async () => {
    const w = makeDatabase();
    addProperty(w.db, { name: "ID", type: "unique_id" });
    const numbering = createEncryptedNumbering({ ...w, workspaceId: "ws1", request: server.fetcher() });
    let calls = 0;
    const rows: string[] = [];
    server.route("GET", "/api/v1/workspaces/:ws/databases/:db/numbers", async () => {
      calls++;
      await new Promise((r) => setTimeout(r, 20));
      return { body: Object.fromEntries(rows.map((id, i) => [id, i + 1])) };
    });
    rows.push(addRow(w.ctx), addRow(w.ctx));
    await Promise.all([numbering.rowsChanged(), numbering.rowsChanged(), numbering.rowsChanged()]);
    expect(calls).toBe(2);
    expect(rows.map((id) => rowsMap(w.db).get(id)!.get("number"))).toEqual([1, 2]);
    await numbering.rowsChanged();
    expect(calls).toBe(2);

    server.route("PUT", "/api/v1/workspaces/:ws/databases/:db/numbering", () => ({ status: 500 }));
    const id = w.snap().properties.find((p) => p.type === "unique_id")!.id;
    setPropertyPrefix(w.db, id, "AB");
    await numbering.propertiesChanged();
    await numbering.propertiesChanged();
    expect(server.requests.filter((r) => r.method === "PUT")).toHaveLength(2);
  });

  it("checks and encodes the ids in the request path", () => {
    expect(() => databasePath("w s", "d", "numbers")).toThrow('Invalid workspace id: "w s"');
    expect(() => databasePath("..", "d", "numbers")).toThrow("Invalid workspace id");
    expect(() => databasePath("ws", "a/b c", "numbers")).toThrow("Invalid database id");
    expect(databasePath("ws?x", "../d#1/", "numbering")).toBe("/api/v1/workspaces/ws%3Fx/databases/..%2Fd%231%2F/numbering");
  });
});
