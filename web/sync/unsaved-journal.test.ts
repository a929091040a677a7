// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as Y from "yjs";
import { pageDocName } from "@/content/names";
import { DocManager } from "@/sync/doc-manager";
import { MemoryStore, channelBus } from "@/sync/test-fakes";
import { JOURNAL_LIMIT_CHARS, unsavedJournal } from "@/sync/unsaved-journal";

const WS = "ws1";
const PAGE = pageDocName(WS, "p1");

function memoryStorage() {
  const items = new Map<string, string>();
  return {
    items,
    getItem: (k: string) => items.get(k) ?? null,
    setItem: (k: string, v: string) => void items.set(k, v),
    removeItem: (k: string) => void items.delete(k),
  };
}

/** A store whose writes never finish, as when the page's worker is ended mid-write. */
class CutOffStore extends MemoryStore {
  override appendUpdates(): Promise<void> {
    return new Promise(() => {});
  }
}

const manager = (store: MemoryStore, storage: ReturnType<typeof memoryStorage>) =>
  new DocManager({ store, workspaceId: WS, journal: unsavedJournal(WS, storage), openChannel: channelBus().open });

const text = (doc: Y.Doc) => doc.getText("t").toString();
const type = (doc: Y.Doc, s: string) => doc.getText("t").insert(doc.getText("t").length, s);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("changes not stored when the page goes away", () => {
  it("wait in the journal, queued and mid-write alike, and the next start stores them before the page loads", async () => {
    const storage = memoryStorage();
    const leaving = manager(new CutOffStore(), storage);
    const page = await leaving.open(PAGE);
    type(page.doc, "being written,");
    await vi.advanceTimersByTimeAsync(150); // the write starts and never ends
    type(page.doc, " queued");
    window.dispatchEvent(new Event("pagehide"));
    leaving.destroy();

    const store = new MemoryStore();
    const next = manager(store, storage);
    const again = await next.open(PAGE);
    expect(text(again.doc)).toBe("being written, queued");
    expect(store.docs.get(PAGE)).toHaveLength(1);
    expect(storage.items.size).toBe(0);
    next.destroy();
  });

  it("stay kept when the next start cannot store them, and are dropped when the page comes back", async () => {
    const storage = memoryStorage();
    const leaving = manager(new CutOffStore(), storage);
    type((await leaving.open(PAGE)).doc, "x");
    window.dispatchEvent(new Event("pagehide"));
    leaving.destroy();

    const failing = new MemoryStore();
    failing.failNext = 1;
    const next = manager(failing, storage);
    await next.open(PAGE);
    expect(storage.items.size).toBe(1);
    next.destroy();

    const other = memoryStorage();
    const shown = manager(new CutOffStore(), other);
    type((await shown.open(PAGE)).doc, "y");
    window.dispatchEvent(new Event("pagehide"));
    expect(other.items.size).toBe(1);
    window.dispatchEvent(new Event("pageshow"));
    expect(other.items.size).toBe(0);
    shown.destroy();
  });

  it("drop a locked page's part on its own (the rest stays), and go when nothing is left", () => {
    const storage = memoryStorage();
    const journal = unsavedJournal(WS, storage)!;
    const other = pageDocName(WS, "p2");
    const bytes = (s: string) => {
      const doc = new Y.Doc();
      doc.getText("t").insert(0, s);
      return Y.encodeStateAsUpdate(doc);
    };
    journal.keep(new Map([[PAGE, bytes("secret")], [other, bytes("plain")]]));
    journal.forget([PAGE, pageDocName(WS, "never-kept")]);
    expect([...journal.read().keys()]).toEqual([other]);
    journal.forget([other]);
    expect(storage.items.size).toBe(0);
  });

  it("are left to the store's write when they are too large for local storage", () => {
    const storage = memoryStorage();
    const journal = unsavedJournal(WS, storage)!;
    const doc = new Y.Doc();
    doc.getText("t").insert(0, "z".repeat(JOURNAL_LIMIT_CHARS));
    journal.keep(new Map([[PAGE, Y.encodeStateAsUpdate(doc)]]));
    expect(storage.items.size).toBe(0);
  });
});
