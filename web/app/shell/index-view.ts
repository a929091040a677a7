// The shared, cached and observable reading of a workspace's index document.
// Every caller of the same document gets the same view; it recomputes only
// what a change touched and tells only the subscribers whose value changed.
import * as Y from "yjs";
import { nodesMap, readNode, readSettings, settingsMap, type NodeMap } from "@/content/index-doc/maps";
import { NOT_IN_TREE, treeView } from "@/content/index-doc/tree-view";
import type { IndexNode, WorkspaceSettings } from "@/content/index-doc";

/** The key of the root among parents; never equal to a node id. */
const ROOT: unique symbol = Symbol("root");
type ParentKey = string | typeof ROOT;

const keyOf = (parentId: string | null): ParentKey => (parentId === null ? ROOT : parentId);
const parentOfKey = (key: ParentKey): string | null => (key === ROOT ? null : key);

/** Fields whose change moves a node in the tree or changes what the tree shows. */
const STRUCTURE_FIELDS = new Set(["parentId", "order", "trashedAt", "journalDate", "kind"]);

type Listener = () => void;

class Listeners<K> {
  private readonly map = new Map<K, Set<Listener>>();
  add(key: K, fn: Listener): () => void {
    let set = this.map.get(key);
    if (!set) this.map.set(key, (set = new Set()));
    set.add(fn);
    return () => {
      set.delete(fn);
      if (set.size === 0 && this.map.get(key) === set) this.map.delete(key);
    };
  }
  has(key: K): boolean {
    return this.map.has(key);
  }
  tell(key: K): void {
    for (const fn of [...(this.map.get(key) ?? [])]) fn();
  }
}

function sameList(a: readonly string[], b: readonly string[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (a && b && typeof a === "object" && typeof b === "object") return JSON.stringify(a) === JSON.stringify(b);
  return false;
}

function sameRecord(a: object | null, b: object | null): boolean {
  if (a === b) return true;
  if (!a || !b) return false;
  const ka = Object.keys(a);
  if (ka.length !== Object.keys(b).length) return false;
  return ka.every((k) => sameValue((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k]));
}

export class IndexView {
  private readonly nodeCache = new Map<string, IndexNode | null>();
  private readonly childCache = new Map<ParentKey, readonly string[]>();
  private readonly countCache = new Map<ParentKey, number>();
  private all: readonly IndexNode[] | null = null;
  /** Where each node stands in `all`, so that a change of fields patches the list instead of reading every node again. */
  private readonly allAt = new Map<string, number>();
  private settingsValue: WorkspaceSettings | null = null;
  private version = 0;
  private changes = 0;

  private readonly nodeListeners = new Listeners<string>();
  private readonly childListeners = new Listeners<ParentKey>();
  private readonly countListeners = new Listeners<ParentKey>();
  private readonly allListeners = new Set<Listener>();
  private readonly structureListeners = new Set<Listener>();
  private readonly settingsListeners = new Set<Listener>();

  constructor(readonly doc: Y.Doc) {
    const nodes = nodesMap(doc);
    // The tree remembers where moved nodes stood, to find the lists a move leaves.
    treeView(doc).trackMoves();
    nodes.observeDeep((events) => this.onNodes(events, nodes));
    settingsMap(doc).observe(() => this.onSettings());
  }

  // ---- reads ------------------------------------------------------------------

  node(id: string): IndexNode | null {
    if (this.nodeCache.has(id)) return this.nodeCache.get(id)!;
    const value = this.readNodeNow(id);
    this.nodeCache.set(id, value);
    return value;
  }

  /** The ids of the visible children of a parent (null: the root) in tree order. */
  children(parentId: string | null): readonly string[] {
    const key = keyOf(parentId);
    let list = this.childCache.get(key);
    if (!list) {
      list = this.computeChildren(key);
      this.childCache.set(key, list);
    }
    return list;
  }

  /** How many visible children of a parent are pages. */
  pageCount(parentId: string | null): number {
    const key = keyOf(parentId);
    let count = this.countCache.get(key);
    if (count === undefined) {
      count = this.computeCount(key);
      this.countCache.set(key, count);
    }
    return count;
  }

  allNodes(): readonly IndexNode[] {
    if (!this.all) {
      const out: IndexNode[] = [];
      this.allAt.clear();
      nodesMap(this.doc).forEach((m, id) => {
        if (!(m instanceof Y.Map)) return;
        this.allAt.set(id, out.length);
        out.push(this.node(id) ?? readNode(id, m));
      });
      this.all = out;
    }
    return this.all;
  }

  settings(): WorkspaceSettings {
    if (!this.settingsValue) this.settingsValue = readSettings(this.doc);
    return this.settingsValue;
  }

  /**
   * Grows with every change of any node. Readers that only need to know that
   * something changed use it instead of `allNodes`, which builds a record of
   * every node of the workspace and keeps it.
   */
  changeVersion(): number {
    return this.changes;
  }

  /** Grows whenever a node is added or removed or changes its place, trash, journal date or kind. */
  structureVersion(): number {
    return this.version;
  }

  // ---- subscriptions ----------------------------------------------------------

  subscribeNode(id: string, fn: Listener): () => void {
    return this.nodeListeners.add(id, fn);
  }
  subscribeChildren(parentId: string | null, fn: Listener): () => void {
    return this.childListeners.add(keyOf(parentId), fn);
  }
  subscribePageCount(parentId: string | null, fn: Listener): () => void {
    return this.countListeners.add(keyOf(parentId), fn);
  }
  /** Told after every change of any node (the `allNodes` and `changeVersion` readers). */
  subscribeAll(fn: Listener): () => void {
    return addTo(this.allListeners, fn);
  }
  subscribeStructure(fn: Listener): () => void {
    return addTo(this.structureListeners, fn);
  }
  subscribeSettings(fn: Listener): () => void {
    return addTo(this.settingsListeners, fn);
  }

  // ---- internals --------------------------------------------------------------

  private readNodeNow(id: string): IndexNode | null {
    const m = nodesMap(this.doc).get(id);
    return m instanceof Y.Map ? readNode(id, m as NodeMap) : null;
  }

  private computeChildren(key: ParentKey): readonly string[] {
    const tree = treeView(this.doc);
    const atRoot = key === ROOT;
    return tree.childIds(parentOfKey(key)).filter((id) => !tree.isTrashedSelf(id) && !(atRoot && tree.isJournal(id)));
  }

  private computeCount(key: ParentKey): number {
    let n = 0;
    for (const id of this.children(parentOfKey(key))) if (this.node(id)?.kind === "page") n++;
    return n;
  }

  private onNodes(events: Y.YEvent<any>[], nodes: Y.Map<NodeMap>): void {
    const touched = new Set<string>();
    const structural = new Set<string>();
    for (const event of events) {
      if (event.target === nodes) {
        for (const key of event.changes.keys.keys()) {
          touched.add(key);
          structural.add(key);
        }
        continue;
      }
      // A change inside a node: find the node's own map under "nodes".
      let type: Y.AbstractType<any> = event.target;
      let direct = true;
      while (type._item && type._item.parent !== nodes) {
        type = type._item.parent as Y.AbstractType<any>;
        direct = false;
      }
      const id = type._item?.parentSub;
      if (!id) continue;
      touched.add(id);
      if (direct && event instanceof Y.YMapEvent) {
        for (const field of event.keysChanged) if (STRUCTURE_FIELDS.has(field)) structural.add(id);
      }
    }
    if (touched.size === 0) return;

    // Parents whose lists may change: where each structural node was and is.
    const tree = treeView(this.doc);
    const parents = new Set<ParentKey>();
    for (const id of structural) {
      const before = tree.takeMove(id);
      if (before !== undefined && before !== NOT_IN_TREE) parents.add(keyOf(before));
      if (tree.has(id)) parents.add(keyOf(tree.parentOf(id) ?? null));
    }

    // Node records.
    const changedNodes: string[] = [];
    for (const id of touched) {
      if (!this.nodeListeners.has(id)) {
        this.nodeCache.delete(id);
        continue;
      }
      const prev = this.nodeCache.has(id) ? this.nodeCache.get(id)! : undefined;
      const next = this.readNodeNow(id);
      if (prev !== undefined && sameRecord(prev, next)) continue;
      this.nodeCache.set(id, next);
      changedNodes.push(id);
    }

    // Children lists and page counts of the affected parents.
    const changedLists: ParentKey[] = [];
    const changedCounts: ParentKey[] = [];
    for (const key of parents) {
      if (!this.childListeners.has(key)) this.childCache.delete(key);
      else {
        const prev = this.childCache.get(key);
        const next = this.computeChildren(key);
        if (!prev || !sameList(prev, next)) {
          this.childCache.set(key, next);
          changedLists.push(key);
        }
      }
      if (!this.countListeners.has(key)) this.countCache.delete(key);
      else {
        const prev = this.countCache.get(key);
        this.countCache.delete(key);
        const next = this.computeCount(key);
        this.countCache.set(key, next);
        if (prev !== next) changedCounts.push(key);
      }
    }
    if (structural.size > 0) this.version++;
    this.changes++;
    this.all = structural.size > 0 ? null : this.patchedAll(touched);

    for (const id of changedNodes) this.nodeListeners.tell(id);
    for (const key of changedLists) this.childListeners.tell(key);
    for (const key of changedCounts) this.countListeners.tell(key);
    for (const fn of [...this.allListeners]) fn();
    if (structural.size > 0) for (const fn of [...this.structureListeners]) fn();
  }

  /** The list with the touched nodes read again (a new list, so that readers see a change). */
  private patchedAll(touched: ReadonlySet<string>): readonly IndexNode[] | null {
    if (!this.all) return null;
    const next = this.all.slice();
    for (const id of touched) {
      const at = this.allAt.get(id);
      const node = this.node(id);
      if (at === undefined || !node) return null;
      next[at] = node;
    }
    return next;
  }

  private onSettings(): void {
    const next = readSettings(this.doc);
    if (this.settingsValue && sameRecord(this.settingsValue, next)) return;
    this.settingsValue = next;
    for (const fn of [...this.settingsListeners]) fn();
  }
}

function addTo(set: Set<Listener>, fn: Listener): () => void {
  set.add(fn);
  return () => {
    set.delete(fn);
  };
}

const views = new WeakMap<Y.Doc, IndexView>();

/** The view of an index document, shared by every caller of that document. */
export function getIndexView(doc: Y.Doc): IndexView {
  let view = views.get(doc);
  if (!view) {
    view = new IndexView(doc);
    views.set(doc, view);
  }
  return view;
}
