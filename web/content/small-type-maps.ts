// Smaller memory for every loaded document. Each shared type of the document
// engine (a map, an element, a text) keeps its named entries in a Map of its
// own, and on this engine even a Map of a few entries takes several hundred
// bytes: a workspace index of 10,000 pages holds about 10 MB in them, a page
// of 20,000 blocks about 8 MB. Most of these types have a handful of entries
// (a node's fields, a block's attributes), so they get a SmallMap instead:
// the same calls over one array of keys and values, turning into a Map of its
// own once it holds more than a few dozen entries. The documents, their
// updates and their events are the same.
import * as Y from "yjs";

/** Entries kept in the array before a SmallMap switches to a Map. */
export const SMALL_MAP_LIMIT = 24;

/**
 * An insertion-ordered map over one array of keys and values while it is
 * small, and over a Map once it has grown past `SMALL_MAP_LIMIT` entries.
 */
export class SmallMap<K, V> implements Map<K, V> {
  /** Key, value, key, value, … while small. */
  private kv: unknown[] = [];
  private big: Map<K, V> | null = null;

  constructor(entries?: Iterable<readonly [K, V]>) {
    if (entries) for (const [k, v] of entries) this.set(k, v);
  }

  private at(key: K): number {
    const kv = this.kv;
    for (let i = 0; i < kv.length; i += 2) if (kv[i] === key || (key !== key && kv[i] !== kv[i])) return i;
    return -1;
  }

  get size(): number {
    return this.big ? this.big.size : this.kv.length >> 1;
  }

  get(key: K): V | undefined {
    if (this.big) return this.big.get(key);
    const i = this.at(key);
    return i < 0 ? undefined : (this.kv[i + 1] as V);
  }

  has(key: K): boolean {
    return this.big ? this.big.has(key) : this.at(key) >= 0;
  }

  set(key: K, value: V): this {
    if (this.big) {
      this.big.set(key, value);
      return this;
    }
    const i = this.at(key);
    if (i >= 0) this.kv[i + 1] = value;
    else if (this.kv.length < SMALL_MAP_LIMIT * 2) this.kv.push(key, value);
    else {
      const big = new Map<K, V>();
      for (let j = 0; j < this.kv.length; j += 2) big.set(this.kv[j] as K, this.kv[j + 1] as V);
      big.set(key, value);
      this.big = big;
      // A new array: a forEach running over the old one goes on undisturbed.
      this.kv = [];
    }
    return this;
  }

  delete(key: K): boolean {
    if (this.big) return this.big.delete(key);
    const i = this.at(key);
    if (i < 0) return false;
    this.kv.splice(i, 2);
    return true;
  }

  /** Puts `shared(key)`, a key equal to each, in place of each key (one string for many equal ones). */
  shareKeys(shared: (key: K) => K): void {
    if (this.big) return;
    for (let i = 0; i < this.kv.length; i += 2) this.kv[i] = shared(this.kv[i] as K);
  }

  clear(): void {
    this.kv = [];
    this.big = null;
  }

  forEach(fn: (value: V, key: K, map: Map<K, V>) => void, thisArg?: unknown): void {
    if (this.big) {
      this.big.forEach((v, k) => fn.call(thisArg, v, k, this));
      return;
    }
    // Like a Map: entries added meanwhile are visited, removed ones are not.
    const kv = this.kv;
    for (let i = 0; i < kv.length; i += 2) fn.call(thisArg, kv[i + 1] as V, kv[i] as K, this);
  }

  *entries(): MapIterator<[K, V]> {
    if (this.big) {
      yield* this.big.entries();
      return;
    }
    const kv = this.kv;
    for (let i = 0; i < kv.length; i += 2) yield [kv[i] as K, kv[i + 1] as V];
  }

  *keys(): MapIterator<K> {
    for (const [k] of this.entries()) yield k;
  }

  *values(): MapIterator<V> {
    for (const [, v] of this.entries()) yield v;
  }

  [Symbol.iterator](): MapIterator<[K, V]> {
    return this.entries();
  }

  get [Symbol.toStringTag](): string {
    return "SmallMap";
  }
}

let installed = false;

/**
 * From now on every shared type made in this realm starts with a SmallMap.
 * The type's constructor assigns its Map once; an accessor on the shared base
 * class takes that assignment and gives the type a plain property holding a
 * SmallMap instead, so every later read and write of it is an ordinary one.
 * Types made before keep their Map.
 */
export function installSmallTypeMaps(): void {
  if (installed) return;
  installed = true;
  Object.defineProperty(Y.AbstractType.prototype, "_map", {
    configurable: true,
    set(this: object) {
      Object.defineProperty(this, "_map", { value: new SmallMap(), writable: true, enumerable: true, configurable: true });
    },
  });
}
