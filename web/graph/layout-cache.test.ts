import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createLayoutSaver, layoutKey, loadLayout, resetLayout, type LayoutStore } from "./layout-cache";

function memoryStore(initial: Record<string, unknown> = {}) {
  const meta = new Map(Object.entries(initial));
  const writes: Array<[string, unknown]> = [];
  const store: LayoutStore = {
    getMeta: async <T,>(key: string) => meta.get(key) as T | undefined,
    setMeta: async (key: string, value: unknown) => {
      writes.push([key, value]);
      meta.set(key, value);
    },
  };
  return { store, meta, writes };
}

const failing: LayoutStore = {
  getMeta: () => Promise.reject(new Error("boom")),
  setMeta: () => Promise.reject(new Error("boom")),
};

describe("loading and resetting", () => {
  it.each<[string, unknown, unknown]>([
    ["an object", { a: [1, 2] }, { a: [1, 2] }],
    ["nothing", undefined, undefined],
    ["a cleared entry", null, undefined],
    ["an array", [1, 2], undefined],
    ["a number", 3, undefined],
  ])("reads back %s", async (_name, stored, expected) => {
    const { store } = memoryStore(stored === undefined ? {} : { [layoutKey("w1")]: stored });
    expect(await loadLayout(store, "w1")).toEqual(expected);
  });

  it("keys per workspace, resets to an empty object and swallows store errors", async () => {
    const { store, meta } = memoryStore({ "graph_layout:v3:w1": { a: [1, 2] }, "graph_layout:v3:w2": { b: [3, 4] } });
    await resetLayout(store, "w1");
    expect(meta.get("graph_layout:v3:w1")).toEqual({});
    expect(await loadLayout(store, "w2")).toEqual({ b: [3, 4] });
    expect(await loadLayout(failing, "w1")).toBeUndefined();
    await expect(resetLayout(failing, "w1")).resolves.toBeUndefined();
  });
});

describe("saver", () => {
  beforeEach(() => vi.useFakeTimers({ now: 1_000_000 }));
  afterEach(() => vi.useRealTimers());

  it("writes the latest positions after a second, then at most once per 10 seconds", async () => {
    const { store, writes } = memoryStore();
    const saver = createLayoutSaver(store, "w1");
    saver.save({ a: [0, 0] });
    saver.save({ a: [1, 1] });
    await vi.advanceTimersByTimeAsync(999);
    expect(writes).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(writes).toEqual([["graph_layout:v3:w1", { a: [1, 1] }]]);

    // A drag: a save every 50 ms for 25 seconds.
    for (let t = 0; t < 25_000; t += 50) {
      saver.save({ a: [t, t] });
      await vi.advanceTimersByTimeAsync(50);
    }
    await vi.advanceTimersByTimeAsync(10_000);
    const times = writes.length;
    expect(times).toBeGreaterThanOrEqual(3);
    expect(times).toBeLessThanOrEqual(4);
    expect(writes.at(-1)![1]).toEqual({ a: [24_950, 24_950] });
  });

  it("flush writes a pending save at once; cancel drops it", async () => {
    const { store, writes } = memoryStore();
    const saver = createLayoutSaver(store, "w1");
    await saver.flush();
    expect(writes).toEqual([]);
    saver.save({ a: [1, 2] });
    await saver.flush();
    expect(writes).toHaveLength(1);
    saver.save({ a: [3, 4] });
    saver.cancel();
    await vi.advanceTimersByTimeAsync(20_000);
    expect(writes).toHaveLength(1);
  });

  it("ignores failed writes and keeps saving", async () => {
    const saver = createLayoutSaver(failing, "w1");
    saver.save({ a: [1, 2] });
    await expect(saver.flush()).resolves.toBeUndefined();
    saver.save({ a: [3, 4] });
    await vi.advanceTimersByTimeAsync(10_000);
  });
});
