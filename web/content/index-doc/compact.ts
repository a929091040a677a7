// Smaller memory for a loaded index document. Each node is a map of about
// ten fields, and the document engine keeps the fields of every map in a
// Map of its own: on this engine such a Map of ten entries takes about
// 1.1 KB, so a workspace of 10,000 pages holds 11 MB in them at rest. Once
// the document has loaded, each node's Map is swapped for a FieldMap, which
// keeps the same entries in insertion order in one array and answers the
// same calls. The document itself, its updates and its events are the same.
import * as Y from "yjs";
import { nodesMap } from "./maps";

/** An insertion-ordered map over one array of keys and values, for a few entries. */
export class FieldMap<K, V> implements Map<K, V> {
  /** Key, value, key, value, … */
  private kv: unknown[] = [];

  constructor(entries?: Iterable<readonly [K, V]>) {
    if (entries) for (const [k, v] of entries) this.set(k, v);
  }

  private at(key: K): number {
    const kv = this.kv;
    for (let i = 0; i < kv.length; i += 2) if (kv[i] === key || (key !== key && kv[i] !== kv[i])) return i;
    return -1;
  }

  get size(): number {
    return this.kv.length >> 1;
  }

  get(key: K): V | undefined {
    const i = this.at(key);
    return i < 0 ? undefined : (this.kv[i + 1] as V);
  }

  has(key: K): boolean {
    return this.at(key) >= 0;
  }

  set(key: K, value: V): this {
    const i = this.at(key);
    if (i >= 0) this.kv[i + 1] = value;
    else this.kv.push(key, value);
    return this;
  }

  delete(key: K): boolean {
    const i = this.at(key);
    if (i < 0) return false;
    this.kv.splice(i, 2);
    return true;
  }

  clear(): void {
    this.kv = [];
  }

  forEach(fn: (value: V, key: K, map: Map<K, V>) => void, thisArg?: unknown): void {
    // Like a Map: entries added meanwhile are visited, removed ones are not.
    for (let i = 0; i < this.kv.length; i += 2) fn.call(thisArg, this.kv[i + 1] as V, this.kv[i] as K, this);
  }

  *entries(): MapIterator<[K, V]> {
    for (let i = 0; i < this.kv.length; i += 2) yield [this.kv[i] as K, this.kv[i + 1] as V];
  }

  *keys(): MapIterator<K> {
    for (let i = 0; i < this.kv.length; i += 2) yield this.kv[i] as K;
  }

  *values(): MapIterator<V> {
    for (let i = 1; i < this.kv.length; i += 2) yield this.kv[i] as V;
  }

  [Symbol.iterator](): MapIterator<[K, V]> {
    return this.entries();
  }

  get [Symbol.toStringTag](): string {
    return "FieldMap";
  }
}

/** The engine's own parts of a shared type and of its entries (not part of its typed interface). */
type FieldItem = { parentSub: string | null; left: FieldItem | null };
type WithFields = { _map: Map<string, FieldItem> };

/**
 * Swaps the field Map of every node of a loaded index document for a
 * FieldMap. Nodes added later keep the engine's Map; calling this again
 * swaps only those. The field names, decoded once per entry, are shared
 * between the nodes.
 */
export function compactNodeMaps(doc: Y.Doc): number {
  const names = new Map<string, string>();
  let swapped = 0;
  nodesMap(doc).forEach((node) => {
    if (!(node instanceof Y.Map)) return;
    const type = node as unknown as WithFields;
    if (!(type._map instanceof Map)) return;
    const fields = new FieldMap<string, FieldItem>();
    type._map.forEach((item, key) => {
      let name = names.get(key);
      if (name === undefined) names.set(key, (name = key));
      for (let at: FieldItem | null = item; at !== null; at = at.left) if (at.parentSub === key) at.parentSub = name;
      fields.set(name, item);
    });
    type._map = fields;
    swapped++;
  });
  return swapped;
}
