import { describe, expect, it, onTestFinished } from "vitest";
import * as Y from "yjs";
import { createNode } from "@/content/index-doc";
import { indexDocName, pageDocName, userDocName } from "@/content/names";
import { BackgroundPass, PROGRESS_MS, READ_AHEAD, type BackgroundPassDeps } from "@/sync/background-pass";
import { DirtySet } from "@/sync/dirty-set";
import { DocManager } from "@/sync/doc-manager";
import { MemoryStore, channelBus } from "@/sync/test-fakes";

const WS = "ws1";

function rig(overrides: Partial<BackgroundPassDeps> = {}) {
  const store = new MemoryStore();
  const manager = new DocManager({ store, workspaceId: WS, followLifecycle: false, openChannel: channelBus().open });
  const visited: string[] = [];
  const deps: BackgroundPassDeps = {
    manager,
    store,
    workspaceId: WS,
    listServerDocs: async () => ({ docs: [] }),
    dirtyNames: () => [],
    waitSynced: async (name) => {
      visited.push(name);
      return true;
    },
    isSkipped: () => false,
    isSealed: () => false,
    afterSynced: async () => {},
    isActive: () => true,
    onProgress: () => {},
    ...overrides,
  };
  const pass = new BackgroundPass(deps, { intervalMs: 1e9 });
  onTestFinished(() => pass.stop());
  return { store, manager, visited, deps, pass };
}

describe("BackgroundPass", () => {
  it("first pass visits every local document: index, users, then the rest in tree order", async () => {
    const r = rig();
    const index = (await r.manager.openIndex()).doc;
    const a = createNode(index, { kind: "page", title: "A", parentId: null });
    const b = createNode(index, { kind: "page", title: "B", parentId: null });
    const child = createNode(index, { kind: "page", title: "A1", parentId: a.id });
    await r.manager.flush();
    for (const n of [pageDocName(WS, b.id), pageDocName(WS, child.id), pageDocName(WS, a.id), userDocName(WS, "u1")])
      r.store.docs.set(n, [Y.encodeStateAsUpdate(new Y.Doc())]);
    await r.pass.start();
    expect(r.visited).toEqual([
      indexDocName(WS),
      userDocName(WS, "u1"),
      pageDocName(WS, a.id),
      pageDocName(WS, child.id),
      pageDocName(WS, b.id),
    ]);
    expect(r.store.meta.get(`sync.cursor:${WS}`)).toBe("1970-01-01T00:00:00.000Z");
  });

  it("keeps the old cursor when a document times out, and stores the newest one otherwise", async () => {
    const pages = [
      { docs: [{ name: pageDocName(WS, "x"), updatedAt: "2026-01-02" }], nextCursor: "p2" },
      { docs: [{ name: pageDocName(WS, "y"), updatedAt: "2026-01-03" }], nextCursor: null },
    ];
    const seen: [string | null, string | null][] = [];
    let timeout = true;
    const r = rig({
      listServerDocs: async (since, cursor) => {
        seen.push([since, cursor]);
        return cursor ? pages[1] : pages[0];
      },
      waitSynced: async (name) => !(timeout && name.endsWith(":x")),
    });
    r.store.meta.set(`sync.cursor:${WS}`, "2026-01-01");
    await r.pass.start();
    expect(seen).toEqual([
      ["2026-01-01", null],
      ["2026-01-01", "p2"],
    ]);
    expect(r.store.meta.get(`sync.cursor:${WS}`)).toBe("2026-01-01");
    timeout = false;
    await r.pass.runNow();
    expect(r.store.meta.get(`sync.cursor:${WS}`)).toBe("2026-01-03");
  });

  it("skips refused documents and leaves out sealed ones", async () => {
    const r = rig({
      listServerDocs: async () => ({
        docs: ["a", "b", "c"].map((id) => ({ name: pageDocName(WS, id), updatedAt: "t" })),
      }),
      isSkipped: (n) => n.endsWith(":a"),
      isSealed: (n) => n.endsWith(":b"),
    });
    r.store.meta.set(`sync.cursor:${WS}`, "s");
    await r.pass.start();
    expect(r.visited).toEqual([pageDocName(WS, "c")]);
  });

  it("announces the documents it is about to open to the store, a batch at a time, before their loads", async () => {
    const r = rig({ isSkipped: (n) => n.endsWith(":p7") });
    const events: string[] = [];
    const batches: string[][] = [];
    const load = r.store.loadDoc.bind(r.store);
    r.store.loadDoc = (name) => (events.push(`load ${name}`), load(name));
    (r.store as MemoryStore & { readAheadDocs(names: readonly string[]): Promise<number> }).readAheadDocs = async (names) => {
      batches.push([...names]);
      for (const n of names) events.push(`ahead ${n}`);
      return names.length;
    };
    const pages = Array.from({ length: 3 * READ_AHEAD }, (_, i) => pageDocName(WS, `p${i}`));
    for (const n of [indexDocName(WS), ...pages]) r.store.docs.set(n, [Y.encodeStateAsUpdate(new Y.Doc())]);
    await r.manager.openIndex();
    await r.pass.start();
    expect(r.visited.filter((n) => pages.includes(n))).toHaveLength(pages.length - 1);
    for (const n of pages) {
      if (n.endsWith(":p7")) continue;
      const announced = events.indexOf(`ahead ${n}`);
      expect(announced).toBeGreaterThanOrEqual(0);
      expect(announced).toBeLessThan(events.indexOf(`load ${n}`));
    }
    expect(batches.flat()).not.toContain(indexDocName(WS));
    expect(batches.flat()).not.toContain(pageDocName(WS, "p7"));
    expect(new Set(batches.flat()).size).toBe(batches.flat().length);
    expect(Math.max(...batches.map((b) => b.length))).toBeLessThanOrEqual(READ_AHEAD);
  });

  it("tells its progress now and then, the last document always, and nothing once it ended", async () => {
    const told: (string | null)[] = [];
    const r = rig({
      onProgress: (p) => told.push(p && `${p.done}/${p.total}`),
      waitSynced: () => new Promise((resolve) => setTimeout(() => resolve(true), 5)),
    });
    for (let i = 0; i < 60; i++) r.store.docs.set(pageDocName(WS, `p${i}`), [Y.encodeStateAsUpdate(new Y.Doc())]);
    await r.pass.start();
    expect(told.length).toBeLessThan(30);
    expect(told.slice(-2)).toEqual(["60/60", null]);
    await new Promise((resolve) => setTimeout(resolve, PROGRESS_MS * 2));
    expect(told.at(-1)).toBeNull();
  });
});

describe("DirtySet", () => {
  it("merges marks from two tabs through the stored set", async () => {
    const store = new MemoryStore();
    const one = new DirtySet(store, WS, (_n, fn) => fn());
    const two = new DirtySet(store, WS, (_n, fn) => fn());
    await Promise.all([one.ready, two.ready]);
    one.mark("a");
    await one.settled();
    two.mark("b");
    await two.settled();
    expect(new Set(two.names())).toEqual(new Set(["a", "b"]));
    two.clear("a");
    await two.settled();
    expect(store.meta.get(`sync.dirty:${WS}`)).toEqual(["b"]);
    expect(two.count.get()).toBe(1);
  });

  it("keeps names in memory when a write fails", async () => {
    const store = new MemoryStore();
    const set = new DirtySet(store, WS, (_n, fn) => fn());
    await set.ready;
    store.setMeta = async () => {
      throw new Error("busy");
    };
    set.mark("a");
    await set.settled();
    expect(set.names()).toEqual(["a"]);
  });
});
