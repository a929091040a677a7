import { afterEach, describe, expect, it, vi } from "vitest";
import { BlobUrlCache, RELEASE_DELAY_MS, type UrlEnvironment } from "@/store/blob-urls";
import {
  HASH_MISMATCH,
  loadBlobForView,
  retryBlob,
  retryDelay,
  syncedBlobSource,
  type BlobLoadState,
  type BlobSource,
  type Visibility,
} from "@/store/blob-view";
import { sha256Hex } from "@/store/blob-hash";

function fakeUrls() {
  let n = 0;
  const live = new Set<string>();
  const env: UrlEnvironment = {
    createUrl: () => {
      const url = `blob:test/${++n}`;
      live.add(url);
      return url;
    },
    revokeUrl: (url) => void live.delete(url),
    setTimeout: (task, ms) => setTimeout(task, ms),
    clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
  };
  return { env, live, made: () => n };
}

const h = (c: string) => c.repeat(64);
const picture = () => new Blob([Uint8Array.of(1, 2, 3)], { type: "image/png" });

afterEach(() => vi.useRealTimers());

describe("object URL cache", () => {
  it("gives two views one load and one URL, revoked 250 ms after both let go", async () => {
    vi.useFakeTimers();
    const { env, live } = fakeUrls();
    const cache = new BlobUrlCache(env);
    const load = vi.fn(async () => picture());
    const a = cache.acquire(h("a"), load);
    const b = cache.acquire(h("a"), load);
    const url = await a.url;
    expect(await b.url).toBe(url);
    expect(load).toHaveBeenCalledTimes(1);
    a.release();
    b.release();
    b.release();
    await vi.advanceTimersByTimeAsync(RELEASE_DELAY_MS - 1);
    // Taken again just in time: the same URL lives on.
    const c = cache.acquire(h("a"), load);
    expect(await c.url).toBe(url);
    c.release();
    await vi.advanceTimersByTimeAsync(RELEASE_DELAY_MS);
    expect(live.has(url!)).toBe(false);
    expect(cache.keys()).toEqual([]);
  });

  it("loads again after a failure once nobody holds the failed entry", async () => {
    const { env } = fakeUrls();
    const cache = new BlobUrlCache(env);
    const first = cache.acquire(h("a"), async () => null);
    expect(await first.url).toBeNull();
    first.release();
    const second = cache.acquire(h("a"), async () => picture());
    expect(await second.url).toMatch(/^blob:test/);
  });

  it("revokes at once a URL whose entry was dropped while loading, and drops opened sealed files", async () => {
    const { env, live } = fakeUrls();
    const cache = new BlobUrlCache(env);
    let finish!: (b: Blob) => void;
    const late = cache.acquire("e:" + h("a"), () => new Promise<Blob>((r) => (finish = r)));
    const plain = cache.acquire(h("b"), async () => picture());
    await plain.url;
    await Promise.resolve();
    cache.dropSealed();
    finish(picture());
    expect(await late.url).toBeNull();
    expect(live.size).toBe(1);
    expect(cache.keys()).toEqual([h("b")]);
  });
});

describe("loading a file for a view", () => {
  const hidden = () => {
    let shown = false;
    const listeners = new Set<() => void>();
    const visibility: Visibility = { visible: () => shown, onVisible: (l) => (listeners.add(l), () => listeners.delete(l)) };
    return { visibility, show: () => ((shown = true), listeners.forEach((l) => l())) };
  };

  it("reports idle for text that is not a reference and missing for an absent local file", async () => {
    const states: BlobLoadState[] = [];
    loadBlobForView("https://example.com/a.png", { source: { retries: false, load: async () => null }, onState: (s) => states.push(s) });
    const { env } = fakeUrls();
    const view = loadBlobForView(`blob:${h("a")}`, {
      cache: new BlobUrlCache(env),
      source: { retries: false, load: async () => null },
      onState: (s) => states.push(s),
    });
    await vi.waitFor(() => expect(states.at(-1)).toEqual({ status: "missing" }));
    expect(states.map((s) => s.status)).toEqual(["idle", "loading", "missing"]);
    view.stop();
  });

  it("retries with back-off only while visible, and at once when asked", async () => {
    vi.useFakeTimers();
    expect([0, 1, 2, 3, 4].map(retryDelay)).toEqual([15000, 30000, 60000, 120000, 120000]);
    const { env } = fakeUrls();
    let present = false;
    let failing = true;
    const source: BlobSource = {
      retries: true,
      load: vi.fn(async () => {
        if (failing) throw new Error("Blob download failed (500)");
        return present ? picture() : null;
      }),
    };
    const screen = hidden();
    const states: BlobLoadState[] = [];
    const view = loadBlobForView(`blob:${h("c")}`, { cache: new BlobUrlCache(env), source, visibility: screen.visibility, onState: (s) => states.push(s) });
    await vi.advanceTimersByTimeAsync(0);
    expect(states.at(-1)).toEqual({ status: "error", error: "Blob download failed (500)" });
    failing = false;
    await vi.advanceTimersByTimeAsync(15000 * 4);
    expect(source.load).toHaveBeenCalledTimes(1);
    screen.show();
    await vi.advanceTimersByTimeAsync(0);
    expect(source.load).toHaveBeenCalledTimes(2);
    expect(states.at(-1)).toEqual({ status: "missing" });
    await vi.advanceTimersByTimeAsync(29999);
    expect(source.load).toHaveBeenCalledTimes(2);
    present = true;
    retryBlob(h("c"));
    await vi.advanceTimersByTimeAsync(0);
    expect(source.load).toHaveBeenCalledTimes(3);
    expect(states.at(-1)).toMatchObject({ status: "ready" });
    view.stop();
  });

  it("keeps a downloaded file only when its bytes match the hash", async () => {
    const bytes = Uint8Array.of(9, 8, 7);
    const hash = await sha256Hex(bytes);
    const stored: Blob[] = [];
    const store = { getBlob: async () => null, putBlob: async (f: Blob) => (stored.push(f), { hash }) };
    const good = syncedBlobSource(store, "w1", async () => new Blob([bytes], { type: "image/png" }));
    expect((await good.load(hash))?.type).toBe("image/png");
    expect(stored).toHaveLength(1);
    const bad = syncedBlobSource(store, "w1", async () => new Blob([Uint8Array.of(0)]));
    await expect(bad.load(hash)).rejects.toThrow(HASH_MISMATCH);
    expect(stored).toHaveLength(1);
    expect(await syncedBlobSource(store, "w1", async () => null).load(hash)).toBeNull();
  });
});
