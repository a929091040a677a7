// The sidebar tree flattened for display: each visible child of an open row
// follows it, one level deeper. A database is a leaf: its rows stay out of
// the sidebar.
import type { IndexNode } from "@/content/index-doc";

export interface VisibleRow {
  id: string;
  parentId: string | null;
  depth: number;
  hasChildren: boolean;
  expanded: boolean;
}

export interface TreeSource {
  children(parentId: string | null): readonly string[];
  node(id: string): Pick<IndexNode, "kind"> | null;
}

export const isLeafKind = (kind: IndexNode["kind"] | undefined): boolean => kind === "database";

/** Rows from the root down; `isOpen` says which rows show their children. */
export function visibleRows(tree: TreeSource, isOpen: (id: string) => boolean, options: { topLevelOnly?: boolean } = {}): VisibleRow[] {
  const out: VisibleRow[] = [];
  const seen = new Set<string>();
  const walk = (parentId: string | null, depth: number) => {
    for (const id of tree.children(parentId)) {
      // A loop left by concurrent edits is repaired elsewhere; never follow it here.
      if (seen.has(id)) continue;
      seen.add(id);
      const node = tree.node(id);
      const hasChildren = !!node && !isLeafKind(node.kind) && tree.children(id).length > 0;
      const expanded = hasChildren && !options.topLevelOnly && isOpen(id);
      out.push({ id, parentId, depth, hasChildren, expanded });
      if (expanded) walk(id, depth + 1);
    }
  };
  walk(null, 0);
  return out;
}

/** Rows by index, as the tree's keyboard and drag code read them (an array is one). */
export interface RowSource {
  readonly length: number;
  at(index: number): VisibleRow | undefined;
}

/** The index just past a row's subtree (the row and every following deeper row). */
export function subtreeEnd(rows: RowSource, index: number): number {
  const depth = rows.at(index)!.depth;
  let end = index + 1;
  while (end < rows.length && rows.at(end)!.depth > depth) end++;
  return end;
}
