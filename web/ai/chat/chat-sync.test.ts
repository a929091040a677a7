import { describe, expect, it } from "vitest";
import type { ServerChatHeader } from "./chat-api";
import { mergeThreads, reconcile, syncStateOf, uploadBody, type ReconcileInput } from "./chat-sync";
import type { ChatMessage, ChatThread } from "./threads";

const msg = (id: string, content = "hi", extra: Partial<ChatMessage> = {}): ChatMessage => ({ id, role: "user", content, ...extra });
const thread = (id: string, extra: Partial<ChatThread> = {}): ChatThread => ({
  id,
  title: id.toUpperCase(),
  createdAt: 10,
  updatedAt: 100,
  contextPageIds: [],
  messages: [msg(`${id}-m`)],
  ...extra,
});
const header = (id: string, updatedAt: number, title = id.toUpperCase()): ServerChatHeader => ({ id, title, createdAt: 10, updatedAt, messageCount: 1, byteSize: 10 });

describe("upload body", () => {
  it("refuses 2001 messages or a message over 64000 characters, and leaves out the error code", () => {
    expect(uploadBody(thread("a", { messages: Array.from({ length: 2001 }, (_, i) => msg(`m${i}`)) }))).toBeNull();
    expect(uploadBody(thread("a", { messages: [msg("m", "x".repeat(64001))] }))).toBeNull();
    const body = uploadBody(thread("a", { title: "t".repeat(400), contextPageIds: ["1", "2", "3", "4", "5", "6"], messages: [msg("m", "x", { errorCode: "RATE" })] }))!;
    expect(body.title).toHaveLength(300);
    expect(body.contextPageIds).toHaveLength(5);
    expect(body.messages[0]).not.toHaveProperty("errorCode");
  });

  it("drops the page texts of changes, oldest first, until the body fits in 1 MiB", () => {
    const change = (i: number) => ({
      ...msg(`m${i}`, "done"),
      role: "assistant" as const,
      toolCalls: [{ toolCallId: `c${i}`, toolName: "update_page", status: "done" as const, change: { kind: "edit" as const, pageId: "p", nodeKind: "page" as const, summary: "s", beforeMarkdown: "b".repeat(30000), afterMarkdown: "a".repeat(30000) } }],
    });
    const t = thread("a", { messages: Array.from({ length: 20 }, (_, i) => change(i)) }); // about 1.2 MB
    const body = uploadBody(t)!;
    expect(new TextEncoder().encode(JSON.stringify(body)).length).toBeLessThanOrEqual(1048576);
    expect(body.messages[0].toolCalls![0].change).not.toHaveProperty("beforeMarkdown");
    expect(body.messages[19].toolCalls![0].change!.beforeMarkdown).toHaveLength(30000);
    // Without page texts to drop it stays too large.
    expect(uploadBody(thread("b", { messages: Array.from({ length: 20 }, (_, i) => msg(`m${i}`, "x".repeat(60000))) }))).toBeNull();
  });
});

describe("merging two versions", () => {
  const summary = (at: number) => ({ text: `s${at}`, throughMessageId: "m1", updatedAt: at });
  it("keeps the server's order, adds the local messages it lacks and takes the newer side's title", () => {
    const local = thread("a", { title: "Local", createdAt: 5, updatedAt: 300, syncedAt: 100, messages: [msg("m1", "edited"), msg("m3")], summary: summary(1) });
    const server = thread("a", { title: "Server", createdAt: 7, updatedAt: 200, messages: [msg("m1"), msg("m2")], summary: summary(2) });
    const m = mergeThreads(local, server, 250);
    expect(m.messages.map((x) => [x.id, x.content])).toEqual([["m1", "edited"], ["m2", "hi"], ["m3", "hi"]]);
    expect(m).toMatchObject({ title: "Local", createdAt: 5, updatedAt: 301, syncedAt: 100, summary: summary(2) });
    const older = mergeThreads({ ...local, updatedAt: 150 }, server, 1000);
    expect(older.messages[0].content).toBe("hi");
    expect(older).toMatchObject({ title: "Server", updatedAt: 1000 });
  });
});

describe("reconciling with the server list", () => {
  const input = (extra: Partial<ReconcileInput> = {}): ReconcileInput => ({
    uploading: () => false,
    uploadedSince: () => false,
    answering: () => false,
    pendingDeletes: new Set(),
    stale: new Set(),
    ...extra,
  });
  const stub = (id: string, updatedAt: number): ChatThread => ({ ...thread(id, { updatedAt, syncedAt: updatedAt }), messages: [], stub: true });

  it.each<[string, ChatThread, Partial<ReconcileInput>, "kept" | "gone" | "unsynced"]>([
    ["a stub", stub("a", 100), {}, "gone"],
    ["a thread never uploaded", thread("a"), {}, "kept"],
    ["a synced thread (deleted elsewhere)", thread("a", { syncedAt: 100 }), {}, "gone"],
    ["the thread being answered", thread("a", { syncedAt: 100 }), { answering: (id) => id === "a" }, "unsynced"],
    ["a thread being uploaded", thread("a", { syncedAt: 100 }), { uploading: (id) => id === "a" }, "kept"],
    ["a thread uploaded after the fetch began", thread("a", { syncedAt: 100 }), { uploadedSince: (id) => id === "a" }, "kept"],
  ])("the server lacks %s", (_name, t, extra, outcome) => {
    const { list } = reconcile([t], [header("other", 500)], input(extra));
    const got = list.find((x) => x.id === "a");
    if (outcome === "gone") expect(got).toBeUndefined();
    else if (outcome === "kept") expect(got).toBe(t);
    else expect(got && got.syncedAt).toBeUndefined();
    expect(got?.messages ?? t.messages).toEqual(t.messages);
  });

  it("keeps an old synced thread when the server's list may be cut", () => {
    const server = Array.from({ length: 200 }, (_, i) => header(`s${i}`, 1000 + i));
    const old = thread("a", { updatedAt: 50, syncedAt: 50 });
    expect(reconcile([old], server, input()).list).toContain(old);
    expect(reconcile([{ ...old, updatedAt: 2000, syncedAt: 2000 }], server, input()).list.some((t) => t.id === "a")).toBe(false);
  });

  it("refreshes stubs, marks newer server versions stale and equal ones uploaded, and adds the rest as stubs", () => {
    const local = [stub("s", 100), thread("n", { updatedAt: 100, syncedAt: 90 }), thread("e", { updatedAt: 100, syncedAt: 90 })];
    const { list, stale } = reconcile(local, [header("s", 150, ""), header("n", 200), header("e", 100), header("x", 300), header("d", 300)], input({ pendingDeletes: new Set(["d"]) }));
    expect(list.find((t) => t.id === "s")).toMatchObject({ title: "New chat", updatedAt: 150, stub: true });
    expect(stale).toEqual(["n"]);
    expect(list.find((t) => t.id === "e")!.syncedAt).toBe(100);
    expect(list.find((t) => t.id === "x")).toMatchObject({ stub: true, syncedAt: 300, messages: [] });
    expect(list.some((t) => t.id === "d")).toBe(false);
  });
});

describe("the sync state of the open thread", () => {
  const on = { available: true, enabled: true, blocked: false };
  it.each<[string, ChatThread, Partial<typeof on & { failedAt: number }>, string | null]>([
    ["a new thread", thread("a", { messages: [] }), {}, null],
    ["sync off", thread("a"), { enabled: false }, "off"],
    ["too large", thread("a", { tooLargeToSync: true }), {}, "device"],
    ["2001 messages, not tried yet", thread("a", { messages: Array.from({ length: 2001 }, (_, i) => msg(`m${i}`)) }), {}, "device"],
    ["a stub", { ...thread("a"), messages: [], stub: true }, {}, "synced"],
    ["nothing to upload", thread("a", { syncedAt: 100 }), {}, "synced"],
    ["blocked", thread("a"), { blocked: true }, "device"],
    ["its upload failed", thread("a"), { failedAt: 100 }, "retrying"],
    ["failed at an older version", thread("a"), { failedAt: 99 }, "syncing"],
  ])("%s", (_name, t, facts, state) => {
    expect(syncStateOf(t, { ...on, ...facts })).toBe(state);
  });
});
