import { afterEach, describe, expect, it, vi } from "vitest";
import * as Y from "yjs";
import { createFakeEndpoint, type FakeEndpoint } from "@/store/fake-endpoint";
import type { WorkerReply } from "@/store/protocol";
import type { SqlTransport } from "@/store/sql-link";
import { createWorkerHost } from "@/store/worker-host";
import { QUIET_MS } from "@/store/worker-activity";
import type { WorkerStore } from "@/store/worker-store";

const mirror = { url: "qvsql://localhost", secret: "s", transport: "body", mode: "direct" };
let endpoint: FakeEndpoint;

function host(transport?: SqlTransport) {
  endpoint = createFakeEndpoint();
  const replies: { message: WorkerReply; transfer: Transferable[] }[] = [];
  const h = createWorkerHost({
    post: (message, transfer) => replies.push({ message, transfer }),
    transport: transport ?? endpoint.transport,
    schedule: queueMicrotask,
  });
  let id = 0;
  const send = async (op: string, ...args: unknown[]) => {
    const n = ++id;
    await h.handle({ id: n, op, args });
    const reply = replies.find((r) => "id" in r.message && r.message.id === n)!;
    return { ...(reply.message as object), transfer: reply.transfer } as { result?: unknown; error?: string; transfer: Transferable[] };
  };
  return { send, replies, opens: () => endpoint.requests.filter((r) => r.op === "open").length };
}

afterEach(() => {
  endpoint?.close();
  vi.useRealTimers();
});

describe("the database worker host", () => {
  it("refuses store operations until init succeeds", async () => {
    const { send } = host();
    expect(await send("loadDoc", "ws:w:index")).toMatchObject({ error: "database is not open" });
    expect(await send("probe", { mirror })).toMatchObject({ result: { ok: true, storeId: "0123456789abcdef0123456789abcdef" } });
    expect(await send("loadDoc", "ws:w:index")).toMatchObject({ error: "database is not open" });
  });

  it("opens the native session once for probe and init, and migrates once", async () => {
    const { send, opens } = host();
    await send("probe", { mirror });
    expect(await send("init", { mirror })).toMatchObject({ result: { ok: true } });
    const requests = endpoint.requests.length;
    expect(await send("init", { mirror })).toMatchObject({ result: { ok: true } });
    expect(endpoint.requests.length).toBe(requests);
    expect(opens()).toBe(1);
  });

  it("answers an error reply for a failing operation and keeps serving", async () => {
    const { send } = host();
    await send("init", { mirror });
    expect(await send("appendUpdates", "ws:w:index", ["nope"])).toMatchObject({ error: "an update must be bytes" });
    expect(await send("setMeta", "k", [1])).toMatchObject({ result: undefined });
    expect(await send("getMeta", "k")).toMatchObject({ result: [1] });
    expect(await send("search", "w", 5, {})).toMatchObject({ error: "a search query must be text" });
    expect(await send("constructor")).toMatchObject({ error: "unknown store operation constructor" });
  });

  it("stores appends that arrive together in one request, in message order", async () => {
    const { send } = host();
    await send("init", { mirror });
    const doc = new Y.Doc();
    const updates: Uint8Array[] = [];
    doc.on("update", (u: Uint8Array) => updates.push(u));
    for (const c of "abc") doc.getText("t").insert(0, c);
    endpoint.requests.length = 0;
    const handled = [
      send("appendUpdates", "ws:w:index", [updates[0]]),
      send("appendUpdates", "ws:w:index", [updates[1]]),
      send("appendUpdates", "ws:w:index", "not a list"),
      send("loadDoc", "ws:w:index"),
    ];
    const [one, two, bad, loaded] = await Promise.all(handled);
    expect([one.error, two.error, bad.error]).toEqual([undefined, undefined, "updates must be a list"]);
    expect(endpoint.requests.map((r) => r.op)).toEqual(["batch", "rows", "rows"]);
    const merged = new Y.Doc();
    Y.applyUpdate(merged, loaded.result as Uint8Array);
    expect(merged.getText("t").toString()).toBe("ba");
  });

  it("hands loaded bytes over instead of copying them", async () => {
    const { send } = host();
    await send("init", { mirror });
    const doc = new Y.Doc();
    doc.getText("t").insert(0, "hi");
    await send("appendUpdates", "ws:w:index", [Y.encodeStateAsUpdate(doc)]);
    const loaded = await send("loadDoc", "ws:w:index");
    expect(loaded.transfer).toEqual([(loaded.result as Uint8Array).buffer]);
    const parts = await send("loadDocParts", "ws:w:index");
    expect(parts.transfer).toHaveLength(1);
  });

  it("lets background work wait for a quiet moment counted from the last answer, not the last request", async () => {
    endpoint = createFakeEndpoint();
    let yieldBetween: () => Promise<void> = () => Promise.resolve();
    const h = createWorkerHost({
      post: () => {},
      transport: endpoint.transport,
      createStore: (_conn, _links, between) => {
        yieldBetween = between;
        // A request that keeps the worker busy for longer than the quiet time.
        const slow = () => new Promise((resolve) => setTimeout(resolve, QUIET_MS * 3));
        return { operation: (op: string) => (op === "slow" ? slow : undefined), afterOpen: () => {} } as unknown as WorkerStore;
      },
      afterOpenDelayMs: 60000,
    });
    await h.handle({ id: 1, op: "init", args: [{ mirror }] });
    await h.handle({ id: 2, op: "slow", args: [] });
    const answered = performance.now();
    await yieldBetween();
    expect(performance.now() - answered).toBeGreaterThanOrEqual(QUIET_MS - 2);
  });

  it("reports a failed open as fatal and a failed probe with its reason", async () => {
    const down: SqlTransport = () => ({ status: 404, body: new Uint8Array(0) });
    const { send } = host(down);
    expect(await send("probe", { mirror })).toMatchObject({ result: { ok: false, reason: "native open failed: HTTP 404" } });
    expect(await send("init", { mirror })).toMatchObject({
      result: { ok: false, reason: "fatal", error: "native open failed: HTTP 404" },
    });
    expect(await send("init", { mirror: { url: "x" } })).toMatchObject({ result: { ok: false, reason: "fatal" } });
  });

  it("compacts marked documents two seconds after opening", async () => {
    vi.useFakeTimers();
    const { send } = host();
    await send("init", { mirror });
    const doc = new Y.Doc();
    doc.getText("t").insert(0, "a".repeat(600_000));
    await send("appendUpdates", "ws:w:page:p", [Y.encodeStateAsUpdate(doc)]);
    await send("loadDocParts", "ws:w:page:p");
    expect(endpoint.db.prepare("SELECT count(*) AS n FROM doc_snapshot").get()).toEqual({ n: 0 });
    vi.advanceTimersByTime(2000);
    expect(endpoint.db.prepare("SELECT count(*) AS n FROM doc_snapshot").get()).toEqual({ n: 1 });
  });
});
