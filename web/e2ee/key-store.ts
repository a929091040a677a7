// The device key store: the account's private key and the workspace keys this
// device accepted, in the IndexedDB database "norvane-e2ee-keys" shared by
// every tab of the origin. Only non-extractable keys are ever written, so no
// script can read their bytes back. Without IndexedDB the keys live in memory
// for the page's life.

export const KEY_DB_NAME = "norvane-e2ee-keys";
const KEY_DB_VERSION = 1;
const OBJECT_STORE = "keys";

export const ONLY_NON_EXTRACTABLE = "Only non-extractable keys may be kept on the device";
export const BAD_EPOCH = "Bad epoch";

export interface StoredAccountKey {
  privateKey: CryptoKey;
  /** Base64 SPKI of the matching public key. */
  publicKey: string;
}

/** Where the records live: IndexedDB in the program, a map in tests or without it. */
export interface KeyBackend {
  get(key: string): Promise<unknown>;
  put(key: string, value: unknown): Promise<void>;
  /** Keys from `prefix` (inclusive) to `prefix` + U+FFFF. */
  keys(prefix: string): Promise<string[]>;
  deleteRange(prefix: string): Promise<void>;
}

const upper = (prefix: string) => prefix + "\uffff";

export function memoryBackend(): KeyBackend {
  const map = new Map<string, unknown>();
  const inRange = (k: string, prefix: string) => k >= prefix && k <= upper(prefix);
  return {
    get: async (k) => map.get(k),
    put: async (k, v) => void map.set(k, v),
    keys: async (prefix) => [...map.keys()].filter((k) => inRange(k, prefix)).sort(),
    deleteRange: async (prefix) => {
      for (const k of [...map.keys()]) if (inRange(k, prefix)) map.delete(k);
    },
  };
}

/** How long one read or write may take before it counts as failed. */
export const KEY_DB_REQUEST_TIMEOUT_MS = 15000;
/** How long opening the database may take before this attempt counts as failed (the next call tries again). */
export const KEY_DB_OPEN_TIMEOUT_MS = 10000;

export const KEY_DB_LATE = "The key store did not answer in time";
export const KEY_DB_OPEN_LATE = "The key store did not open in time";

export interface KeyDbLimits {
  openMs: number;
  requestMs: number;
}

/**
 * The engine's IndexedDB behind the key store. Every call is one transaction
 * with a time limit. A transaction that does not finish in time is aborted
 * and its connection given up, so a wedged transaction cannot hold back the
 * calls after it (transactions on one store run one at a time, across
 * connections too) and the next call starts on a fresh connection. A write
 * that the engine still commits after its caller was told it failed is
 * undone, so a timed-out call never leaves a key behind.
 */
export function indexedDbBackend(
  factory: IDBFactory,
  limits: KeyDbLimits = { openMs: KEY_DB_OPEN_TIMEOUT_MS, requestMs: KEY_DB_REQUEST_TIMEOUT_MS },
): KeyBackend {
  let opened: Promise<IDBDatabase> | null = null;
  let connection: IDBDatabase | null = null;
  /** Per key, the number of the last write asked for (a late commit is undone only while it is still the last). */
  const writes = new Map<string, number>();
  let writeCount = 0;

  const forget = (d: IDBDatabase | null) => {
    if (d && connection === d) {
      connection = null;
      opened = null;
    }
    try {
      d?.close();
    } catch {
      // already closed
    }
  };

  const db = () =>
    (opened ??= new Promise<IDBDatabase>((resolve, reject) => {
      let late = false;
      const timer = setTimeout(() => {
        late = true;
        opened = null;
        reject(new Error(KEY_DB_OPEN_LATE));
      }, limits.openMs);
      const req = factory.open(KEY_DB_NAME, KEY_DB_VERSION);
      req.onupgradeneeded = () => {
        if (!req.result.objectStoreNames.contains(OBJECT_STORE)) req.result.createObjectStore(OBJECT_STORE);
      };
      req.onsuccess = () => {
        clearTimeout(timer);
        const d = req.result;
        if (late) return d.close();
        connection = d;
        // Another tab upgrading, or the engine closing the connection (its
        // storage process went away), makes the next call reopen.
        d.onversionchange = () => forget(d);
        d.onclose = () => forget(d);
        resolve(d);
      };
      req.onerror = () => {
        clearTimeout(timer);
        if (late) return;
        opened = null;
        reject(req.error ?? new Error("The key store could not be opened"));
      };
    }));

  /** A transaction on the store, reopening once when the cached connection was closed under us. */
  const transaction = async (mode: IDBTransactionMode): Promise<IDBTransaction> => {
    for (let attempt = 0; ; attempt++) {
      const d = await db();
      try {
        return d.transaction(OBJECT_STORE, mode);
      } catch (e) {
        forget(d);
        if (attempt > 0 || (e as DOMException)?.name !== "InvalidStateError") throw e;
      }
    }
  };

  /**
   * Runs one transaction: `issue` places its requests; the answer is the
   * value of the request it returns, once the transaction committed.
   */
  const run = async <T>(mode: IDBTransactionMode, issue: (s: IDBObjectStore) => IDBRequest<T> | void, onLateCommit?: () => void): Promise<T> => {
    const tx = await transaction(mode);
    return new Promise<T>((resolve, reject) => {
      let settled = false;
      let result: T;
      const timer = setTimeout(() => {
        settled = true;
        try {
          tx.abort();
        } catch {
          // Already committing: `oncomplete` below undoes the write.
        }
        forget(tx.db);
        reject(new Error(KEY_DB_LATE));
      }, limits.requestMs);
      const fail = (error: unknown) => {
        if (settled) return;
        settled = true;
        clearTimeout(timer);
        reject(error);
      };
      tx.oncomplete = () => {
        if (settled) return onLateCommit?.();
        settled = true;
        clearTimeout(timer);
        resolve(result);
      };
      tx.onerror = () => fail(tx.error ?? new Error("Key store request failed"));
      tx.onabort = () => fail(tx.error ?? new Error("Key store request aborted"));
      try {
        const req = issue(tx.objectStore(OBJECT_STORE));
        if (req) req.onsuccess = () => void (result = req.result);
      } catch (e) {
        try {
          tx.abort();
        } catch {
          // nothing was placed
        }
        fail(e);
      }
    });
  };

  return {
    get: (k) => run("readonly", (s) => s.get(k)),
    async put(k, v) {
      const mine = ++writeCount;
      writes.set(k, mine);
      const undo = () => {
        if (writes.get(k) === mine) void run("readwrite", (s) => void s.delete(k)).catch(() => {});
      };
      await run("readwrite", (s) => void s.put(v, k), undo);
    },
    keys: async (prefix) => (await run("readonly", (s) => s.getAllKeys(IDBKeyRange.bound(prefix, upper(prefix))))).map(String),
    async deleteRange(prefix) {
      // A delete supersedes every earlier write in its range.
      const mine = ++writeCount;
      for (const k of writes.keys()) if (k >= prefix && k <= upper(prefix)) writes.set(k, mine);
      await run("readwrite", (s) => void s.delete(IDBKeyRange.bound(prefix, upper(prefix))));
    },
  };
}

const enc = encodeURIComponent;
const accountPrefix = (accountId: string) => `${enc(accountId)}/`;
const workspacePrefix = (accountId: string, workspaceId: string) => `${enc(accountId)}/ws/${enc(workspaceId)}/`;

function checkStorable(key: CryptoKey): void {
  if (!key || typeof key !== "object" || key.extractable !== false) throw new Error(ONLY_NON_EXTRACTABLE);
}

function checkEpoch(epoch: number): void {
  if (!Number.isInteger(epoch) || epoch < 1) throw new Error(BAD_EPOCH);
}

export class KeyStore {
  /**
   * The stored epochs per workspace as this store last read or wrote them:
   * every seal asks for the newest, and each read is a transaction. Writes
   * through this store keep them right; another tab's writes are told by its
   * notices (`forgetEpochs`). A read begun before a write is not kept.
   */
  private readonly epochs = new Map<string, number[]>();
  private changes = 0;

  constructor(private readonly backend: KeyBackend) {}

  /** Forgets the epochs known of an account's workspaces (another tab changed its keys). */
  forgetEpochs(accountId: string): void {
    this.changes++;
    const prefix = accountPrefix(accountId);
    for (const k of [...this.epochs.keys()]) if (k.startsWith(prefix)) this.epochs.delete(k);
  }

  async getAccountKey(accountId: string): Promise<StoredAccountKey | null> {
    const v = (await this.backend.get(`${enc(accountId)}/private`)) as Partial<StoredAccountKey> | undefined;
    if (!v || typeof v !== "object" || !v.privateKey || typeof v.publicKey !== "string") return null;
    return { privateKey: v.privateKey, publicKey: v.publicKey };
  }

  async setAccountKey(accountId: string, value: StoredAccountKey): Promise<void> {
    checkStorable(value.privateKey);
    await this.backend.put(`${enc(accountId)}/private`, { privateKey: value.privateKey, publicKey: value.publicKey });
  }

  async getWorkspaceKey(accountId: string, workspaceId: string, epoch: number): Promise<CryptoKey | null> {
    checkEpoch(epoch);
    const v = await this.backend.get(workspacePrefix(accountId, workspaceId) + epoch);
    return v && typeof v === "object" ? (v as CryptoKey) : null;
  }

  async setWorkspaceKey(accountId: string, workspaceId: string, epoch: number, key: CryptoKey): Promise<void> {
    checkEpoch(epoch);
    checkStorable(key);
    const prefix = workspacePrefix(accountId, workspaceId);
    this.changes++;
    const known = this.epochs.get(prefix);
    this.epochs.delete(prefix);
    try {
      await this.backend.put(prefix + epoch, key);
    } finally {
      this.changes++;
    }
    // Known before and written now: known with the new epoch. (A failed write is read from the store next time.)
    if (known) this.epochs.set(prefix, [...new Set([...known, epoch])].sort((a, b) => a - b));
  }

  /** The stored epochs of a workspace, ascending. */
  async workspaceEpochs(accountId: string, workspaceId: string): Promise<number[]> {
    const prefix = workspacePrefix(accountId, workspaceId);
    const known = this.epochs.get(prefix);
    if (known) return [...known];
    const at = this.changes;
    const read = (await this.backend.keys(prefix))
      .map((k) => k.slice(prefix.length))
      .filter((rest) => /^[1-9][0-9]*$/.test(rest))
      .map(Number)
      .sort((a, b) => a - b);
    if (this.changes === at) this.epochs.set(prefix, read);
    return [...read];
  }

  /** Whether anything of the account is stored. */
  async holdsAccount(accountId: string): Promise<boolean> {
    return (await this.backend.keys(accountPrefix(accountId))).length > 0;
  }

  /** Deletes the account's private key and every workspace key under it. */
  async clearAccount(accountId: string): Promise<void> {
    this.forgetEpochs(accountId);
    try {
      await this.backend.deleteRange(accountPrefix(accountId));
    } finally {
      this.forgetEpochs(accountId);
    }
  }
}

let shared: KeyStore | null = null;

/** The origin's key store (IndexedDB when the engine has it). */
export function deviceKeyStore(): KeyStore {
  if (shared) return shared;
  const factory = typeof indexedDB !== "undefined" ? indexedDB : null;
  shared = new KeyStore(factory ? indexedDbBackend(factory) : memoryBackend());
  return shared;
}

/** For tests: replaces the shared store (null: the next call makes a new one). */
export function setDeviceKeyStore(store: KeyStore | null): void {
  shared = store;
}
