import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import * as Y from "yjs";
import { createNode, getNode } from "@/content/index-doc";
import { dbDocName, indexDocName, userDocName } from "@/content/names";
import { addProperty } from "@/databases/schema";
import { addRow } from "@/databases/rows";
import { readSnapshot } from "@/databases/snapshot";
import { makeDatabase } from "@/databases/test-fixtures";
import { openNodeSqlite } from "@/store/node-sqlite";
import { migrate } from "@/store/schema";
import { createStoreApi, type Store } from "@/store/store-api";
import { createWorkerStore } from "@/store/worker-store";
import { WorkspaceRegistry } from "@/app/workspace-registry";
import { jsonBody } from "@/accounts/server";
import { historySize } from "@/content/user-doc-adopt";
import { rekeyUserDocs, UploadConflictError, uploadErrorText, uploadWorkspace, uploadWorkspaceCopy, type UploadDeps } from "@/sync/upload-workspace";
import { signUpAccount, startNorvaneServer, type NorvaneServer, type TestAccount } from "@/sync/test-server";
import { WorkspaceRequestError } from "@/accounts/server";
import { PENDING_UPLOAD_KEY, PENDING_UPLOAD_MAX_AGE_MS, readPendingUpload } from "@/sync/pending-upload";
import { stubLocalStorage } from "@/platform/local-storage-fixture";

const L = "u1";

function openStore(): Store {
  const conn = openNodeSqlite();
  migrate(conn);
  const ws = createWorkerStore(conn);
  return createStoreApi(async (op, args) => (ws.operation(op) as (...a: unknown[]) => unknown)(...args));
}

function userState(favorites: string[]): Uint8Array {
  const doc = new Y.Doc();
  const list = doc.getArray<string>("favorites");
  for (const f of favorites) list.push([f]);
  return Y.encodeStateAsUpdate(doc);
}

const favoritesOf = async (store: Store, name: string) => {
  const state = await store.loadDoc(name);
  if (!state) return null;
  const doc = new Y.Doc();
  Y.applyUpdate(doc, state);
  return doc.getArray<string>("favorites").toArray();
};

/** A local workspace made by the local user: a page, a database with a row naming them in a person cell, their user document. */
async function localWorkspace(store: Store, registry: WorkspaceRegistry, id: string) {
  const w = makeDatabase();
  const page = createNode(w.index, { kind: "page", title: "Notes", userId: L }).id;
  const who = addProperty(w.db, { name: "Who", type: "person" });
  const row = addRow(w.ctx, { cells: { [who]: [L] } });
  await store.appendUpdates(indexDocName(id), [Y.encodeStateAsUpdate(w.index)]);
  await store.appendUpdates(dbDocName(id, w.dbId), [Y.encodeStateAsUpdate(w.db)]);
  await store.appendUpdates(userDocName(id, L), [userState([page])]);
  await registry.addWorkspace({ id, name: `Workspace ${id}` });
  return { dbId: w.dbId, page, row, who };
}

async function readPeople(store: Store, workspaceId: string, f: Awaited<ReturnType<typeof localWorkspace>>) {
  const index = new Y.Doc();
  Y.applyUpdate(index, (await store.loadDoc(indexDocName(workspaceId)))!);
  const db = new Y.Doc();
  Y.applyUpdate(db, (await store.loadDoc(dbDocName(workspaceId, f.dbId)))!);
  const row = readSnapshot(db, index, f.dbId).rows.get(f.row)!;
  return { page: getNode(index, f.page)!.createdBy, rowBy: row.createdBy, editedBy: row.editedBy, who: row.cells[f.who] };
}

describe("re-keying user documents", () => {
  const cases: { name: string; stored: Record<string, string[]>; expected: string[] | null }[] = [
    { name: "the only one moves under the account", stored: { [L]: ["a", "b"] }, expected: ["a", "b"] },
    { name: "with several, the one with most history", stored: { [L]: ["a"], old: ["x", "y", "z"] }, expected: ["x", "y", "z"] },
    { name: "the account's own stays as it is", stored: { [L]: ["a"], acct: ["mine"] }, expected: ["mine"] },
    { name: "none: nothing is made", stored: {}, expected: null },
  ];
  it.each(cases)("$name", async ({ stored, expected }) => {
    const store = openStore();
    for (const [user, favs] of Object.entries(stored)) await store.appendUpdates(userDocName("w", user), [userState(favs)]);
    await rekeyUserDocs(store, "w", "acct");
    await rekeyUserDocs(store, "w", "acct");
    expect(await favoritesOf(store, userDocName("w", "acct"))).toEqual(expected);
  });

  it("keeps the history, so the account's document is the same document", async () => {
    const store = openStore();
    const state = userState(["a"]);
    await store.appendUpdates(userDocName("w", L), [state]);
    await rekeyUserDocs(store, "w", "acct");
    expect(historySize((await store.loadDoc(userDocName("w", "acct")))!)).toBe(historySize(state));
  });
});

describe("upload failure texts", () => {
  it.each<[string, unknown, string]>([
    ["no connection", new WorkspaceRequestError("x", 0), "Couldn't reach your server. Check your connection and try again."],
    ["suspended, with the server's words", new WorkspaceRequestError("m", 403, "ACCOUNT_SUSPENDED", { error: { message: "Paused by admin" } }), "Paused by admin"],
    ["suspended, without", new WorkspaceRequestError("Request failed (403)", 403, "ACCOUNT_SUSPENDED"), "Your account is suspended."],
    ["signed out meanwhile", new WorkspaceRequestError("x", 401), "Sign in again, then try once more."],
    ["refused otherwise", new WorkspaceRequestError("x", 403, "FORBIDDEN"), "Sign in again, then try once more."],
    ["anything else", new WorkspaceRequestError("A workspace needs an id and a name", 400), "A workspace needs an id and a name"],
  ])("%s", (_name, err, text) => {
    expect(uploadErrorText(err)).toBe(text);
  });
});

describe("pending upload", () => {
  const now = 1_800_000_000_000;
  const kept = stubLocalStorage();
  it.each([
    ["fresh", JSON.stringify({ workspaceId: "w", at: now - 1000 }), { workspaceId: "w", at: now - 1000 }],
    ["seven days old exactly", JSON.stringify({ workspaceId: "w", at: now - PENDING_UPLOAD_MAX_AGE_MS }), { workspaceId: "w", at: now - PENDING_UPLOAD_MAX_AGE_MS }],
    ["older than seven days", JSON.stringify({ workspaceId: "w", at: now - PENDING_UPLOAD_MAX_AGE_MS - 1 }), null],
    ["empty id", JSON.stringify({ workspaceId: "", at: now }), null],
    ["no time", JSON.stringify({ workspaceId: "w" }), null],
    ["not JSON", "{w", null],
  ])("%s", (_name, raw, expected) => {
    localStorage.setItem(PENDING_UPLOAD_KEY, raw);
    expect(readPendingUpload(now)).toEqual(expected);
    localStorage.removeItem(PENDING_UPLOAD_KEY);
  });
});

describe("uploading a local workspace to the test server", () => {
  let server: NorvaneServer;
  let account: TestAccount;
  let other: TestAccount;
  beforeAll(async () => {
    server = await startNorvaneServer();
    account = await signUpAccount(server, "ada@example.com");
    other = await signUpAccount(server, "bob@example.com");
  });
  afterAll(() => server.close());

  const deps = (store: Store, registry: WorkspaceRegistry, extra: Partial<UploadDeps> = {}): UploadDeps => {
    const call = async (path: string, init: RequestInit = {}) => {
      const res = await fetch(server.origin + path, { ...init, headers: { ...(init.headers as object), authorization: `Bearer ${account.token}` } });
      if (!res.ok) {
        const body = (await res.json().catch(() => null)) as { error?: { code?: string; message?: string } } | null;
        throw new WorkspaceRequestError(body?.error?.message ?? "failed", res.status, body?.error?.code, body);
      }
      return res.json();
    };
    return {
      store,
      registry,
      accountId: account.id,
      createOnServer: async (id, name) => void (await call("/api/v1/workspaces", { method: "POST", ...jsonBody({ id, name }) })),
      listServerWorkspaces: () => call("/api/v1/workspaces"),
      queueFiles: async () => {},
      ...extra,
    };
  };
  const setup = async () => {
    const store = openStore();
    const registry = new WorkspaceRegistry(store, (_n, fn) => fn());
    await store.setMeta("local_user", { id: L, name: "Me" });
    return { store, registry };
  };

  it("creates it under its own id, re-keys its people and lists it as the account's", async () => {
    const { store, registry } = await setup();
    const f = await localWorkspace(store, registry, "up1");
    const queued: string[] = [];
    const result = await uploadWorkspace(deps(store, registry, { queueFiles: async (id) => void queued.push(id) }), { id: "up1", name: "Mine" });
    expect(result).toEqual({ workspaceId: "up1", name: "Mine", copied: false });
    expect(server.workspaces.get("up1")?.members.get(account.id)).toBe("owner");
    expect(await readPeople(store, "up1", f)).toEqual({ page: account.id, rowBy: account.id, editedBy: account.id, who: [account.id] });
    expect(await favoritesOf(store, userDocName("up1", account.id))).toEqual([f.page]);
    expect((await registry.listWorkspaces()).find((w) => w.id === "up1")).toMatchObject({ server: true, accountId: account.id, role: "owner" });
    expect(queued).toEqual(["up1"]);
  });

  it("resumes an upload interrupted after the server created it, never offering a copy", async () => {
    const { store, registry } = await setup();
    const f = await localWorkspace(store, registry, "up2");
    const broken = deps(store, registry, { queueFiles: () => Promise.reject(new Error("gone")) });
    await expect(uploadWorkspace(broken, { id: "up2", name: "Half" })).rejects.toThrow("gone");
    const result = await uploadWorkspace(deps(store, registry), { id: "up2", name: "Half" });
    expect(result.copied).toBe(false);
    expect(await readPeople(store, "up2", f)).toMatchObject({ page: account.id, who: [account.id] });
    expect((await registry.listWorkspaces()).map((w) => w.id)).toEqual(["up2"]);
  });

  it("offers a copy for an id the server has for someone else; the copy gets a new id and the original stays local", async () => {
    const { store, registry } = await setup();
    const f = await localWorkspace(store, registry, "taken");
    await server.call("POST", "/api/v1/workspaces", { body: { id: "taken", name: "Theirs" }, token: other.token });
    await expect(uploadWorkspace(deps(store, registry), { id: "taken", name: "Mine" })).rejects.toBeInstanceOf(UploadConflictError);
    const copy = await uploadWorkspaceCopy(deps(store, registry), { id: "taken", name: "Mine" });
    expect(copy.copied).toBe(true);
    expect(copy.workspaceId).not.toBe("taken");
    expect(server.workspaces.get(copy.workspaceId)?.members.get(account.id)).toBe("owner");
    expect(await readPeople(store, copy.workspaceId, f)).toMatchObject({ page: account.id, rowBy: account.id, who: [account.id] });
    expect(await favoritesOf(store, userDocName(copy.workspaceId, account.id))).toEqual([f.page]);
    const list = await registry.listWorkspaces();
    expect(list.find((w) => w.id === "taken")?.server).toBeUndefined();
    expect(await readPeople(store, "taken", f)).toMatchObject({ page: L, who: [L] });
    expect(list.find((w) => w.id === copy.workspaceId)).toMatchObject({ server: true, accountId: account.id });
  });

  it("removes a copy the server refused from the device, leaving no half workspace", async () => {
    const { store, registry } = await setup();
    await localWorkspace(store, registry, "refused");
    server.controls.suspend(account.id);
    try {
      await expect(uploadWorkspaceCopy(deps(store, registry), { id: "refused", name: "Mine" })).rejects.toMatchObject({ status: 403 });
    } finally {
      server.controls.suspend(account.id, false);
    }
    expect((await registry.listWorkspaces()).map((w) => w.id)).toEqual(["refused"]);
    const all = await store.listDocs("ws:");
    expect(all.every((n) => n.startsWith("ws:refused:"))).toBe(true);
  });
});
