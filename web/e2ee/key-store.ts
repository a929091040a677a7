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

function timed<T>(work: Promise<T>, ms: number, message: string): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(message)), ms);
  });
  return Promise.race([work, late]).finally(() => clearTimeout(timer));
}

function request<T>(req: IDBRequest<T>): Promise<T> {
  return timed(
    new Promise((resolve, reject) => {
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => reject(req.error ?? new Error("Key store request failed"));
    }),
    KEY_DB_REQUEST_TIMEOUT_MS,
    "The key store did not answer in time",
  );
}

/** How long opening the database may take before this attempt counts as failed (the next call tries again). */
export const KEY_DB_OPEN_TIMEOUT_MS = 10000;

export function indexedDbBackend(factory: IDBFactory): KeyBackend {
  let opened: Promise<IDBDatabase> | null = null;
  const db = () =>
    (opened ??= new Promise<IDBDatabase>((resolve, reject) => {
      // An open the engine leaves unanswered must not keep every key screen
      // loading for good: it fails, and the next call tries again.
      let late = false;
      const timer = setTimeout(() => {
        late = true;
        opened = null;
        reject(new Error("The key store did not open in time"));
      }, KEY_DB_OPEN_TIMEOUT_MS);
      const req = factory.open(KEY_DB_NAME, KEY_DB_VERSION);
      req.onupgradeneeded = () => {
        if (!req.result.objectStoreNames.contains(OBJECT_STORE)) req.result.createObjectStore(OBJECT_STORE);
      };
      req.onsuccess = () => {
        clearTimeout(timer);
        const d = req.result;
        if (late) return d.close();
        // Another tab upgrading later closes this connection; the next call reopens.
        d.onversionchange = () => {
          d.close();
          opened = null;
        };
        resolve(d);
      };
      req.onerror = () => {
        clearTimeout(timer);
        if (!late) opened = null;
        reject(req.error ?? new Error("The key store could not be opened"));
      };
    }));
  const store = async (mode: IDBTransactionMode) => (await db()).transaction(OBJECT_STORE, mode).objectStore(OBJECT_STORE);
  const done = (s: IDBObjectStore) =>
    timed(
      new Promise<void>((resolve, reject) => {
        s.transaction.oncomplete = () => resolve();
        s.transaction.onerror = () => reject(s.transaction.error ?? new Error("Key store write failed"));
        s.transaction.onabort = () => reject(s.transaction.error ?? new Error("Key store write aborted"));
      }),
      KEY_DB_REQUEST_TIMEOUT_MS,
      "The key store did not answer in time",
    );
  return {
    get: async (k) => request((await store("readonly")).get(k)),
    async put(k, v) {
      const s = await store("readwrite");
      const finished = done(s);
      s.put(v, k);
      await finished;
    },
    keys: async (prefix) =>
      (await request((await store("readonly")).getAllKeys(IDBKeyRange.bound(prefix, upper(prefix))))).map(String),
    async deleteRange(prefix) {
      const s = await store("readwrite");
      const finished = done(s);
      s.delete(IDBKeyRange.bound(prefix, upper(prefix)));
      await finished;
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
  constructor(private readonly backend: KeyBackend) {}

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
    await this.backend.put(workspacePrefix(accountId, workspaceId) + epoch, key);
  }

  /** The stored epochs of a workspace, ascending. */
  async workspaceEpochs(accountId: string, workspaceId: string): Promise<number[]> {
    const prefix = workspacePrefix(accountId, workspaceId);
    return (await this.backend.keys(prefix))
      .map((k) => k.slice(prefix.length))
      .filter((rest) => /^[1-9][0-9]*$/.test(rest))
      .map(Number)
      .sort((a, b) => a - b);
  }

  /** Whether anything of the account is stored. */
  async holdsAccount(accountId: string): Promise<boolean> {
    return (await this.backend.keys(accountPrefix(accountId))).length > 0;
  }

  /** Deletes the account's private key and every workspace key under it. */
  async clearAccount(accountId: string): Promise<void> {
    await this.backend.deleteRange(accountPrefix(accountId));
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
