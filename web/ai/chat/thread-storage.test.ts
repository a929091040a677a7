// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { chatThreadPrefix, legacyChatKeys, removeWorkspaceChats } from "@/store/chat-meta";
import { boundThreads, loadThreads, readThread } from "./thread-storage";
import { CHATS_RESET_EVENT, deleteAllChats, threadStore, type ChatThread } from "./threads";
import { memoryMeta } from "./test-meta";
import { onCloseFlush } from "@/app/lifecycle-hooks";

const thread = (i: number, extra: Partial<ChatThread> = {}): ChatThread => ({
  id: `t${i}`,
  title: `T${i}`,
  createdAt: i,
  updatedAt: 1000 + i,
  contextPageIds: [],
  messages: [{ id: `m${i}`, role: "user", content: "hi" }],
  ...extra,
});

afterEach(() => localStorage.clear());

describe("bounds", () => {
  it("keeps 50 full threads; beyond them a synced one becomes a stub and a never-synced one goes", () => {
    const list = Array.from({ length: 50 }, (_, i) => thread(100 + i));
    const synced = thread(1, { syncedAt: 1001 });
    const local = thread(2);
    const out = boundThreads([...list, synced, local]);
    expect(out.filter((t) => !t.stub)).toHaveLength(50);
    expect(out.find((t) => t.id === "t1")).toMatchObject({ stub: true, messages: [], updatedAt: 1001 });
    expect(out.find((t) => t.id === "t2")).toBeUndefined();
  });

  it("a synced thread with changes the server lacks stays whole", () => {
    const list = Array.from({ length: 50 }, (_, i) => thread(100 + i));
    const unsent = thread(1, { syncedAt: 900 });
    expect(boundThreads([...list, unsent]).find((t) => t.id === "t1")?.stub).toBeUndefined();
  });

  it("reads stored threads by the thread rules", () => {
    const t = readThread({ id: "x", title: "", createdAt: "no", messages: [{ id: "a", role: "user", content: "q" }, { role: "bot" }, { id: "b", role: "assistant", content: "", toolCalls: [{ toolCallId: "c", toolName: "read_page", status: "running" }] }] });
    expect(t).toMatchObject({ title: "New chat", createdAt: 0, updatedAt: 0 });
    expect(t!.messages.map((m) => m.id)).toEqual(["a", "b"]);
    expect(t!.messages[1].toolCalls![0].status).toBe("done");
    expect(readThread({ title: "no id" })).toBeNull();
  });
});

describe("the meta table", () => {
  it("moves the old local storage list once, then reads from the meta table", async () => {
    const meta = memoryMeta();
    localStorage.setItem(legacyChatKeys("w1").threads, JSON.stringify([thread(1), thread(2)]));
    expect((await loadThreads(meta, "w1")).map((t) => t.id)).toEqual(["t2", "t1"]);
    expect(localStorage.getItem(legacyChatKeys("w1").threads)).toBeNull();
    expect(meta.map.has(`${chatThreadPrefix("w1")}t1`)).toBe(true);
    expect((await loadThreads(meta, "w1")).length).toBe(2);
  });

  it("saves and removes threads; a failed write is reported; removing the workspace clears its chats", async () => {
    const meta = memoryMeta();
    const store = threadStore("w-store", meta);
    await store.ready;
    store.save(thread(1));
    store.save(thread(2));
    store.remove("t1");
    await vi.waitFor(() => expect(meta.map.get(`${chatThreadPrefix("w-store")}t1`)).toBeNull());
    expect(meta.map.get(`${chatThreadPrefix("w-store")}t2`)).toMatchObject({ id: "t2" });

    const { toast } = await import("@/app/kit/toaster");
    const shown = vi.spyOn(toast, "error").mockImplementation(() => "");
    meta.fail = "quota exceeded";
    store.save(thread(3));
    await vi.waitFor(() => expect(shown).toHaveBeenCalledWith("Couldn't save this chat on this device: quota exceeded"));
    meta.fail = undefined;

    await removeWorkspaceChats({ setMeta: meta.setMeta, call: meta.call } as never, "w-store");
    expect(await meta.call("listMeta", chatThreadPrefix("w-store"))).toEqual([]);
  });

  it("a close waits for the writes still queued behind a slow one, so a thread is stored as last shown", async () => {
    // The close's document flushes load their modules first: loaded here, they take no time.
    await Promise.all([import("@/sync/doc-manager"), import("@/e2ee/sealed-docs")]);
    const meta = memoryMeta();
    const setMeta = meta.setMeta;
    meta.setMeta = (key, value) => new Promise((r) => setTimeout(r, 20)).then(() => setMeta(key, value));
    const store = threadStore("w-close", meta);
    await store.ready;
    const pending = thread(1, { messages: [{ id: "a", role: "assistant", content: "Please confirm.", toolCalls: [{ toolCallId: "c", toolName: "delete_node", status: "done" }] }] });
    store.save(pending);
    store.save({ ...pending, updatedAt: 2000, messages: [{ ...pending.messages[0], toolCalls: [{ toolCallId: "c", toolName: "delete_node", status: "done", input: "confirmed" }] }] });
    store.save({ ...store.get("t1")!, updatedAt: 3000, messages: [...store.get("t1")!.messages, { id: "b", role: "user", content: "Confirmed" }] });
    let atFlush: unknown;
    await onCloseFlush(async () => (atFlush = meta.map.get(`${chatThreadPrefix("w-close")}t1`)));
    expect(atFlush).toMatchObject({ updatedAt: 3000, messages: [{ toolCalls: [{ input: "confirmed" }] }, { content: "Confirmed" }] });
  });

  it("deleting all chats empties the list and the table and tells the open chats", async () => {
    const meta = memoryMeta();
    const store = threadStore("w-all", meta);
    await store.ready;
    store.save(thread(1));
    await vi.waitFor(() => expect(meta.map.get(`${chatThreadPrefix("w-all")}t1`)).toBeTruthy());
    const told: unknown[] = [];
    window.addEventListener(CHATS_RESET_EVENT, (e) => told.push((e as CustomEvent).detail));
    await deleteAllChats("w-all", meta as never);
    expect(store.threads.get()).toEqual([]);
    expect(await meta.call("listMeta", chatThreadPrefix("w-all"))).toEqual([]);
    expect(told).toEqual(["w-all"]);
  });
});
