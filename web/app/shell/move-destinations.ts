// Where the move dialog may put a node.
import type * as Y from "yjs";
import { getNode, type IndexNode } from "@/content/index-doc";
import { treeView } from "@/content/index-doc/tree-view";
import { UNTITLED } from "@/content/index-doc";

export interface MoveDestination {
  id: string;
  title: string;
  kind: IndexNode["kind"];
  icon?: string;
  depth: number;
  parentId: string | null;
  /** Titles from the top down to this one, joined with " / ". */
  path: string;
  hasChildren: boolean;
}

/**
 * Every node the given node may move under, in tree order: not the node
 * itself nor anything beneath it, nothing in the trash, no journal pages.
 * Databases take only non-journal pages, and their rows are not offered.
 */
export function moveDestinations(doc: Y.Doc, movingId: string): MoveDestination[] {
  const moving = getNode(doc, movingId);
  const databasesAllowed = moving?.kind === "page" && moving.journalDate === undefined;
  const tree = treeView(doc);
  const out: MoveDestination[] = [];
  const seen = new Set<string>();
  const walk = (parentId: string | null, depth: number, titles: string[]): number => {
    let added = 0;
    for (const id of tree.childIds(parentId)) {
      if (id === movingId || seen.has(id)) continue;
      const node = getNode(doc, id);
      if (!node || node.trashedAt !== undefined || node.journalDate !== undefined) continue;
      if (node.kind === "database" && !databasesAllowed) continue;
      seen.add(id);
      const title = node.title || UNTITLED;
      const entry: MoveDestination = {
        id,
        title,
        kind: node.kind,
        depth,
        parentId,
        path: [...titles, title].join(" / "),
        hasChildren: false,
      };
      if (node.icon) entry.icon = node.icon;
      out.push(entry);
      added++;
      if (node.kind !== "database") entry.hasChildren = walk(id, depth + 1, [...titles, title]) > 0;
    }
    return added;
  };
  walk(null, 0, []);
  return out;
}

/** The entries shown without a filter: top-level ones and the children of expanded entries. */
export function visibleDestinations(all: readonly MoveDestination[], expanded: ReadonlySet<string>): MoveDestination[] {
  const out: MoveDestination[] = [];
  const open = new Set<string | null>([null]);
  for (const d of all) {
    if (!open.has(d.parentId)) continue;
    out.push(d);
    if (d.hasChildren && expanded.has(d.id)) open.add(d.id);
  }
  return out;
}

/** The entries whose title contains the filter, ignoring case; every entry for an empty filter. */
export function filterDestinations(all: readonly MoveDestination[], filter: string): MoveDestination[] {
  const q = filter.trim().toLowerCase();
  if (!q) return [...all];
  return all.filter((d) => d.title.toLowerCase().includes(q));
}
