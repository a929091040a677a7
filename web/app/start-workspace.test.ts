import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { createNode, getNode, trashNode } from "@/content/index-doc";
import { setLastOpened } from "@/content/user-doc";
import { indexDocName, pageDocName, userDocName } from "@/content/names";
import { fragmentToTree, blockTexts } from "@/content/blocks";
import { WorkspaceRegistry } from "@/app/workspace-registry";
import { createLocalWorkspace, resolveStartWorkspace } from "@/app/start-workspace";
import { MemoryStore } from "@/sync/test-fakes";

const directLock = <T,>(_n: string, fn: () => Promise<T>) => fn();

async function load(store: MemoryStore, name: string): Promise<Y.Doc> {
  const doc = new Y.Doc();
  const u = await store.loadDoc(name);
  if (u) Y.applyUpdate(doc, u);
  return doc;
}

async function edit(store: MemoryStore, name: string, fn: (doc: Y.Doc) => void) {
  const doc = await load(store, name);
  const before = Y.encodeStateVector(doc);
  fn(doc);
  await store.appendUpdates(name, [Y.encodeStateAsUpdate(doc, before)]);
}

describe("start workspace", () => {
  it("an empty registry goes to setup", async () => {
    const store = new MemoryStore();
    expect(await resolveStartWorkspace(store, new WorkspaceRegistry(store, directLock))).toEqual({ kind: "setup" });
  });

  it("a new workspace lands on its welcome page, with the welcome text in the page document", async () => {
    const store = new MemoryStore();
    const registry = new WorkspaceRegistry(store, directLock);
    const target = await createLocalWorkspace(store, registry, "   ");
    if (target.kind !== "page") throw new Error("expected a page");
    const [ws] = await registry.listWorkspaces();
    expect(ws.name).toBe("My Notes");
    const index = await load(store, indexDocName(ws.id));
    expect(getNode(index, target.pageId)?.kind).toBe("page");
    const page = await load(store, pageDocName(ws.id, target.pageId));
    const text = blockTexts(fragmentToTree(page.getXmlFragment("content")));
    expect(JSON.stringify(text).length).toBeGreaterThan(20);
  });

  it("opens the last workspace at its last page, skipping removed ones and trashed pages", async () => {
    const store = new MemoryStore();
    const registry = new WorkspaceRegistry(store, directLock);
    const user = await registry.ensureLocalUser();
    const a = await registry.createWorkspace("A");
    const b = await registry.createWorkspace("B");
    let pageId = "";
    await edit(store, indexDocName(b.id), (d) => (pageId = createNode(d, { title: "P" }).id));
    await edit(store, userDocName(b.id, user.id), (d) => setLastOpened(d, pageId));
    await store.setMeta("last_workspace", b.id);
    expect(await resolveStartWorkspace(store, registry)).toEqual({ kind: "page", workspaceId: b.id, pageId });

    await edit(store, indexDocName(b.id), (d) => trashNode(d, pageId));
    expect(await resolveStartWorkspace(store, registry)).toEqual({ kind: "workspace", workspaceId: b.id });

    await registry.addWorkspace({ id: b.id, name: "B", server: true });
    await registry.setAccess(b.id, { removed: true });
    expect(await resolveStartWorkspace(store, registry)).toEqual({ kind: "workspace", workspaceId: a.id });
  });
});

describe("creating a workspace on the server", () => {
  const refusal = (status: number, code?: string) => Object.assign(new Error("refused"), { status, code });
  it.each([
    ["created on the server", null, true, false],
    ["the server is unreachable: kept on this device", refusal(0), false, true],
    ["the server refuses otherwise: kept on this device", refusal(403, "FORBIDDEN"), false, true],
  ])("%s", async (_what, failure, onServer, notified) => {
    const store = new MemoryStore();
    const registry = new WorkspaceRegistry(store, directLock);
    let failed = false;
    const target = await createLocalWorkspace(store, registry, "Team", {
      accountId: "acct-1",
      create: async () => {
        if (failure) throw failure;
      },
      onFailed: () => (failed = true),
    });
    const [ws] = await registry.listWorkspaces();
    expect(target.kind !== "setup" && ws.id === target.workspaceId).toBe(true);
    expect(ws.server === true && ws.accountId === "acct-1").toBe(onServer);
    expect(failed).toBe(notified);
  });

  it("a suspended account makes no workspace at all", async () => {
    const store = new MemoryStore();
    const registry = new WorkspaceRegistry(store, directLock);
    const create = async () => {
      throw refusal(403, "ACCOUNT_SUSPENDED");
    };
    await expect(createLocalWorkspace(store, registry, "Team", { accountId: "acct-1", create })).rejects.toMatchObject({ code: "ACCOUNT_SUSPENDED" });
    expect(await registry.listWorkspaces()).toEqual([]);
  });
});
