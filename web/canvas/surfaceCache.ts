// Parsed elements and which connectors are attached to which element, cached per
// document and kept current by its changes.
import * as Y from "yjs";
import { parseCanvasElement, parseEnd, surfaceOf } from "./parse";
import { isAttached, type CanvasElement } from "./types";

export class SurfaceCache {
  private readonly parsed = new Map<string, CanvasElement | null>();
  private readonly byElement = new Map<string, Set<string>>();
  private readonly ends = new Map<string, string[]>();
  private readonly dirty = new Set<string>();
  private scanned = false;

  private readonly surface: Y.Map<unknown>;

  constructor(doc: Y.Doc) {
    this.surface = surfaceOf(doc);
    // Before any observer runs, so observers that read the canvas see fresh entries.
    doc.on("beforeObserverCalls", (tr: Y.Transaction) => this.syncWith(tr));
  }

  /** Forgets every entry the transaction changed so far (also while it is still open). */
  syncWith(tr: Y.Transaction): void {
    for (const [type, keys] of tr.changed) {
      if ((type as unknown) === this.surface) {
        for (const key of keys) if (key !== null) this.touch(key);
      } else {
        const id = this.entryIdOf(type);
        if (id !== undefined) this.touch(id);
      }
    }
  }

  /** The surface key of the entry holding a nested type, if it lies in the surface map. */
  private entryIdOf(type: Y.AbstractType<any>): string | undefined {
    let t: Y.AbstractType<any> | null = type;
    while (t && t._item) {
      const parent: unknown = t._item.parent;
      if (parent === this.surface) return t._item.parentSub ?? undefined;
      t = parent instanceof Y.AbstractType ? parent : null;
    }
    return undefined;
  }

  /** Marks an entry as changed inside a transaction that has not ended yet. */
  touch(id: string): void {
    this.dirty.add(id);
    this.parsed.delete(id);
  }

  /** The valid element stored under the id, parsed once until it changes. */
  element(id: string): CanvasElement | undefined {
    let el = this.parsed.get(id);
    if (el === undefined) {
      el = parseCanvasElement(id, this.surface.get(id)) ?? null;
      this.parsed.set(id, el);
    }
    return el ?? undefined;
  }

  private read(id: string): void {
    for (const el of this.ends.get(id) ?? []) {
      const set = this.byElement.get(el);
      if (!set) continue;
      set.delete(id);
      if (set.size === 0) this.byElement.delete(el);
    }
    this.ends.delete(id);
    const entry = this.surface.get(id);
    if (!(entry instanceof Y.Map) || entry.get("type") !== "connector") return;
    const targets: string[] = [];
    for (const key of ["from", "to"]) {
      const end = parseEnd(entry.get(key));
      if (end && isAttached(end) && !targets.includes(end.id)) targets.push(end.id);
    }
    if (targets.length === 0) return;
    this.ends.set(id, targets);
    for (const el of targets) {
      let set = this.byElement.get(el);
      if (!set) this.byElement.set(el, (set = new Set()));
      set.add(id);
    }
  }

  private update(): void {
    if (!this.scanned) {
      this.scanned = true;
      this.dirty.clear();
      for (const id of this.surface.keys()) this.read(id);
      return;
    }
    if (this.dirty.size === 0) return;
    for (const id of this.dirty) this.read(id);
    this.dirty.clear();
  }

  /** Ids of the stored connectors with an end naming the element (valid or not). */
  connectorsAt(elementId: string): ReadonlySet<string> {
    this.update();
    return this.byElement.get(elementId) ?? EMPTY;
  }
}

const EMPTY: ReadonlySet<string> = new Set();
const caches = new WeakMap<Y.Doc, SurfaceCache>();

/** The cache of a document, brought up to date with the transaction still open, if any. */
export function surfaceCacheOf(doc: Y.Doc): SurfaceCache {
  let a = caches.get(doc);
  if (!a) caches.set(doc, (a = new SurfaceCache(doc)));
  else if (doc._transaction) a.syncWith(doc._transaction);
  return a;
}
