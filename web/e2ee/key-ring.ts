// The workspace keys one account holds on this device, as sealing code reads
// them: the newest epoch, the key of a given epoch, and notices when the
// account locks or keys arrive.
import { e2eeChannel, type E2eeChannel } from "@/e2ee/e2ee-channel";
import { deviceKeyStore, type KeyStore } from "@/e2ee/key-store";

export interface EpochKey {
  epoch: number;
  key: CryptoKey;
}

/** "locked": every key is gone; "updated": keys may have arrived (unlock or new grants). */
export type KeyRingEvent = "locked" | "updated";

export interface KeyRingDeps {
  store?: KeyStore;
  channel?: E2eeChannel;
}

/**
 * Keys already read, per store: reading a stored key back costs the engine a
 * round trip to unwrap it, and an epoch's key never changes once stored. Only
 * a lock takes keys away: the account's "locked" notice forgets them, and a
 * read that began before it is not remembered. ("unlocked" and "keys-updated"
 * only add keys, which `current()` finds through the stored epochs.)
 */
interface ReadKeys {
  keys: Map<string, CryptoKey>;
  /** Locks seen so far. */
  generation: number;
}
const readKeys = new WeakMap<KeyStore, ReadKeys>();
const watched = new WeakMap<E2eeChannel, Set<KeyStore>>();

function readKeysOf(store: KeyStore, channel: E2eeChannel): ReadKeys {
  let cache = readKeys.get(store);
  if (!cache) readKeys.set(store, (cache = { keys: new Map(), generation: 0 }));
  let stores = watched.get(channel);
  if (!stores) {
    const set = new Set<KeyStore>();
    watched.set(channel, (stores = set));
    channel.subscribe((m, fromOtherTab) => {
      // Another tab's key changes went past this tab's stores: what they know of its epochs is old.
      if (fromOtherTab) for (const s of set) s.forgetEpochs(m.accountId);
      if (m.type !== "locked") return;
      for (const s of set) {
        const c = readKeys.get(s);
        if (!c) continue;
        c.generation++;
        for (const k of [...c.keys.keys()]) if (k.startsWith(`${encodeURIComponent(m.accountId)}/`)) c.keys.delete(k);
      }
    });
  }
  stores.add(store);
  return cache;
}

export class WorkspaceKeyRing {
  private readonly store: KeyStore;
  private readonly channel: E2eeChannel;

  constructor(
    readonly accountId: string,
    readonly workspaceId: string,
    deps: KeyRingDeps = {},
  ) {
    this.store = deps.store ?? deviceKeyStore();
    this.channel = deps.channel ?? e2eeChannel();
    this.cache = readKeysOf(this.store, this.channel);
  }

  private readonly cache: ReadKeys;

  /** The newest stored epoch with its key, or null when none is stored. */
  async current(): Promise<EpochKey | null> {
    let epochs: number[];
    try {
      epochs = await this.store.workspaceEpochs(this.accountId, this.workspaceId);
    } catch {
      return null;
    }
    for (let i = epochs.length - 1; i >= 0; i--) {
      const key = await this.forEpoch(epochs[i]);
      if (key) return { epoch: epochs[i], key };
    }
    return null;
  }

  /** Counts the locks this ring's store has seen: tells whether one came in between. */
  get locks(): number {
    return this.cache.generation;
  }

  /**
   * Remembers keys this device just stored, as a read of them would (each read
   * back costs an unwrap round trip), unless a lock came since `locks`.
   */
  remember(keys: ReadonlyMap<number, CryptoKey>, locks: number): void {
    if (this.cache.generation !== locks) return;
    for (const [epoch, key] of keys) this.cache.keys.set(this.idOf(epoch), key);
  }

  private idOf(epoch: number): string {
    return `${encodeURIComponent(this.accountId)}/${encodeURIComponent(this.workspaceId)}/${epoch}`;
  }

  /** The key of one epoch, or null (a failed read counts as missing). */
  async forEpoch(epoch: number): Promise<CryptoKey | null> {
    const id = this.idOf(epoch);
    const known = this.cache.keys.get(id);
    if (known) return known;
    const generation = this.cache.generation;
    try {
      const key = await this.store.getWorkspaceKey(this.accountId, this.workspaceId, epoch);
      if (key && this.cache.generation === generation) this.cache.keys.set(id, key);
      return key;
    } catch {
      return null;
    }
  }

  subscribe(listener: (event: KeyRingEvent) => void): () => void {
    return this.channel.subscribe((m) => {
      if (m.accountId !== this.accountId) return;
      if (m.type === "locked") listener("locked");
      else if (m.type === "unlocked") listener("updated");
      else if (m.workspaceId === this.workspaceId) listener("updated");
    });
  }
}
