// Chat sync between two devices of one account, through the local Norvane
// server's chat routes.
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { createServerWorkspace, signUpAccount, startNorvaneServer, type NorvaneServer, type TestAccount } from "@/sync/test-server";
import { stubLocalStorage } from "@/platform/local-storage-fixture";

const tokens = { value: null as string | null };
vi.mock("@/platform/use-session", () => ({
  getPlatform: () => ({ tokenStore: { get: async () => tokens.value, set: async () => {}, clear: async () => {} } }),
}));
const memory = stubLocalStorage();

const { SERVER_URL_KEY } = await import("@/accounts/server");
const { chatApi } = await import("./chat-api");
const { ChatSyncEngine } = await import("./chat-sync-engine");
const { acquireChatSync } = await import("./shared-chat-sync");
const { createThreadStore, deleteServerCopies } = await import("./threads");
const { loadDeletes } = await import("./thread-storage");
const { memoryMeta } = await import("./test-meta");
type ChatThread = import("./threads").ChatThread;

let server: NorvaneServer;
let account: TestAccount;
let n = 0;
beforeAll(async () => {
  server = await startNorvaneServer();
  memory.set(SERVER_URL_KEY, server.origin);
  account = await signUpAccount(server, "kai@example.com");
  tokens.value = account.token;
});
afterAll(() => server.close());

/** One device: its own meta table, thread store and engine; `answering` names the thread being answered. */
async function device(ws: string) {
  const meta = memoryMeta();
  const store = createThreadStore(ws, meta);
  await store.ready;
  const dev = { meta, store, answering: null as string | null, engine: null as unknown as InstanceType<typeof ChatSyncEngine> };
  dev.engine = new ChatSyncEngine({ workspaceId: ws, store, meta, api: chatApi(ws), answering: (id) => id === dev.answering, delayMs: 5 });
  return dev;
}
async function workspace() {
  const ws = `chats${++n}`;
  await createServerWorkspace(server, account, ws);
  return ws;
}
const chat = (id: string, contents: string[], at = Date.now()): ChatThread => ({
  id,
  title: contents[0],
  createdAt: at,
  updatedAt: at,
  contextPageIds: [],
  messages: contents.map((c, i) => ({ id: `${id}-${i}`, role: i % 2 ? "assistant" : "user", content: c })),
});
const stored = (ws: string) => server.chats.threads(ws, account.id);
const synced = (dev: Awaited<ReturnType<typeof device>>, id: string) =>
  vi.waitFor(() => {
    const t = dev.store.get(id);
    expect(t && t.syncedAt === t.updatedAt).toBe(true);
  });

describe("chat sync", () => {
  it("uploads a changed thread, another device lists it as a stub and loads it when opened", async () => {
    const ws = await workspace();
    const a = await device(ws);
    const b = await device(ws);
    a.store.save(chat("t1", ["Plan the trip", "Sure"]));
    await synced(a, "t1");
    expect(stored(ws).get("t1")!.messages).toHaveLength(2);

    await b.engine.refresh();
    expect(b.store.get("t1")).toMatchObject({ stub: true, title: "Plan the trip", messages: [] });
    await b.engine.open("t1");
    expect(b.store.get("t1")!.stub).toBeUndefined();
    expect(b.store.get("t1")!.messages.map((m) => m.content)).toEqual(["Plan the trip", "Sure"]);
    // Nothing more to upload from b.
    expect(b.store.get("t1")!.syncedAt).toBe(b.store.get("t1")!.updatedAt);
  });

  it("merges a conflict: both devices' messages end up on the server", async () => {
    const ws = await workspace();
    const a = await device(ws);
    const b = await device(ws);
    a.store.save(chat("t", ["one", "two"], 1000));
    await synced(a, "t");
    await b.engine.refresh();
    await b.engine.open("t");
    const base = b.store.get("t")!;
    a.store.save({ ...a.store.get("t")!, updatedAt: Date.now(), messages: [...a.store.get("t")!.messages, { id: "from-a", role: "user", content: "a" }] });
    await synced(a, "t");
    b.store.save({ ...base, updatedAt: Date.now() + 5, messages: [...base.messages, { id: "from-b", role: "user", content: "b" }] });
    await synced(b, "t");
    expect(stored(ws).get("t")!.messages.map((m) => m.id)).toEqual(["t-0", "t-1", "from-a", "from-b"]);
    expect(b.store.get("t")!.messages.map((m) => m.id)).toEqual(["t-0", "t-1", "from-a", "from-b"]);
  });

  it("drops a thread deleted on another device unless it is being answered, and keeps an offline deletion until the next fetch", async () => {
    const ws = await workspace();
    const a = await device(ws);
    const b = await device(ws);
    a.store.save(chat("x", ["x"]));
    a.store.save(chat("y", ["y"]));
    await synced(a, "x");
    await synced(a, "y");
    await b.engine.refresh();
    await b.engine.open("x");
    await b.engine.open("y");

    server.chats.fail(503, "UNAVAILABLE", 1); // the DELETE does not get through
    a.store.remove("x");
    await a.engine.deleted("x");
    expect(await loadDeletes(a.meta, ws)).toEqual(["x"]);
    expect(stored(ws).has("x")).toBe(true);
    await a.engine.refresh();
    expect(stored(ws).has("x")).toBe(false);
    expect(await loadDeletes(a.meta, ws)).toEqual([]);

    a.store.remove("y");
    await a.engine.deleted("y");
    b.answering = "y";
    await b.engine.refresh();
    expect(b.store.get("x")).toBeUndefined();
    expect(b.store.get("y")!.syncedAt).toBeUndefined(); // uploaded again once the answer ends
    b.answering = null;
    b.store.save({ ...b.store.get("y")!, updatedAt: Date.now() });
    await synced(b, "y");
    expect(stored(ws).has("y")).toBe(true);
  });

  it("marks a refused thread too large, stops after a 403, and deleting the server copies keeps local threads unmarked", async () => {
    const ws = await workspace();
    const a = await device(ws);
    server.chats.fail(413, "CHAT_TOO_LARGE", 1);
    a.store.save(chat("big", ["big"]));
    await vi.waitFor(() => expect(a.store.get("big")!.tooLargeToSync).toBe(true));

    a.store.save(chat("ok", ["ok"]));
    await synced(a, "ok");
    server.chats.fail(403, "FORBIDDEN", 1);
    await a.engine.refresh();
    expect(a.engine.state.get().blocked).toBe(true);
    a.store.save({ ...a.store.get("ok")!, updatedAt: Date.now() + 10 });
    const puts = server.chats.requests.PUT;
    await new Promise((r) => setTimeout(r, 50));
    expect(server.chats.requests.PUT).toBe(puts);

    await deleteServerCopies(ws, a.meta, chatApi(ws));
    expect(stored(ws).size).toBe(0);
    // deleteServerCopies works on the workspace's shared store; this device's own store is checked through its meta table.
    const kept = [...a.meta.map].filter(([k, v]) => k.startsWith(`ai-chat:${ws}:`) && v).map(([, v]) => v as ChatThread);
    expect(kept.map((t) => t.id).sort()).toEqual(["big", "ok"]);
    expect(kept.some((t) => t.syncedAt !== undefined)).toBe(false);
  });

  it("two chat panels of one device share one engine: one upload per change, either panel's answer holds its thread back", async () => {
    const ws = await workspace();
    const meta = memoryMeta();
    const store = createThreadStore(ws, meta);
    await store.ready;
    const answering = { pane: null as string | null, screen: null as string | null };
    const deps = { workspaceId: ws, store, meta, api: chatApi(ws), delayMs: 5 };
    const pane = acquireChatSync(deps, (id) => id === answering.pane);
    const screen = acquireChatSync(deps, (id) => id === answering.screen);
    expect(screen.engine).toBe(pane.engine);

    const puts = server.chats.requests.PUT;
    store.save(chat("one", ["one", "reply"]));
    await vi.waitFor(() => expect(store.get("one")!.syncedAt).toBe(store.get("one")!.updatedAt));
    await new Promise((r) => setTimeout(r, 50));
    expect(server.chats.requests.PUT - puts).toBe(1);

    answering.screen = "two";
    store.save(chat("two", ["two"]));
    await new Promise((r) => setTimeout(r, 60));
    expect(stored(ws).has("two")).toBe(false);
    answering.screen = null;
    await vi.waitFor(() => expect(stored(ws).has("two")).toBe(true));

    // The pane closes; the screen's engine goes on. The last one closing sends what waits at once.
    pane.release();
    store.save({ ...store.get("one")!, updatedAt: Date.now() + 10 });
    await vi.waitFor(() => expect(stored(ws).get("one")!.updatedAt).toBe(store.get("one")!.updatedAt));
    store.save({ ...store.get("one")!, updatedAt: Date.now() + 20 });
    screen.release();
    await vi.waitFor(() => expect(stored(ws).get("one")!.updatedAt).toBe(store.get("one")!.updatedAt));
    const next = acquireChatSync(deps, () => false);
    expect(next.engine).not.toBe(pane.engine);
    next.release();
  });
});
