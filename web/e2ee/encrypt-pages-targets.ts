// Which pages and databases a run of encrypting (or decrypting) one node
// converts: the node itself when it is in the "from" state, and below it the
// pages and databases in that state that are not in the trash.
import type * as Y from "yjs";
import { childrenOf, getNode, type IndexNode } from "@/content/index-doc";

export type TargetKind = "page" | "db";
export type Direction = "encrypt" | "decrypt";

export interface Target {
  id: string;
  kind: TargetKind;
}

export interface TargetCounts {
  /** Direct children of the database in the "from" state. */
  rows: number;
  /** Other descendants in the "from" state. */
  subPages: number;
}

export const MAX_RUN_TARGETS = 10000;

const fromState = (node: IndexNode, direction: Direction) => (direction === "encrypt" ? !node.encrypted : node.encrypted === true);
const targetOf = (node: IndexNode): Target => ({ id: node.id, kind: node.kind === "database" ? "db" : "page" });

/** The descendants of a node in the "from" state, split into rows and sub-pages. */
function descendants(indexDoc: Y.Doc, root: IndexNode, direction: Direction): { all: IndexNode[]; rows: IndexNode[]; subPages: IndexNode[] } {
  const all: IndexNode[] = [];
  const rows: IndexNode[] = [];
  const subPages: IndexNode[] = [];
  const seen = new Set<string>([root.id]);
  const walk = (parent: IndexNode) => {
    for (const child of childrenOf(indexDoc, parent.id)) {
      if (seen.has(child.id) || child.trashedAt !== undefined) continue;
      seen.add(child.id);
      if (child.kind !== "folder" && fromState(child, direction)) {
        all.push(child);
        (parent.kind === "database" ? rows : subPages).push(child);
      }
      walk(child);
    }
  };
  walk(root);
  return { all, rows, subPages };
}

export function targetCounts(indexDoc: Y.Doc, id: string, direction: Direction): TargetCounts {
  const node = getNode(indexDoc, id);
  if (!node) return { rows: 0, subPages: 0 };
  const { rows, subPages } = descendants(indexDoc, node, direction);
  return { rows: rows.length, subPages: subPages.length };
}

/** The targets of a run on one node; a database always takes everything below it. */
export function selectTargets(indexDoc: Y.Doc, id: string, direction: Direction, includeChildren: boolean): Target[] {
  const node = getNode(indexDoc, id);
  if (!node || node.kind === "folder") return [];
  const out: Target[] = fromState(node, direction) ? [targetOf(node)] : [];
  if (includeChildren || node.kind === "database") {
    for (const n of descendants(indexDoc, node, direction).all) out.push(targetOf(n));
  }
  return out;
}
