// The token and activity calls against the local test server's agent routes.
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { startTestServer, type TestServer } from "../../../testing/server/server.mjs";
import { addAgentRoutes } from "../../../testing/server/agents.mjs";
import { stubLocalStorage } from "@/platform/local-storage-fixture";

vi.mock("@/platform/use-session", () => ({
  getPlatform: () => ({ tokenStore: { get: async () => "session", set: async () => {}, clear: async () => {} } }),
}));
const memory = stubLocalStorage();

const { SERVER_URL_KEY } = await import("@/accounts/server");
const api = await import("./api");

let server: TestServer;
beforeAll(async () => {
  server = addAgentRoutes(await startTestServer(), { workspaces: [{ id: "ws1", name: "Notes" }] });
  memory.set(SERVER_URL_KEY, server.origin);
});
afterAll(() => server.close());

describe("tokens", () => {
  it("creates a token whose secret comes once, lists it without the secret, and revokes it", async () => {
    const made = await api.createToken({ name: "Laptop CLI", workspaceId: "ws1", expiresInDays: 30, scopes: ["read", "write"], dailyWriteLimit: 50 });
    expect(made.token).toMatch(/^nv_/);
    const list = await api.listTokens();
    expect(list).toHaveLength(1);
    expect(JSON.stringify(list)).not.toContain(made.token);
    expect(api.tokenDescription(list[0])).toMatch(/^Notes · Read & write · nv_.{4}… · Created .+ · Never used · Expires .+ · 0 of 50 changes in the last 24 hours$/);
    await api.revokeToken(made.id);
    expect(await api.listTokens()).toEqual([]);
  });

  it("refuses a bad limit on the server too", async () => {
    await expect(api.createToken({ name: "x", workspaceId: "ws1", expiresInDays: null, scopes: ["write"], dailyWriteLimit: 0 })).rejects.toThrow(/dailyWriteLimit/);
  });

  it.each([
    ["", undefined],
    ["  12 ", 12],
    ["1000000", 1000000],
    ["0", null],
    ["1.5", null],
    ["1000001", null],
  ])("reads the daily limit %j as %j", (text, out) => {
    expect(api.readDailyLimit(text)).toBe(out);
  });

  it.each([
    [["read", "write", "capture"], "Read & write"],
    [["write"], "Write"],
    [["read", "capture"], "Read & capture"],
    [["read"], "Read only"],
    [["capture"], "Capture only"],
  ] as const)("labels scopes %j", (scopes, label) => {
    expect(api.scopeLabel(scopes)).toBe(label);
  });

  it("a capture token shows no write count", () => {
    const t = { id: "t", name: "", workspaceId: "ws1", workspaceName: "", scopes: ["capture" as const], start: "nv_abcd", createdAt: "2026-01-02T00:00:00Z", lastUsedAt: null, expiresAt: "2026-01-03T00:00:00Z", writesLast24h: 0, dailyWriteLimit: null };
    expect(api.tokenDescription(t, Date.parse("2026-02-01T00:00:00Z"))).toBe("Unknown workspace · Capture only · nv_abcd… · Created Jan 2, 2026 · Never used · Expired Jan 3, 2026");
  });
});

describe("activity", () => {
  it("pages the log and undoes, asking again when the entry changed since", async () => {
    server.state.activity.entries = [
      { id: "a1", summary: "Edited Plan", createdAt: new Date().toISOString(), source: "chat", undoable: true, changedSince: true },
      { id: "a2", summary: "Added row", createdAt: new Date().toISOString(), source: "tok", tokenId: "t1", undoable: true },
    ];
    const first = await api.listActivity("ws1", { limit: 1 });
    expect(first.items.map((e) => e.id)).toEqual(["a1"]);
    expect(first.nextCursor).toBe("1");
    expect((await api.listActivity("ws1", { source: "chat" })).items).toHaveLength(1);
    expect(await api.undoActivity("ws1", "a1")).toBe("conflict");
    expect(await api.undoActivity("ws1", "a1", true)).toBe("done");
    expect(await api.undoActivity("ws1", "a2")).toBe("done");
    await expect(api.undoActivity("ws1", "a2")).rejects.toThrow("This change can't be undone");
  });

  it("undoes several in order on the server and names the conflict and those not run", async () => {
    server.state.activity.entries = [
      { id: "b1", summary: "Edited", createdAt: new Date().toISOString(), source: "chat", undoable: true },
      { id: "b2", summary: "Edited again", createdAt: new Date().toISOString(), source: "chat", undoable: true, changedSince: true },
      { id: "b3", summary: "Renamed", createdAt: new Date().toISOString(), source: "chat", undoable: true },
    ];
    expect(await api.undoSeveral("ws1", ["b1", "b2", "b3"])).toEqual({ failed: { id: "b2", code: "UNDO_CONFLICT", message: "This changed since" }, notRun: ["b3"] });
    expect(await api.undoSeveral("ws1", ["b2", "b3"], true)).toEqual({ notRun: [] });
    expect(server.state.activity.entries.every((e: { undoneAt?: string }) => e.undoneAt)).toBe(true);
  });
});
