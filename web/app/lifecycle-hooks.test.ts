import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { onCloseFlush, registerPendingDocWrite, reloadAfterSaving } from "@/app/lifecycle-hooks";
import { DocManager } from "@/sync/doc-manager";
import { MemoryStore, channelBus } from "@/sync/test-fakes";
import { pageDocName } from "@/content/names";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("close hook", () => {
  it("writes queued document changes before the store is flushed", async () => {
    const store = new MemoryStore();
    const m = new DocManager({ store, workspaceId: "w", followLifecycle: false, openChannel: channelBus().open });
    const h = await m.open(pageDocName("w", "p"));
    h.doc.getText("t").insert(0, "unsaved");
    const order: string[] = [];
    const done = onCloseFlush(async () => {
      order.push(`store after ${store.appends.length} appends`);
    });
    await vi.advanceTimersByTimeAsync(10);
    await done;
    expect(order).toEqual(["store after 1 appends"]);
    m.destroy();
  });

  it("makes the document writes still waiting for a frame, once, before the documents are flushed", async () => {
    const store = new MemoryStore();
    const m = new DocManager({ store, workspaceId: "w", followLifecycle: false, openChannel: channelBus().open });
    const h = await m.open(pageDocName("w", "p"));
    const visit = vi.fn(() => h.doc.getText("t").insert(0, "visited"));
    registerPendingDocWrite(visit);
    const withdrawn = vi.fn();
    registerPendingDocWrite(withdrawn)();
    registerPendingDocWrite(() => {
      throw new Error("refused");
    });
    const order: string[] = [];
    const done = onCloseFlush(async () => {
      order.push(`store after ${store.appends.length} appends`);
    });
    await vi.advanceTimersByTimeAsync(10);
    await done;
    expect(order).toEqual(["store after 1 appends"]);
    expect(visit).toHaveBeenCalledOnce();
    expect(withdrawn).not.toHaveBeenCalled();
    await onCloseFlush(async () => {});
    expect(visit).toHaveBeenCalledOnce();
    m.destroy();
  });

  it("finishes within its budget when flushing hangs", async () => {
    const store = new MemoryStore();
    store.appendUpdates = () => new Promise(() => {});
    const m = new DocManager({ store, workspaceId: "w", followLifecycle: false, openChannel: channelBus().open });
    const h = await m.open(pageDocName("w", "p"));
    h.doc.getText("t").insert(0, "x");
    let finished = false;
    void onCloseFlush(() => new Promise(() => {})).then(() => (finished = true));
    await vi.advanceTimersByTimeAsync(4499);
    expect(finished).toBe(false);
    await vi.advanceTimersByTimeAsync(2);
    expect(finished).toBe(true);
    m.destroy();
  });

  it("a reload from the program waits until the last edit is written", async () => {
    const store = new MemoryStore();
    const m = new DocManager({ store, workspaceId: "w", followLifecycle: false, openChannel: channelBus().open });
    const h = await m.open(pageDocName("w", "p"));
    h.doc.getText("t").insert(0, "picture src");
    const reload = vi.fn(() => expect(store.appends.length).toBe(1));
    vi.stubGlobal("location", { reload });
    try {
      const done = reloadAfterSaving();
      await vi.advanceTimersByTimeAsync(10);
      await done;
      expect(reload).toHaveBeenCalledOnce();
    } finally {
      vi.unstubAllGlobals();
      m.destroy();
    }
  });
});
