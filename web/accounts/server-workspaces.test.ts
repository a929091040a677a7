import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startTestServer, type TestServer } from "../../testing/server/server.mjs";
import { WorkspaceRegistry } from "@/app/workspace-registry";
import { MemoryStore } from "@/sync/test-fakes";
import { reconcile, type ServerWorkspace } from "@/accounts/server-workspaces";

let server: TestServer;
let list: ServerWorkspace[] = [];
beforeAll(async () => {
  server = await startTestServer();
  server.route("GET", "/api/v1/workspaces", () => ({ json: list }));
});
afterAll(() => server.close());

const fetchList = async () => (await (await fetch(`${server.origin}/api/v1/workspaces`)).json()) as ServerWorkspace[];

describe("registry reconcile", () => {
  it("adds, corrects, marks removed and brings back, never touching local workspaces", async () => {
    const store = new MemoryStore();
    const registry = new WorkspaceRegistry(store, (_n, fn) => fn());
    await registry.addWorkspace({ id: "same", name: "Mine", createdAt: 1 });
    await registry.addWorkspace({ id: "old", name: "Old", server: true, accountId: "acc", role: "member" });
    list = [
      { id: "team", name: "Team", createdAt: "2026-01-02T00:00:00.000Z", role: "viewer" },
      { id: "same", name: "Server twin", role: "owner" },
    ];
    expect(await reconcile(store, registry, "acc", fetchList)).toEqual({ added: ["team"], removed: ["old"] });
    const after = await registry.listWorkspaces();
    expect(after.find((w) => w.id === "same")).toEqual({ id: "same", name: "Mine", createdAt: 1 });
    expect(after.find((w) => w.id === "team")).toMatchObject({ server: true, accountId: "acc", role: "viewer", createdAt: Date.parse("2026-01-02") });
    expect(after.find((w) => w.id === "old")?.removed).toBe(true);
    expect(store.meta.get("account.signed_out")).toBe(false);

    list = [...list, { id: "old", name: "Old", role: "admin" }];
    expect(await reconcile(store, registry, "acc", fetchList)).toEqual({ added: [], removed: [] });
    const back = (await registry.listWorkspaces()).find((w) => w.id === "old");
    expect(back).toMatchObject({ role: "admin" });
    expect(back?.removed).toBeUndefined();
  });
});
