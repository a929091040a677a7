// Checks shared by the index document's write operations.
import * as Y from "yjs";
import { getNode, isInTrash, isSelfOrAncestor } from "./read";
import { treeView } from "./tree-view";
import { keyBetween } from "@/content/order";
import {
  COVER_KINDS,
  TreeCycleError,
  TreeKindError,
  type Cover,
  type CoverKind,
  type IndexNode,
  type NodeKind,
} from "./types";

export function requireNode(doc: Y.Doc, id: string): IndexNode {
  const node = getNode(doc, id);
  if (!node) throw new Error(`Unknown node: ${id}`);
  return node;
}

/** The parent must exist, may not be in the trash, and a database takes only pages. */
export function checkParent(
  doc: Y.Doc,
  parentId: string | null,
  kind: NodeKind,
  opts: { allowTrashed?: boolean } = {},
): void {
  if (parentId === null) return;
  const parent = requireNode(doc, parentId);
  if (parent.kind === "database" && kind !== "page") throw new TreeKindError();
  if (!opts.allowTrashed && isInTrash(doc, parentId)) throw new Error(`Parent is in the trash: ${parentId}`);
}

export function checkNoCycle(doc: Y.Doc, id: string, parentId: string | null): void {
  if (parentId !== null && isSelfOrAncestor(doc, id, parentId)) throw new TreeCycleError();
}

export function checkCover(cover: Cover): void {
  if (!COVER_KINDS.includes(cover?.kind as CoverKind)) throw new Error(`Invalid cover kind: ${String(cover?.kind)}`);
  if (typeof cover.value !== "string" || cover.value === "") throw new Error("Cover value is empty");
  const y = cover.positionY;
  if (typeof y !== "number" || !Number.isFinite(y) || y < 0 || y > 100) {
    throw new Error("Cover positionY must be between 0 and 100");
  }
}

export interface Placement {
  before?: string;
  after?: string;
}

/**
 * The order key for a node placed among the children of `parentId`, stepping
 * over the node itself. Without an anchor: after the last sibling.
 */
export function placementKey(doc: Y.Doc, parentId: string | null, movingId: string | null, at: Placement = {}): string {
  const view = treeView(doc);
  const siblings = view.childIds(parentId).filter((id) => id !== movingId);
  const anchor = at.before ?? at.after;
  if (anchor === undefined) {
    const last = siblings[siblings.length - 1];
    return keyBetween(last === undefined ? null : view.orderOf(last), null);
  }
  const i = siblings.indexOf(anchor);
  if (i < 0) throw new Error(`Sibling ${anchor} is not a child of ${parentId ?? "the root"}`);
  const orderAt = (j: number): string | null => (j >= 0 && j < siblings.length ? view.orderOf(siblings[j]) : null);
  return at.before !== undefined ? keyBetween(orderAt(i - 1), orderAt(i)) : keyBetween(orderAt(i), orderAt(i + 1));
}
