// Indenting and outdenting blocks.
import type { Node as PMNode } from "@tiptap/pm/model";
import { Fragment } from "@tiptap/pm/model";
import type { Transaction } from "@tiptap/pm/state";
import {
  blockAtPos,
  childList,
  contentType,
  inColumnDirectly,
  isColumnMarker,
  previousSibling,
  withChildren,
  type Block,
} from "./tree";

export function canIndent(doc: PMNode, block: Block): Block | null {
  if (isColumnMarker(block) || block.index === 0) return null;
  const prev = previousSibling(doc, block);
  if (!prev || contentType(prev) === "columnList" || isColumnMarker(prev)) return null;
  return prev;
}

/** Makes the block the last child of its previous sibling; returns its new position or null. */
export function indentBlock(tr: Transaction, block: Block): number | null {
  const prev = canIndent(tr.doc, block);
  if (!prev) return null;
  const schema = tr.doc.type.schema;
  const merged = withChildren(schema, prev.container, [...childList(prev.container), block.container]);
  tr.replaceWith(prev.pos, block.end, merged);
  return prev.pos + merged.nodeSize - 2 - block.container.nodeSize;
}

export function canOutdent(block: Block): boolean {
  return block.parent !== null && !isColumnMarker(block) && !inColumnDirectly(block);
}

/**
 * Moves the block out of its parent to become the parent's next sibling; the
 * siblings that followed it become its last children. Returns its new position or null.
 */
export function outdentBlock(tr: Transaction, block: Block): number | null {
  if (!canOutdent(block) || block.parentPos === null) return null;
  const parent = blockAtPos(tr.doc, block.parentPos);
  if (!parent) return null;
  const schema = tr.doc.type.schema;
  const siblings = childList(parent.container);
  const before = siblings.slice(0, block.index);
  const after = siblings.slice(block.index + 1);
  const newParent = withChildren(schema, parent.container, before);
  const moved = withChildren(schema, block.container, [...childList(block.container), ...after]);
  tr.replaceWith(parent.pos, parent.end, Fragment.from([newParent, moved]));
  return parent.pos + newParent.nodeSize;
}
