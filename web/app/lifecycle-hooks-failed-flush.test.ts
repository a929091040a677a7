// The close and pause hooks when the encrypted documents' flush fails: the
// open documents and the store are flushed all the same.
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { onCloseFlush, onPauseFlush } from "@/app/lifecycle-hooks";
import { DocManager } from "@/sync/doc-manager";
import { MemoryStore, channelBus } from "@/sync/test-fakes";
import { pageDocName } from "@/content/names";

vi.mock("@/e2ee/sealed-docs", () => ({ flushAllSealedDocs: () => Promise.reject(new TypeError("not ready")) }));

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

it("a close still writes the open documents, then the store", async () => {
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

it("a pause still flushes the store", async () => {
  const flushStore = vi.fn(async () => {});
  await onPauseFlush(flushStore);
  expect(flushStore).toHaveBeenCalledOnce();
});
