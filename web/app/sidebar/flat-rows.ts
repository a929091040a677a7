// The sidebar tree's visible rows without building them all: the size of each
// open row's subtree comes from the open rows alone (a closed row and its
// children lists are enough for the rest), and a row is made only when asked
// for by its index. Opening every folder of a 10,000-node tree then costs work
// for the folders, not for the 10,000 rows.
import type * as Y from "yjs";
import { treeView } from "@/content/index-doc/tree-view";
import { expandedMap } from "@/content/user-doc";
import { getIndexView } from "@/app/shell/index-view";
import { isLeafKind, visibleRows, type RowSource, type TreeSource, type VisibleRow } from "./visible-rows";

interface OpenChild {
  id: string;
  /** Its place in the parent's list of children. */
  pos: number;
  /** How many rows its open subtree shows below it. */
  below: number;
}

interface Block {
  ids: readonly string[];
  /** The open children by place, with the row index (within the block) of each. */
  open: OpenChild[];
  starts: number[];
  /** Rows of the block (its children and everything shown below them). */
  size: number;
}

const NO_OPEN: OpenChild[] = [];

/** Place of each id in a children list, kept while the list (an unchanging array of the index view) lives. */
const positions = new WeakMap<readonly string[], Map<string, number>>();
function positionIn(ids: readonly string[], id: string): number {
  if (ids.length < 16) return ids.indexOf(id);
  let map = positions.get(ids);
  if (!map) {
    map = new Map();
    for (let i = 0; i < ids.length; i++) map.set(ids[i], i);
    positions.set(ids, map);
  }
  return map.get(id) ?? -1;
}

export interface FlatRowsSource extends TreeSource {
  /** The parent a node is listed under (null: the root); undefined for an unknown node. */
  parentOf(id: string): string | null | undefined;
}

export class FlatRows implements RowSource {
  readonly length: number;
  private readonly blocks = new Map<string | null, Block>();
  private readonly openIds = new Set<string>();
  /** The open ids by the parent they are listed under. */
  private readonly openUnder = new Map<string | null, string[]>();
  private readonly made = new Map<number, VisibleRow>();
  private array: VisibleRow[] | null = null;

  /**
   * `expanded` is every id marked open (a row is open when it is also shown
   * and has children); with `topLevelOnly` no row is open.
   */
  constructor(
    private readonly tree: FlatRowsSource,
    expanded: Iterable<string>,
    private readonly topLevelOnly = false,
  ) {
    if (!topLevelOnly) {
      const marked = new Set(expanded);
      const state = new Map<string, boolean>();
      const shownOpen = (id: string, path: Set<string>): boolean => {
        const known = state.get(id);
        if (known !== undefined) return known;
        // A loop left by concurrent edits never reaches the root: not shown.
        if (path.has(id)) return false;
        path.add(id);
        let open = false;
        const node = tree.node(id);
        const parent = tree.parentOf(id);
        if (marked.has(id) && node && !isLeafKind(node.kind) && parent !== undefined && tree.children(id).length > 0) {
          open = positionIn(tree.children(parent), id) >= 0 && (parent === null || shownOpen(parent, path));
        }
        state.set(id, open);
        return open;
      };
      for (const id of marked) {
        if (this.openIds.has(id) || !shownOpen(id, new Set())) continue;
        this.openIds.add(id);
        const parent = tree.parentOf(id) ?? null;
        const list = this.openUnder.get(parent);
        if (list) list.push(id);
        else this.openUnder.set(parent, [id]);
      }
    }
    this.length = this.block(null).size;
  }

  /** The block of a parent's children; sizes come from the open children down. */
  private block(parent: string | null): Block {
    let b = this.blocks.get(parent);
    if (b) return b;
    const ids = this.tree.children(parent);
    const open: OpenChild[] = [];
    for (const id of this.openUnder.get(parent) ?? []) open.push({ id, pos: positionIn(ids, id), below: 0 });
    open.sort((x, y) => x.pos - y.pos);
    let size = ids.length;
    const starts: number[] = [];
    for (const child of open) {
      starts.push(child.pos + size - ids.length);
      child.below = this.block(child.id).size;
      size += child.below;
    }
    b = { ids, open: open.length ? open : NO_OPEN, starts, size };
    this.blocks.set(parent, b);
    return b;
  }

  private row(id: string, parentId: string | null, depth: number): VisibleRow {
    const node = this.tree.node(id);
    const hasChildren = !!node && !isLeafKind(node.kind) && this.tree.children(id).length > 0;
    return { id, parentId, depth, hasChildren, expanded: this.openIds.has(id) };
  }

  at(index: number): VisibleRow | undefined {
    if (index < 0 || index >= this.length) return undefined;
    const cached = this.made.get(index);
    if (cached) return cached;
    let parent: string | null = null;
    let depth = 0;
    let i = index;
    for (;;) {
      const b = this.block(parent);
      // The last open child starting at or before i.
      let lo = 0;
      let hi = b.starts.length;
      while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (b.starts[mid] <= i) lo = mid + 1;
        else hi = mid;
      }
      const k = lo - 1;
      if (k >= 0) {
        const child = b.open[k];
        const start = b.starts[k];
        if (i > start && i <= start + child.below) {
          parent = child.id;
          depth++;
          i -= start + 1;
          continue;
        }
        if (i > start) i -= child.below + (start - child.pos);
        else i = child.pos;
      }
      const row = this.row(b.ids[i], parent, depth);
      this.made.set(index, row);
      return row;
    }
  }

  /** The index of a shown row, or -1. */
  indexOf(id: string): number {
    const chain: string[] = [];
    let cur: string | null | undefined = id;
    for (let n = 0; cur != null; n++) {
      if (n > 4096) return -1;
      chain.push(cur);
      cur = this.tree.parentOf(cur);
      if (cur === undefined) return -1;
      if (cur !== null && !this.openIds.has(cur)) return -1;
    }
    let index = -1;
    let parent: string | null = null;
    for (let c = chain.length - 1; c >= 0; c--) {
      const b = this.block(parent);
      const pos = positionIn(b.ids, chain[c]);
      if (pos < 0) return -1;
      let within = pos;
      for (const child of b.open) {
        if (child.pos >= pos) break;
        within += child.below;
      }
      index += 1 + within;
      parent = chain[c];
    }
    return index;
  }

  /** Every row, built once when asked for (dragging reads them all). */
  toArray(): readonly VisibleRow[] {
    if (!this.array) this.array = visibleRows(this.tree, (id) => this.openIds.has(id), { topLevelOnly: this.topLevelOnly });
    return this.array;
  }
}

/** The rows of a workspace's tree as its index and user documents have them now. */
export function flatRowsOf(indexDoc: Y.Doc, userDoc: Y.Doc, topLevelOnly: boolean): FlatRows {
  const view = getIndexView(indexDoc);
  const tree = treeView(indexDoc);
  const expanded: string[] = [];
  if (!topLevelOnly) expandedMap(userDoc).forEach((value, id) => value === true && expanded.push(id));
  return new FlatRows({ children: (p) => view.children(p), node: (id) => view.node(id), parentOf: (id) => tree.parentOf(id) }, expanded, topLevelOnly);
}
