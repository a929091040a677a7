// Writing helpers: one document transaction per operation, absent values
// deleted rather than stored, and the tree view refreshed before the
// transaction ends. Every operation checks before its first write, since a
// document transaction cannot be rolled back.
import * as Y from "yjs";
import { LOCAL } from "@/content/origins";
import { nodeEntry, nodesMap, settingsMap, type NodeMap } from "./maps";
import { treeView } from "./tree-view";

function same(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (a && b && typeof a === "object" && typeof b === "object" && !(a instanceof Y.AbstractType)) {
    return JSON.stringify(a) === JSON.stringify(b);
  }
  return false;
}

function put(map: Y.Map<unknown>, key: string, value: unknown): void {
  if (value === undefined) {
    if (map.has(key)) map.delete(key);
  } else if (!map.has(key) || !same(map.get(key), value)) {
    map.set(key, value);
  }
}

export class IndexTx {
  private readonly touched = new Set<string>();
  constructor(readonly doc: Y.Doc) {}

  /** Adds a node with the given fields (absent values skipped). */
  add(id: string, fields: Record<string, unknown>): void {
    const m: NodeMap = new Y.Map<unknown>();
    for (const [k, v] of Object.entries(fields)) if (v !== undefined) m.set(k, v);
    nodesMap(this.doc).set(id, m);
    this.touched.add(id);
  }

  /** Sets (or, for undefined, deletes) fields of an existing node. */
  set(id: string, fields: Record<string, unknown>): void {
    const m = nodeEntry(this.doc, id);
    if (!m) return;
    for (const [k, v] of Object.entries(fields)) put(m, k, v);
    this.touched.add(id);
  }

  remove(id: string): void {
    nodesMap(this.doc).delete(id);
    this.touched.add(id);
  }

  setting(key: string, value: unknown): void {
    put(settingsMap(this.doc), key, value);
  }

  flush(): void {
    const view = treeView(this.doc);
    for (const id of this.touched) view.touch(id);
    this.touched.clear();
  }
}

/** Runs `fn` in one transaction of the index document (joining an enclosing one). */
export function transactIndex<T>(doc: Y.Doc, fn: (tx: IndexTx) => T, origin: unknown = LOCAL): T {
  let result!: T;
  doc.transact(() => {
    const tx = new IndexTx(doc);
    try {
      result = fn(tx);
    } finally {
      tx.flush();
    }
  }, origin);
  return result;
}
