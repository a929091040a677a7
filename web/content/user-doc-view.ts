// One observable wrapper per user document for the interface: the ordered
// favorite and pin ids, the recent ids, per-id membership, and a counter of
// expansion changes. Lists are replaced (and listeners told) only when their
// content differs; per-id listeners hear only about their own keys.
import * as Y from "yjs";
import { expandedMap, favoritesMap, isExpanded, orderedIds, pinsMap, recentArray, recentIds } from "@/content/user-doc";

export interface Readable<T> {
  get(): T;
  /** Returns the unsubscribe function. */
  subscribe(listener: () => void): () => void;
}

class Cell<T> implements Readable<T> {
  private readonly listeners = new Set<() => void>();
  constructor(private value: T) {}
  get = (): T => this.value;
  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
  set(value: T): void {
    this.value = value;
    for (const l of [...this.listeners]) l();
  }
}

function sameList(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((v, i) => v === b[i]);
}

class KeyedListeners {
  private readonly byKey = new Map<string, Set<() => void>>();
  private readonly readables = new Map<string, Readable<boolean>>();
  /** One stable readable per key, so views can subscribe by identity. */
  readable(key: string, read: () => boolean): Readable<boolean> {
    let r = this.readables.get(key);
    if (!r) this.readables.set(key, (r = this.make(key, read)));
    return r;
  }
  private make(key: string, read: () => boolean): Readable<boolean> {
    return {
      get: read,
      subscribe: (listener) => {
        let set = this.byKey.get(key);
        if (!set) this.byKey.set(key, (set = new Set()));
        set.add(listener);
        return () => {
          set!.delete(listener);
          if (set!.size === 0) this.byKey.delete(key);
        };
      },
    };
  }
  notify(keys: Iterable<string>): void {
    for (const k of keys) for (const l of [...(this.byKey.get(k) ?? [])]) l();
  }
}

export class UserDocView {
  private readonly favoriteCell: Cell<readonly string[]>;
  private readonly pinCell: Cell<readonly string[]>;
  private readonly recentCell: Cell<readonly string[]>;
  private readonly expansionCell = new Cell(0);
  private readonly favoriteKeys = new KeyedListeners();
  private readonly pinKeys = new KeyedListeners();
  private readonly expandedKeys = new KeyedListeners();
  private readonly cleanups: (() => void)[] = [];

  constructor(readonly doc: Y.Doc) {
    const fav = favoritesMap(doc);
    const pins = pinsMap(doc);
    const expanded = expandedMap(doc);
    const recent = recentArray(doc);
    this.favoriteCell = new Cell<readonly string[]>(orderedIds(fav));
    this.pinCell = new Cell<readonly string[]>(orderedIds(pins));
    this.recentCell = new Cell<readonly string[]>(recentIds(doc));

    const watchOrdered = (map: Y.Map<unknown>, cell: Cell<readonly string[]>, keys: KeyedListeners) => {
      const onChange = (e: Y.YMapEvent<unknown>) => {
        const next = orderedIds(map);
        if (!sameList(next, cell.get())) cell.set(next);
        const membership: string[] = [];
        e.changes.keys.forEach((change, key) => {
          if (change.action !== "update") membership.push(key);
        });
        keys.notify(membership);
      };
      map.observe(onChange);
      this.cleanups.push(() => map.unobserve(onChange));
    };
    watchOrdered(fav, this.favoriteCell, this.favoriteKeys);
    watchOrdered(pins, this.pinCell, this.pinKeys);

    const onExpanded = (e: Y.YMapEvent<unknown>) => {
      this.expansionCell.set(this.expansionCell.get() + 1);
      this.expandedKeys.notify(e.keysChanged);
    };
    expanded.observe(onExpanded);
    this.cleanups.push(() => expanded.unobserve(onExpanded));

    const onRecent = () => {
      const next = recentIds(doc);
      if (!sameList(next, this.recentCell.get())) this.recentCell.set(next);
    };
    recent.observe(onRecent);
    this.cleanups.push(() => recent.unobserve(onRecent));
  }

  get favorites(): Readable<readonly string[]> {
    return this.favoriteCell;
  }
  get pins(): Readable<readonly string[]> {
    return this.pinCell;
  }
  get recent(): Readable<readonly string[]> {
    return this.recentCell;
  }
  /** Grows by one on every change of an expanded entry. */
  get expansionVersion(): Readable<number> {
    return this.expansionCell;
  }

  isFavorite(id: string): Readable<boolean> {
    return this.favoriteKeys.readable(id, () => favoritesMap(this.doc).has(id));
  }
  isPinned(id: string): Readable<boolean> {
    return this.pinKeys.readable(id, () => pinsMap(this.doc).has(id));
  }
  isExpanded(id: string): Readable<boolean> {
    return this.expandedKeys.readable(id, () => isExpanded(this.doc, id));
  }

  destroy(): void {
    for (const c of this.cleanups.splice(0)) c();
    views.delete(this.doc);
  }
}

const views = new WeakMap<Y.Doc, UserDocView>();

/** The shared view of a user document, made on first use. */
export function userDocView(doc: Y.Doc): UserDocView {
  let v = views.get(doc);
  if (!v) {
    v = new UserDocView(doc);
    views.set(doc, v);
  }
  return v;
}
