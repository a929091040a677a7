import { afterEach, describe, expect, it, vi } from "vitest";
import { createBlobGcDriver, watchBlobGc, FIRST_RUN_DELAY_MS, RUN_EVERY_MS } from "@/store/blob-gc-driver";
import { createObservable } from "@/app/kit/observable";

const h = (c: string) => c.repeat(64);

function fakeStore(toCheck: { hash: string; ws: string[] }[], lastRun?: number) {
  const sweeps: unknown[] = [];
  return {
    sweeps,
    scans: 0,
    async blobGcScan() {
      this.scans++;
      return { status: "ok", toCheck };
    },
    async blobGcSweep(request: unknown) {
      sweeps.push(request);
      return { status: "ok", deleted: 0, freedBytes: 0 };
    },
    async getMeta<T>() {
      return lastRun as T | undefined;
    },
  };
}

const registry = (list: { id: string; server?: true }[]) => ({ listWorkspaces: async () => list });

afterEach(() => vi.useRealTimers());

describe("blob collector driver", () => {
  it("asks the server workspaces a file belonged to, or all of them, and confirms on the first yes", async () => {
    const store = fakeStore([
      { hash: h("a"), ws: ["s1", "local"] },
      { hash: h("b"), ws: [] },
      { hash: h("c"), ws: ["local"] },
      { hash: h("d"), ws: ["s2"] },
    ]);
    const asked: string[] = [];
    const held = new Set([`s1:${h("a")}`, `s2:${h("b")}`, `s1:${h("b")}`]);
    const driver = createBlobGcDriver({
      store,
      registry: registry([{ id: "s1", server: true }, { id: "s2", server: true }, { id: "local" }]),
      exists: async (ws, hash) => {
        asked.push(`${ws}:${hash[0]}`);
        if (ws === "s2" && hash === h("d")) throw new Error("Blob check failed (500)");
        return held.has(`${ws}:${hash}`);
      },
    });
    await driver.run(true);
    expect(asked.sort()).toEqual(["s1:a", "s1:b", "s2:d"]);
    expect(store.sweeps).toEqual([{ confirmed: expect.arrayContaining([h("a"), h("b")]), freeNow: true }]);
    expect((store.sweeps[0] as { confirmed: string[] }).confirmed).toHaveLength(2);
  });

  it("checks nothing without server workspaces and passes a failed scan through", async () => {
    const store = fakeStore([{ hash: h("a"), ws: [] }]);
    const exists = vi.fn(async () => true);
    const driver = createBlobGcDriver({ store, registry: registry([{ id: "local" }]), exists });
    await driver.run();
    expect(exists).not.toHaveBeenCalled();
    expect(store.sweeps).toEqual([{ confirmed: [], freeNow: false }]);

    store.blobGcScan = async () => ({ status: "failed" }) as never;
    expect(await driver.run()).toEqual({ status: "failed" });
    expect(store.sweeps).toHaveLength(1);
  });

  it("joins a running run, but freeing space waits for it and runs again", async () => {
    const store = fakeStore([]);
    const driver = createBlobGcDriver({ store, registry: registry([]) });
    const first = driver.run();
    expect(driver.run()).toBe(first);
    await driver.run(true);
    expect(store.scans).toBe(2);
    expect(store.sweeps).toEqual([{ confirmed: [], freeNow: false }, { confirmed: [], freeNow: true }]);
  });

  it("runs only while this tab owns a ready store, and skips when the last run is under a day old", async () => {
    vi.useFakeTimers({ now: 10 * 86400000 });
    const fresh = fakeStore([], Date.now() - 3600000);
    const role = createObservable<string>("client");
    const phase = createObservable<string>("ready");
    const stop = watchBlobGc(createBlobGcDriver({ store: fresh, registry: registry([]) }), role, phase);
    await vi.advanceTimersByTimeAsync(FIRST_RUN_DELAY_MS);
    expect(fresh.scans).toBe(0);
    role.set("owner");
    await vi.advanceTimersByTimeAsync(FIRST_RUN_DELAY_MS);
    expect(fresh.scans).toBe(0);
    stop();

    const old = fakeStore([], Date.now() - 2 * 86400000);
    const stopOld = watchBlobGc(createBlobGcDriver({ store: old, registry: registry([]) }), role, phase);
    await vi.advanceTimersByTimeAsync(FIRST_RUN_DELAY_MS);
    expect(old.scans).toBe(1);
    await vi.advanceTimersByTimeAsync(RUN_EVERY_MS);
    expect(old.scans).toBe(2);
    role.set("client");
    await vi.advanceTimersByTimeAsync(RUN_EVERY_MS * 2);
    expect(old.scans).toBe(2);
    stopOld();
  });
});
