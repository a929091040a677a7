// The derived tree of an index document: for each node its parent, order key
// and trash/journal flags, and for each parent (root included) its children.
// One view per document, built on first use and kept current by a refresh of
// the changed nodes before each transaction's observers run, plus explicit
// refreshes inside every write.
import * as Y from "yjs";
import { compareKeys } from "@/content/order";
import { nodesMap, readParentId, type NodeMap } from "./maps";

interface NodeInfo {
  parent: string | null;
  order: string;
  trashed: boolean;
  journal: boolean;
}

interface ChildList {
  ids: string[];
  sorted: boolean;
}

/** A node that had no place before its move: it was not in the tree. */
export const NOT_IN_TREE: unique symbol = Symbol("not in tree");

export class TreeView {
  private readonly info = new Map<string, NodeInfo>();
  private readonly children = new Map<string | null, ChildList>();
  private building = true;
  /** Where each node moved since its reader last looked stood before; kept only once a reader asks. */
  private moves: Map<string, string | null | typeof NOT_IN_TREE> | null = null;

  constructor(private readonly doc: Y.Doc) {
    const nodes = nodesMap(doc);
    const nodesType: Y.AbstractType<any> = nodes;
    nodes.forEach((_, id) => this.touch(id));
    this.building = false;
    // Refresh before any observer of the document runs, so observers that
    // read the tree see it current.
    doc.on("beforeObserverCalls", (tr: Y.Transaction) => {
      for (const [type, keys] of tr.changed) {
        if (type === nodesType) {
          for (const key of keys) if (key !== null) this.touch(key);
        } else if (type._item?.parent === nodesType && type._item.parentSub) {
          this.touch(type._item.parentSub);
        }
      }
    });
  }

  private compare = (a: string, b: string): number => {
    const x = this.info.get(a)?.order ?? "";
    const y = this.info.get(b)?.order ?? "";
    return compareKeys(x, y) || compareKeys(a, b);
  };

  private list(parent: string | null): ChildList {
    let l = this.children.get(parent);
    if (!l) {
      l = { ids: [], sorted: !this.building };
      this.children.set(parent, l);
    }
    return l;
  }

  private detach(id: string, parent: string | null): void {
    const l = this.children.get(parent);
    if (!l) return;
    const i = l.ids.indexOf(id);
    if (i >= 0) l.ids.splice(i, 1);
    if (l.ids.length === 0) this.children.delete(parent);
  }

  private attach(id: string, parent: string | null): void {
    const l = this.list(parent);
    if (!l.sorted || l.ids.length === 0) {
      l.ids.push(id);
      return;
    }
    let lo = 0;
    let hi = l.ids.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (this.compare(l.ids[mid], id) < 0) lo = mid + 1;
      else hi = mid;
    }
    l.ids.splice(lo, 0, id);
  }

  /** Re-reads one node from the document. */
  touch(id: string): void {
    const entry = nodesMap(this.doc).get(id);
    const prev = this.info.get(id);
    if (!(entry instanceof Y.Map)) {
      if (prev) {
        this.noteMove(id, prev.parent);
        this.detach(id, prev.parent);
        this.info.delete(id);
      }
      return;
    }
    const m = entry as NodeMap;
    const next: NodeInfo = {
      parent: readParentId(m.get("parentId")),
      order: typeof m.get("order") === "string" ? (m.get("order") as string) : "",
      trashed: typeof m.get("trashedAt") === "number",
      journal: typeof m.get("journalDate") === "string",
    };
    if (prev && prev.parent === next.parent && prev.order === next.order) {
      prev.trashed = next.trashed;
      prev.journal = next.journal;
      return;
    }
    if (prev && prev.parent !== next.parent) this.noteMove(id, prev.parent);
    if (!prev) this.noteMove(id, NOT_IN_TREE);
    if (prev) this.detach(id, prev.parent);
    this.info.set(id, next);
    this.attach(id, next.parent);
  }

  private noteMove(id: string, from: string | null | typeof NOT_IN_TREE): void {
    if (this.moves && !this.moves.has(id)) this.moves.set(id, from);
  }

  /** From now on, remembers where each node that moves or leaves stood before, until `takeMove` asks. */
  trackMoves(): void {
    this.moves ??= new Map();
  }

  /**
   * Where the node stood before it first moved, was added or left since the
   * last call for it (NOT_IN_TREE: it was not in the tree), and forgets it;
   * undefined when it has not moved since.
   */
  takeMove(id: string): string | null | typeof NOT_IN_TREE | undefined {
    const from = this.moves?.get(id);
    if (from !== undefined) this.moves!.delete(id);
    return from;
  }

  has(id: string): boolean {
    return this.info.has(id);
  }

  parentOf(id: string): string | null | undefined {
    return this.info.get(id)?.parent;
  }

  isTrashedSelf(id: string): boolean {
    return this.info.get(id)?.trashed ?? false;
  }

  isJournal(id: string): boolean {
    return this.info.get(id)?.journal ?? false;
  }

  orderOf(id: string): string {
    return this.info.get(id)?.order ?? "";
  }

  /** All children of a parent in order, trashed and journal nodes included. Do not mutate. */
  childIds(parent: string | null): readonly string[] {
    const l = this.children.get(parent);
    if (!l) return [];
    if (!l.sorted) {
      l.ids.sort(this.compare);
      l.sorted = true;
    }
    return l.ids;
  }

  ids(): IterableIterator<string> {
    return this.info.keys();
  }

  /** Parents that have children listed, including ids of nodes that no longer exist. */
  parents(): IterableIterator<string | null> {
    return this.children.keys();
  }
}

const views = new WeakMap<Y.Doc, TreeView>();

/** The shared tree view of an index document. */
export function treeView(doc: Y.Doc): TreeView {
  let v = views.get(doc);
  if (!v) {
    v = new TreeView(doc);
    views.set(doc, v);
  }
  return v;
}
