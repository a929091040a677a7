import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as Y from "yjs";
import { indexDocName, pageDocName } from "@/content/names";
import { DocManager } from "@/sync/doc-manager";
import { MemoryStore, channelBus } from "@/sync/test-fakes";
import { splitUpdate } from "@/store/update-pieces";
import { turnAlone } from "@/content/transfer/pace";

vi.mock("@/content/transfer/pace", () => ({ turn: vi.fn(async () => {}), turnAlone: vi.fn(async () => {}) }));

const WS = "ws1";
const PAGE = pageDocName(WS, "p1");

function manager(store: MemoryStore, bus = channelBus()) {
  return new DocManager({ store, workspaceId: WS, followLifecycle: false, openChannel: bus.open });
}

function type(doc: Y.Doc, text: string) {
  doc.transact(() => doc.getText("t").insert(doc.getText("t").length, text), "local");
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("DocManager writes", () => {
  it("merges a burst of changes into one append after 150 ms", async () => {
    const store = new MemoryStore();
    const m = manager(store);
    const h = await m.open(PAGE);
    for (let i = 0; i < 20; i++) type(h.doc, "x");
    expect(m.saveStatus.get()).toBe("saving");
    await vi.advanceTimersByTimeAsync(149);
    expect(store.appends).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(store.appends).toEqual([{ name: PAGE, count: 1 }]);
    expect(m.saveStatus.get()).toBe("saved");
    const reloaded = new Y.Doc();
    Y.applyUpdate(reloaded, (await store.loadDoc(PAGE))!);
    expect(reloaded.getText("t").toString()).toBe("x".repeat(20));
  });

  it("retries with a doubling delay, shows error after three failures and recovers as one update", async () => {
    const store = new MemoryStore();
    store.failNext = 4;
    const m = manager(store);
    const h = await m.open(PAGE);
    type(h.doc, "a");
    await vi.advanceTimersByTimeAsync(150); // first failure
    expect(m.saveStatus.get()).toBe("saving");
    await vi.advanceTimersByTimeAsync(250); // second
    type(h.doc, "b"); // queued behind the retry
    await vi.advanceTimersByTimeAsync(500); // third
    expect(m.saveStatus.get()).toBe("error");
    await vi.advanceTimersByTimeAsync(999);
    expect(store.appends).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1); // fourth fails at 1000 ms
    expect(m.saveStatus.get()).toBe("error");
    await vi.advanceTimersByTimeAsync(2000); // fifth succeeds
    expect(store.appends).toHaveLength(1);
    expect(m.saveStatus.get()).toBe("saved");
    const reloaded = new Y.Doc();
    Y.applyUpdate(reloaded, (await store.loadDoc(PAGE))!);
    expect(reloaded.getText("t").toString()).toBe("ab");
  });

  it("flush writes everything at once", async () => {
    const store = new MemoryStore();
    const m = manager(store);
    const a = await m.open(PAGE);
    const b = await m.open(pageDocName(WS, "p2"));
    type(a.doc, "1");
    type(b.doc, "2");
    await m.flush();
    expect(store.appends.map((x) => x.name).sort()).toEqual([PAGE, pageDocName(WS, "p2")].sort());
  });
});

describe("DocManager handles", () => {
  it("keeps a released document for 30 s, then unloads it; the index stays", async () => {
    const store = new MemoryStore();
    const m = manager(store);
    const unloaded: string[] = [];
    m.onUnload((n) => unloaded.push(n));
    const h1 = await m.open(PAGE);
    h1.release();
    h1.release(); // idempotent
    await vi.advanceTimersByTimeAsync(29000);
    const h2 = await m.open(PAGE);
    expect(h2.doc).toBe(h1.doc);
    h2.release();
    const idx = await m.openIndex();
    idx.release();
    await vi.advanceTimersByTimeAsync(30000);
    expect(unloaded).toEqual([PAGE]);
    expect(m.loadedDocs()).toEqual([indexDocName(WS)]);
  });

  it("postpones an unload while updates are unwritten", async () => {
    const store = new MemoryStore();
    store.failNext = 1000;
    const m = manager(store);
    const h = await m.open(PAGE);
    type(h.doc, "a");
    h.release();
    await vi.advanceTimersByTimeAsync(65000);
    expect(m.loadedDocs()).toContain(PAGE);
  });

  it("refuses other workspaces' documents and opens after destroy", async () => {
    const m = manager(new MemoryStore());
    await expect(m.open(pageDocName("other", "p"))).rejects.toThrow(`Doc ws:other:page:p does not belong to workspace ${WS}`);
    m.destroy();
    await expect(m.open(PAGE)).rejects.toThrow("DocManager is destroyed");
  });

  it("forgets an entry whose load failed so the next open tries again", async () => {
    const store = new MemoryStore();
    let fail = true;
    const load = store.loadDoc.bind(store);
    store.loadDoc = async (n) => {
      if (fail) throw new Error("locked");
      return load(n);
    };
    const m = manager(store);
    await expect(m.open(PAGE)).rejects.toThrow("locked");
    fail = false;
    await expect(m.open(PAGE)).resolves.toBeTruthy();
  });

  it("falls back to the merged document when its parts don't apply", async () => {
    const store = new MemoryStore();
    const source = new Y.Doc();
    source.getText("t").insert(0, "kept");
    store.docs.set(PAGE, [Y.encodeStateAsUpdate(source)]);
    (store as unknown as { loadDocParts: unknown }).loadDocParts = async () => [new Uint8Array([255, 1, 2])];
    const m = manager(store);
    const h = await m.open(PAGE);
    expect(h.doc.getText("t").toString()).toBe("kept");
  });
});

describe("DocManager loads", () => {
  it("applies a long page's stored pieces over several turns and hands it out whole, with what another tab sent meanwhile", async () => {
    const source = new Y.Doc();
    const group = source.getXmlFragment("content");
    for (let i = 0; i < 600; i++) {
      const block = new Y.XmlElement("blockContainer");
      block.setAttribute("id", `b${i}`);
      block.insert(0, [new Y.XmlText(`block ${i}`)]);
      group.insert(i, [block]);
    }
    const pieces = splitUpdate(Y.encodeStateAsUpdate(source), 100)!;
    expect(pieces.length).toBeGreaterThan(10);
    const store = new MemoryStore();
    (store as unknown as { loadDocParts: unknown }).loadDocParts = async () => pieces;
    const bus = channelBus();
    const m = new DocManager({ store, workspaceId: WS, followLifecycle: false, openChannel: bus.open, loadSliceMs: 0 });
    const other = new DocManager({ store: new MemoryStore(), workspaceId: WS, followLifecycle: false, openChannel: bus.open });
    const otherTab = await other.open(PAGE);
    const turns = vi.mocked(turnAlone);
    turns.mockClear();
    let seenEarly = false;
    turns.mockImplementation(async () => {
      // Another tab writes while this one is still loading.
      if (turns.mock.calls.length === 3) otherTab.doc.getText("note").insert(0, "from the other tab");
    });
    const opened = m.open(PAGE).then((h) => {
      seenEarly = turns.mock.calls.length < pieces.length - 1;
      return h;
    });
    const h = await opened;
    expect(seenEarly).toBe(false);
    expect(h.doc.getXmlFragment("content").toJSON()).toBe(group.toJSON());
    expect(h.doc.getText("note").toString()).toBe("from the other tab");
    // Loading wrote nothing back.
    await vi.advanceTimersByTimeAsync(1000);
    expect(store.appends).toEqual([]);
  });
});

describe("DocManager relay", () => {
  it("relays changes between tabs of one store and answers sync requests", async () => {
    const bus = channelBus();
    const store = new MemoryStore();
    const a = manager(store, bus);
    const b = manager(store, bus);
    const ha = await a.open(PAGE);
    type(ha.doc, "hello");
    const hb = await b.open(PAGE); // b loads before a wrote: asks a for the rest
    expect(hb.doc.getText("t").toString()).toBe("hello");
    type(hb.doc, "!");
    expect(ha.doc.getText("t").toString()).toBe("hello!");
  });

  it("ignores another store's messages and does not answer a sync with nothing missing", async () => {
    const bus = channelBus();
    const store = new MemoryStore();
    const a = manager(store, bus);
    await a.open(PAGE);
    const spy = bus.open(`tarnlewicks:ws:${WS}`);
    const seen: unknown[] = [];
    spy.onmessage = (e) => seen.push(e.data);
    spy.postMessage({ t: "sync", name: PAGE, sv: Y.encodeStateVector(new Y.Doc()), s: "store-1" });
    expect(seen).toHaveLength(0);
    const other = new Y.Doc();
    other.getText("t").insert(0, "foreign");
    spy.postMessage({ t: "update", name: PAGE, update: Y.encodeStateAsUpdate(other), s: "store-2" });
    expect(a.loadedDocs()).toContain(PAGE);
    const h = await a.open(PAGE);
    expect(h.doc.getText("t").toString()).toBe("");
  });

  it("does not write or report remote-tab changes as local", async () => {
    const bus = channelBus();
    const store = new MemoryStore();
    const a = manager(store, bus);
    const b = manager(store, bus);
    const local: string[] = [];
    b.onLocalUpdate((n) => local.push(n));
    const ha = await a.open(PAGE);
    await b.open(PAGE);
    type(ha.doc, "x");
    await vi.advanceTimersByTimeAsync(200);
    expect(store.appends).toHaveLength(1);
    expect(local).toEqual([]);
  });
});
