import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createFakeEndpoint, type FakeEndpoint } from "@/store/fake-endpoint";
import { probeStore, whenReady, type OpenedStore } from "@/store/open-store";
import type { SqlTransport } from "@/store/sql-link";
import type { StoreEnvironment } from "@/store/tab-store";
import { FakeChannelBus, FakeLocks, FakeWorker } from "@/store/test-fakes";
import type { WorkerLike } from "@/store/worker-client";

const connection = { url: "qvsql://localhost", secret: "s", transport: "body", mode: "direct" };

let endpoint: FakeEndpoint;
let locks: FakeLocks;
let bus: FakeChannelBus;
const opened: OpenedStore[] = [];

interface Tab {
  env: StoreEnvironment;
  workers: FakeWorker[];
}

function tab(transport: SqlTransport = endpoint.transport, make?: () => WorkerLike): Tab {
  const workers: FakeWorker[] = [];
  return {
    workers,
    env: {
      locks: locks.manager(),
      openChannel: (name) => bus.channel(name),
      createWorker:
        make ??
        (() => {
          const w = new FakeWorker(transport);
          workers.push(w);
          return w;
        }),
    },
  };
}

async function openTab(t: Tab): Promise<OpenedStore> {
  const probed = await probeStore(connection, t.env);
  const ctx = probed.open();
  opened.push(ctx);
  return ctx;
}

const settle = async () => {
  for (let i = 0; i < 40; i++) await Promise.resolve();
};
const posted = (type?: string) =>
  bus.log.map((e) => e.message as { t: string }).filter((m) => type === undefined || m.t === type);
const opens = () => endpoint.requests.filter((r) => r.op === "open").length;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  endpoint = createFakeEndpoint();
  locks = new FakeLocks();
  bus = new FakeChannelBus();
});

afterEach(() => {
  for (const ctx of opened.splice(0)) ctx.close();
  endpoint.close();
  vi.useRealTimers();
});

describe("one tab", () => {
  it("owns the store, runs every call locally and posts nothing", async () => {
    const t = tab();
    const ctx = await openTab(t);
    const early = ctx.store.setMeta("k", { v: 1 });
    await whenReady(ctx);
    await early;
    expect(ctx.role()).toBe("owner");
    expect(await ctx.store.getMeta("k")).toEqual({ v: 1 });
    expect(await ctx.store.getMeta("missing")).toBeUndefined();
    await ctx.store.appendUpdates("ws:w:index", []);
    expect(await ctx.store.listDocs("ws:")).toEqual([]);
    expect(posted()).toEqual([]);
    // The probed worker became the owner's worker: one native session.
    expect(t.workers).toHaveLength(1);
    expect(opens()).toBe(1);
    expect(await ctx.flushMirror()).toBe(true);
  });

  it("refuses to open a probed store twice", async () => {
    const probed = await probeStore(connection, tab().env);
    opened.push(probed.open());
    expect(() => probed.open()).toThrow("this probed store was already opened");
  });
});

describe("probing", () => {
  it.each([
    ["without locks or channels", undefined, "Web Locks or BroadcastChannel is not available"],
    [
      "with a worker that cannot be made",
      () => {
        throw new Error("no workers here");
      },
      "no workers here",
    ],
    [
      "with a worker that fails to start",
      () => {
        const w = new FakeWorker(() => ({ status: 200, body: new Uint8Array(0) }));
        queueMicrotask(() => w.crash());
        return w;
      },
      "probe worker failed to start",
    ],
    ["with an endpoint that is down", () => new FakeWorker(() => ({ status: 404, body: new Uint8Array(0) })), "native open failed: HTTP 404"],
  ])("fails %s", async (_what, make, reason) => {
    const env = make === undefined ? undefined : tab(endpoint.transport, make).env;
    await expect(probeStore(connection, env)).rejects.toThrow(`The app's storage can't be opened: ${reason}`);
  });

  it("times out after 10 seconds", async () => {
    const silent = new FakeWorker(endpoint.transport);
    silent.hold();
    const probing = probeStore(connection, tab(endpoint.transport, () => silent).env);
    const failed = expect(probing).rejects.toThrow("The app's storage can't be opened: probe timed out");
    await vi.advanceTimersByTimeAsync(10000);
    await failed;
    expect(silent.terminated).toBe(true);
  });
});

describe("several tabs", () => {
  async function ownerAndFollower() {
    const a = tab();
    const owner = await openTab(a);
    await whenReady(owner);
    const b = tab();
    const follower = await openTab(b);
    // The follower's probe took the native session; the owner moves to a
    // fresh worker when its next call is refused.
    await vi.waitFor(() => expect(follower.startup()).toEqual({ phase: "ready" }));
    bus.log.length = 0;
    return { a, b, owner, follower, ownerWorker: () => a.workers.at(-1)! };
  }

  it("lets the follower's call run once on the owner although it is resent", async () => {
    const { b, owner, follower, ownerWorker } = await ownerAndFollower();
    expect([owner.role(), follower.role()]).toEqual(["owner", "follower"]);
    // The follower's probed worker is not kept.
    expect(b.workers[0].terminated).toBe(true);
    const worker = ownerWorker();
    worker.hold();
    const call = follower.store.setMeta("k", 1);
    await vi.advanceTimersByTimeAsync(1000);
    expect(posted("req").length).toBeGreaterThanOrEqual(4);
    worker.release();
    await call;
    expect(worker.received.filter((m) => m.op === "setMeta")).toHaveLength(1);
    expect(await follower.store.getMeta("k")).toBe(1);
  });

  it("answers a repeated request from its cache without running it again", async () => {
    const { owner, ownerWorker } = await ownerAndFollower();
    const other = bus.channel("tarnlewicks:db-rpc");
    const answers: unknown[] = [];
    other.addEventListener("message", (e) => answers.push(e.data));
    const request = { t: "req", id: "x:1", op: "setMeta", args: ["k", 2], s: owner.storeId };
    other.postMessage(request);
    await settle();
    other.postMessage(request);
    await settle();
    expect(answers.filter((m) => (m as { t: string }).t === "res")).toEqual([
      { t: "res", id: "x:1", result: undefined, s: owner.storeId },
      { t: "res", id: "x:1", result: undefined, s: owner.storeId },
    ]);
    expect(ownerWorker().received.filter((m) => m.op === "setMeta")).toHaveLength(1);
    // A message for another store is ignored.
    other.postMessage({ ...request, id: "x:2", s: "another" });
    await settle();
    expect(ownerWorker().received.filter((m) => m.op === "setMeta")).toHaveLength(1);
    other.close();
  });

  it("pauses a stalled follower call, asks the owner to step down, then completes it", async () => {
    const { owner, follower, ownerWorker } = await ownerAndFollower();
    const pausedChanges: boolean[] = [];
    follower.onPausedChange((p) => pausedChanges.push(p));
    const worker = ownerWorker();
    worker.hold();
    const call = follower.store.setMeta("k", 3);
    await vi.advanceTimersByTimeAsync(4900);
    expect(follower.paused()).toBe(false);
    await vi.advanceTimersByTimeAsync(100);
    expect(posted("stepdown")).toHaveLength(1);
    // The owner stepped down; the follower took over and ran the call itself.
    await call;
    expect(owner.role()).toBe("follower");
    expect(follower.role()).toBe("owner");
    expect(pausedChanges).toEqual([true, false]);
    expect(await follower.store.getMeta("k")).toBe(3);
    expect(worker.terminated).toBe(true);
  });

  it("keeps the lock when asked to step down within a second of taking it", async () => {
    const owner = await openTab(tab());
    await whenReady(owner);
    const roles: string[] = [];
    owner.onRoleChange((r) => roles.push(r));
    const other = bus.channel("tarnlewicks:db-rpc");
    other.postMessage({ t: "stepdown", s: owner.storeId });
    await vi.advanceTimersByTimeAsync(500);
    expect(roles).toEqual([]);
    // Later it steps down and, with nobody else waiting, takes the lock again.
    await vi.advanceTimersByTimeAsync(600);
    other.postMessage({ t: "stepdown", s: owner.storeId });
    await vi.advanceTimersByTimeAsync(100);
    expect(roles).toEqual(["follower", "owner"]);
    other.close();
  });

  it("hands the store to the next tab when the owner closes", async () => {
    const { b, owner, follower } = await ownerAndFollower();
    const roles: string[] = [];
    follower.onRoleChange((r) => roles.push(r));
    owner.close();
    const call = follower.store.setMeta("k", 4);
    await vi.advanceTimersByTimeAsync(300);
    await call;
    expect(roles).toEqual(["owner"]);
    expect(b.workers.at(-1)!.terminated).toBe(false);
    // One more native session: the new owner's worker.
    expect(opens()).toBe(4);
    await expect(owner.store.getMeta("k")).rejects.toThrow("store closed");
  });
});

describe("failures", () => {
  it("fails every call for good when init fails fatally", async () => {
    let calls = 0;
    // The probe opens; the migration's first statement fails.
    const transport: SqlTransport = (url, secret, op, body) => {
      if (op !== "open" && ++calls > 0) return { status: 500, body: new Uint8Array(0) };
      return endpoint.transport(url, secret, op, body);
    };
    const ctx = await openTab(tab(transport));
    const pending = ctx.store.getMeta("k");
    await expect(whenReady(ctx)).rejects.toThrow("native rows failed: HTTP 500");
    await expect(pending).rejects.toThrow("Local storage is unavailable: native rows failed: HTTP 500");
    await expect(ctx.store.listDocs("")).rejects.toThrow("Local storage is unavailable: native rows failed: HTTP 500");
    expect(ctx.startup()).toEqual({ phase: "failed", error: "native rows failed: HTTP 500" });
  });

  it("restarts a crashed worker, failing only the calls that were running", async () => {
    const t = tab();
    const ctx = await openTab(t);
    await whenReady(ctx);
    await ctx.store.setMeta("k", 5);
    t.workers[0].hold();
    const running = ctx.store.getMeta("k");
    t.workers[0].crash();
    await expect(running).rejects.toThrow("database worker crashed");
    const later = ctx.store.getMeta("k");
    await vi.advanceTimersByTimeAsync(300);
    expect(await later).toBe(5);
    expect(t.workers).toHaveLength(2);
    expect(ctx.role()).toBe("owner");
  });

  it("gives up with a clear error when the worker keeps crashing", async () => {
    const t = tab();
    const ctx = await openTab(t);
    await whenReady(ctx);
    for (let i = 0; i < 3; i++) {
      const w = t.workers.at(-1)!;
      w.hold();
      const running = ctx.store.getMeta("k");
      w.crash();
      await expect(running).rejects.toThrow("database worker crashed");
      await vi.advanceTimersByTimeAsync(300);
    }
    await expect(ctx.store.getMeta("k")).rejects.toThrow("Local storage is unavailable: database worker crashed");
    expect(locks.isHeld("tarnlewicks:db")).toBe(false);
  });
});
