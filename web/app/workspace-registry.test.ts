import { describe, expect, it } from "vitest";
import { decideStart } from "@/app/start-decision";
import { WorkspaceRegistry } from "@/app/workspace-registry";
import { MemoryStore } from "@/sync/test-fakes";

/** A lock that serialises like the web engine's, so interleavings are real. */
function realLock() {
  let chain: Promise<unknown> = Promise.resolve();
  return <T,>(_name: string, fn: () => Promise<T>): Promise<T> => {
    const run = chain.then(fn);
    chain = run.catch(() => {});
    return run;
  };
}

describe("WorkspaceRegistry", () => {
  it("two tabs creating at once both end up in the list", async () => {
    const store = new MemoryStore();
    const lock = realLock();
    const a = new WorkspaceRegistry(store, lock);
    const b = new WorkspaceRegistry(store, lock);
    await Promise.all([a.createWorkspace("One"), b.createWorkspace("Two")]);
    expect((await a.listWorkspaces()).map((w) => w.name).sort()).toEqual(["One", "Two"]);
  });

  it("validates names and ids with the user's texts, writing nothing", async () => {
    const store = new MemoryStore();
    const r = new WorkspaceRegistry(store, realLock());
    await expect(r.createWorkspace("   ")).rejects.toThrow("Workspace name is required");
    await expect(r.addWorkspace({ id: "", name: "x" })).rejects.toThrow("Workspace id is required");
    const w = await r.createWorkspace("  Notes  ");
    expect(w.name).toBe("Notes");
    await expect(r.renameWorkspace(w.id, " ")).rejects.toThrow("Workspace name is required");
    expect((await r.listWorkspaces()).map((x) => x.name)).toEqual(["Notes"]);
  });

  it("adds, replaces in place and keeps server fields only with server", async () => {
    const store = new MemoryStore();
    const r = new WorkspaceRegistry(store, realLock(), () => 100);
    await r.createWorkspace("First");
    await r.addWorkspace({ id: "srv", name: "Team", server: true, role: "member", createdAt: 5 });
    expect((await r.listWorkspaces())[1]).toEqual({ id: "srv", name: "Team", createdAt: 5, server: true, role: "member" });
    await r.setAccess("srv", { removed: true });
    await r.addWorkspace({ id: "srv", name: "Team 2", accountId: "acc" });
    const list = await r.listWorkspaces();
    expect(list.map((w) => w.name)).toEqual(["First", "Team 2"]);
    expect(list[1]).toEqual({ id: "srv", name: "Team 2", createdAt: 5, server: true, accountId: "acc", role: "member", removed: true });
    await r.setServer("srv", null);
    expect((await r.listWorkspaces())[1]).toEqual({ id: "srv", name: "Team 2", createdAt: 5 });
  });

  it("setAccess with nothing new writes nothing", async () => {
    const store = new MemoryStore();
    const r = new WorkspaceRegistry(store, realLock());
    await r.addWorkspace({ id: "s", name: "S", server: true, role: "viewer" });
    let writes = 0;
    const set = store.setMeta.bind(store);
    store.setMeta = async (k, v) => {
      writes++;
      return set(k, v);
    };
    await r.setAccess("s", { role: "viewer" });
    expect(writes).toBe(0);
  });

  it("creates the local user once", async () => {
    const store = new MemoryStore();
    const r = new WorkspaceRegistry(store, realLock());
    const [a, b] = await Promise.all([r.ensureLocalUser(), r.ensureLocalUser()]);
    expect(a).toBe(b);
    expect(a.name).toBe("Me");
    expect((await new WorkspaceRegistry(store, realLock()).ensureLocalUser()).id).toBe(a.id);
  });
});

describe("start decision", () => {
  it.each([
    [undefined, "signed-in", null, "wait"],
    [null, "signed-out", "0", "local"],
    [{ hasUsers: true }, "failed", null, "local"],
    [{ hasUsers: true }, "loading", null, "wait"],
    [{ hasUsers: true }, "signed-in", null, "local"],
    [{ hasUsers: true }, "signed-out", "1", "local"],
    [{ hasUsers: true }, "signed-out", "0", "sign-in"],
    [{ hasUsers: false }, "loading", "1", "local"],
    [{ hasUsers: false }, "signed-out", null, "admin-setup"],
  ] as const)("server %j, session %s, continue %s -> %s", (server, session, continueLocal, expected) => {
    expect(decideStart({ server, session, continueLocal })).toBe(expected);
  });
});
