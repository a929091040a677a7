// Fakes shared by the sync tests: an in-memory store and a channel bus.
import * as Y from "yjs";
import type { DocStoreClient, RelayChannel } from "@/sync/doc-manager";

export class MemoryStore implements DocStoreClient {
  storeId: string | null = "store-1";
  docs = new Map<string, Uint8Array[]>();
  meta = new Map<string, unknown>();
  appends: { name: string; count: number }[] = [];
  failNext = 0;

  async loadDoc(name: string): Promise<Uint8Array | null> {
    const u = this.docs.get(name);
    return u && u.length ? Y.mergeUpdates(u) : null;
  }
  async appendUpdates(name: string, updates: Uint8Array[]): Promise<void> {
    if (this.failNext > 0) {
      this.failNext--;
      throw new Error("disk full");
    }
    this.appends.push({ name, count: updates.length });
    this.docs.set(name, [...(this.docs.get(name) ?? []), ...updates]);
  }
  async getMeta<T>(key: string): Promise<T | null> {
    return (this.meta.get(key) as T) ?? null;
  }
  async setMeta(key: string, value: unknown): Promise<void> {
    this.meta.set(key, value);
  }
  async listDocs(prefix: string): Promise<string[]> {
    return [...this.docs.keys()].filter((n) => n.startsWith(prefix));
  }
}

/** Broadcast channels that deliver synchronously between instances. */
export function channelBus() {
  const members = new Map<string, Set<RelayChannel>>();
  const open = (name: string): RelayChannel => {
    const set = members.get(name) ?? new Set();
    members.set(name, set);
    const ch: RelayChannel = {
      onmessage: null,
      postMessage(message) {
        for (const other of set) if (other !== ch) other.onmessage?.({ data: structuredClone(message) });
      },
      close() {
        set.delete(ch);
      },
    };
    set.add(ch);
    return ch;
  };
  return { open, sent: members };
}
