// The block index: every block container in document order with its place in
// the tree, and which blocks a collapsed set hides. Cached per document and
// collapsed set.
import type { Node as PMNode } from "@tiptap/pm/model";

export type CollapseKind = "heading" | "children";
export type LayoutMarker = "columnList" | "column";

export interface BlockEntry {
  pos: number;
  node: PMNode;
  id: string | null;
  /** Nesting level, 0 at the top. */
  depth: number;
  parentPos: number | null;
  groupPos: number;
  index: number;
  end: number;
  /** The content type of the block. */
  type: string;
  collapsed: CollapseKind | null;
  hiddenCount: number;
  marker: LayoutMarker | null;
  inColumn: boolean;
}

export interface BlockIndex {
  entries: BlockEntry[];
  byPos: Map<number, BlockEntry>;
  /** Positions of every hidden container. */
  hidden: Set<number>;
  /** Hidden container position to the position of the block whose collapse hides it (the outermost). */
  hiddenBy: Map<number, number>;
  /** Entries at depth 0. */
  topLevel: BlockEntry[];
}

const EMPTY_SET: ReadonlySet<string> = new Set();

function markerOf(type: string): LayoutMarker | null {
  return type === "columnList" || type === "column" ? type : null;
}

function baseEntries(doc: PMNode): BlockEntry[] {
  const entries: BlockEntry[] = [];
  const walkGroup = (group: PMNode, groupPos: number, depth: number, parentPos: number | null, inColumn: boolean) => {
    let pos = groupPos + 1;
    group.forEach((container, _offset, index) => {
      if (container.type.name !== "blockContainer") {
        pos += container.nodeSize;
        return;
      }
      const content = container.firstChild;
      const type = content?.type.name ?? "";
      const rawId = container.attrs.id as unknown;
      const entry: BlockEntry = {
        pos,
        node: container,
        id: typeof rawId === "string" && rawId !== "" ? rawId : null,
        depth,
        parentPos,
        groupPos,
        index,
        end: pos + container.nodeSize,
        type,
        collapsed: null,
        hiddenCount: 0,
        marker: markerOf(type),
        inColumn,
      };
      entries.push(entry);
      const child = container.childCount > 1 ? container.child(1) : null;
      if (child && child.type.name === "blockGroup") {
        const childGroupPos = pos + 1 + (content?.nodeSize ?? 0);
        walkGroup(child, childGroupPos, depth + 1, pos, inColumn || type === "column");
      }
      pos += container.nodeSize;
    });
  };
  let pos = 0;
  doc.forEach((group) => {
    if (group.type.name === "blockGroup") walkGroup(group, pos, 0, null, false);
    pos += group.nodeSize;
  });
  return entries;
}

function headingLevel(entry: BlockEntry): number {
  return Number(entry.node.firstChild?.attrs.level ?? 1);
}

/** Number of entries from `from` (inclusive) whose container ends by `end`, markers excluded. */
function countWithin(entries: BlockEntry[], from: number, end: number): { count: number } {
  let count = 0;
  for (let i = from; i < entries.length && entries[i].end <= end; i++) {
    if (entries[i].marker === null) count++;
  }
  return { count };
}

function applyCollapse(entries: BlockEntry[], collapsed: ReadonlySet<string>): Pick<BlockIndex, "hidden" | "hiddenBy"> {
  const hidden = new Set<number>();
  const hiddenBy = new Map<number, number>();
  if (collapsed.size === 0) return { hidden, hiddenBy };
  for (let i = 0; i < entries.length; i++) {
    const entry = entries[i];
    if (entry.id === null || !collapsed.has(entry.id)) continue;
    let rangeEnd: number | null = null;
    if (entry.type === "heading") {
      const level = headingLevel(entry);
      // Following siblings up to the next heading of the same or a higher level.
      rangeEnd = entry.end;
      for (let j = i + 1; j < entries.length; j++) {
        const e = entries[j];
        if (e.pos >= rangeEnd && e.groupPos !== entry.groupPos) break;
        if (e.groupPos !== entry.groupPos) continue;
        if (e.type === "heading" && headingLevel(e) <= level) break;
        rangeEnd = e.end;
      }
      entry.collapsed = "heading";
    } else if (entry.node.childCount > 1) {
      entry.collapsed = "children";
      rangeEnd = entry.end;
    }
    if (rangeEnd === null) continue;
    // The block's own children hide with it; a heading also hides the following siblings.
    const { count } = countWithin(entries, i + 1, rangeEnd);
    entry.hiddenCount = count;
    for (let k = i + 1; k < entries.length && entries[k].end <= rangeEnd; k++) {
      const pos = entries[k].pos;
      hidden.add(pos);
      if (!hiddenBy.has(pos)) hiddenBy.set(pos, entry.pos);
    }
  }
  return { hidden, hiddenBy };
}

const baseCache = new WeakMap<PMNode, BlockEntry[]>();
const indexCache = new WeakMap<PMNode, WeakMap<ReadonlySet<string>, BlockIndex>>();

/** The block index of a document under a collapsed set (by identity of both). */
export function blockIndex(doc: PMNode, collapsed: ReadonlySet<string> = EMPTY_SET): BlockIndex {
  let perDoc = indexCache.get(doc);
  const cached = perDoc?.get(collapsed);
  if (cached) return cached;
  let base = baseCache.get(doc);
  if (!base) {
    base = baseEntries(doc);
    baseCache.set(doc, base);
  }
  const entries = collapsed.size === 0 ? base : base.map((e) => ({ ...e }));
  const { hidden, hiddenBy } = applyCollapse(entries, collapsed);
  const index: BlockIndex = {
    entries,
    byPos: new Map(entries.map((e) => [e.pos, e])),
    hidden,
    hiddenBy,
    topLevel: entries.filter((e) => e.depth === 0),
  };
  if (!perDoc) {
    perDoc = new WeakMap();
    indexCache.set(doc, perDoc);
  }
  perDoc.set(collapsed, index);
  return index;
}

/** The entry of the innermost container around a position. */
export function entryAround(index: BlockIndex, pos: number): BlockEntry | null {
  // Binary search for the last entry starting before pos, then walk out to one that contains it.
  const list = index.entries;
  let lo = 0;
  let hi = list.length - 1;
  let found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (list[mid].pos < pos) {
      found = mid;
      lo = mid + 1;
    } else hi = mid - 1;
  }
  for (let i = found; i >= 0; ) {
    const e = list[i];
    if (e.end > pos) return e;
    if (e.parentPos === null) return null;
    const parent = index.byPos.get(e.parentPos);
    if (!parent) return null;
    i = list.indexOf(parent);
  }
  return null;
}

/** Whether a container's content (or any descendant's) is hosted by the page screen. */
export function isHostOnly(container: PMNode): boolean {
  const HOST = new Set(["database", "dailyTasks", "canvasFrame"]);
  let found = false;
  const visit = (node: PMNode) => {
    if (found) return;
    if (node.type.name === "blockContainer") {
      if (HOST.has(node.firstChild?.type.name ?? "")) {
        found = true;
        return;
      }
      const group = node.childCount > 1 ? node.child(1) : null;
      group?.forEach(visit);
    }
  };
  visit(container);
  return found;
}
