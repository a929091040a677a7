// Locating blocks in the editor document and building containers.
import type { Node as PMNode, ResolvedPos, Schema } from "@tiptap/pm/model";
import { Fragment } from "@tiptap/pm/model";
import { NodeSelection, Selection, TextSelection, type EditorState, type Transaction } from "@tiptap/pm/state";
import { newId } from "@/content/ids";

/** Types whose Enter split keeps the type. */
export const CONTINUING_LIST_TYPES: ReadonlySet<string> = new Set(["bulletListItem", "numberedListItem", "checkListItem"]);
/** Types that Enter in an empty block leaves. */
export const EMPTY_EXIT_TYPES: ReadonlySet<string> = new Set([
  ...CONTINUING_LIST_TYPES,
  "toggleListItem",
  "quote",
  "callout",
]);

export interface Block {
  /** Position before the container. */
  pos: number;
  container: PMNode;
  /** The block content node. */
  content: PMNode;
  /** Position before the content node. */
  contentPos: number;
  /** Position after the container. */
  end: number;
  /** Position before the enclosing group, its node and the container's index in it. */
  groupPos: number;
  group: PMNode;
  index: number;
  /** The parent container, when nested. */
  parentPos: number | null;
  parent: PMNode | null;
  /** The container's child group, when it has children. */
  children: PMNode | null;
}

export const isContainer = (node: PMNode | null | undefined): boolean => node?.type.name === "blockContainer";

/** The block whose container starts at pos. */
export function blockAtPos(doc: PMNode, pos: number): Block | null {
  const node = doc.nodeAt(pos);
  if (!node || !isContainer(node)) return null;
  const $pos = doc.resolve(pos);
  const group = $pos.parent;
  const groupDepth = $pos.depth;
  const groupPos = groupDepth > 0 ? $pos.before(groupDepth) : -1;
  const parentDepth = groupDepth - 1;
  const parent = parentDepth > 0 && isContainer($pos.node(parentDepth)) ? $pos.node(parentDepth) : null;
  const children = node.childCount > 1 && node.child(1).type.name === "blockGroup" ? node.child(1) : null;
  return {
    pos,
    container: node,
    content: node.firstChild!,
    contentPos: pos + 1,
    end: pos + node.nodeSize,
    groupPos,
    group,
    index: $pos.index(groupDepth),
    parentPos: parent ? $pos.before(parentDepth) : null,
    parent,
    children,
  };
}

/** The innermost block around a resolved position. */
export function blockAround($pos: ResolvedPos): Block | null {
  for (let d = $pos.depth; d > 0; d--) {
    if (isContainer($pos.node(d))) return blockAtPos($pos.doc, $pos.before(d));
  }
  // A position right before a container (a node selection on it).
  const after = $pos.nodeAfter;
  if (after && isContainer(after)) return blockAtPos($pos.doc, $pos.pos);
  return null;
}

/** The block of the selection's start (for a node selection on block content: its container). */
export function selectedBlock(state: EditorState): Block | null {
  const sel = state.selection;
  if (sel instanceof NodeSelection && isContainer(sel.node)) return blockAtPos(state.doc, sel.from);
  return blockAround(sel.$from);
}

export const isTextContent = (node: PMNode): boolean => node.isTextblock;
/** A text block other than code. */
export const isProseContent = (node: PMNode): boolean => node.isTextblock && node.type.name !== "codeBlock";
export const isCode = (node: PMNode): boolean => node.type.name === "codeBlock";

export function parentBlock(doc: PMNode, block: Block): Block | null {
  return block.parentPos === null ? null : blockAtPos(doc, block.parentPos);
}

export const contentType = (block: Block | null): string => block?.content.type.name ?? "";
export const isColumnMarker = (block: Block): boolean =>
  block.content.type.name === "column" || block.content.type.name === "columnList";
/** The block sits directly in a column. */
export const inColumnDirectly = (block: Block): boolean => block.parent?.firstChild?.type.name === "column";

/** A container holding content, with a fresh id. */
export function makeContainer(
  schema: Schema,
  content: PMNode,
  children: readonly PMNode[] = [],
  attrs: Record<string, unknown> = {},
): PMNode {
  const parts: PMNode[] = [content];
  if (children.length > 0) parts.push(schema.nodes.blockGroup.create(null, children));
  return schema.nodes.blockContainer.create({ textColor: null, backgroundColor: null, ...attrs, id: newId() }, parts);
}

/** A copy of a container with its child containers replaced (none removes the group). */
export function withChildren(schema: Schema, container: PMNode, children: readonly PMNode[]): PMNode {
  const parts: PMNode[] = [container.firstChild!];
  if (children.length > 0) parts.push(schema.nodes.blockGroup.create(null, children));
  return container.type.create(container.attrs, parts, container.marks);
}

export function childList(container: PMNode): PMNode[] {
  const group = container.childCount > 1 ? container.child(1) : null;
  const out: PMNode[] = [];
  group?.forEach((c) => out.push(c));
  return out;
}

export function emptyParagraph(schema: Schema, textAlign: unknown = "left"): PMNode {
  return schema.nodes.paragraph.create({ textAlign: textAlign ?? "left" });
}

/** Inline content flattened to the plain text a code block holds. */
export function codeText(content: Fragment): string {
  let out = "";
  content.forEach((node) => {
    if (node.isText) out += node.text ?? "";
    else if (node.type.name === "hardBreak") out += "\n";
    else if (node.type.name === "inlineEquation") out += String(node.attrs.latex ?? "");
    else if (node.type.name === "dateMention") out += String(node.attrs.date ?? "");
  });
  return out;
}

/** Inline content ready to go into a block of the given type. */
export function contentFor(schema: Schema, target: PMNode, inline: Fragment): Fragment {
  if (!isCode(target)) return inline;
  const text = codeText(inline);
  return text === "" ? Fragment.empty : Fragment.from(schema.text(text));
}

/** Puts the caret at a text position near pos (searching in direction dir first). */
export function caretNear(tr: Transaction, pos: number, dir: -1 | 1 = -1): Transaction {
  const clamped = Math.max(0, Math.min(pos, tr.doc.content.size));
  return tr.setSelection(Selection.near(tr.doc.resolve(clamped), dir));
}

export function caretAt(tr: Transaction, pos: number): Transaction {
  return tr.setSelection(TextSelection.create(tr.doc, pos));
}

/** The deepest last block under a container, descending through last children and columns. */
export function deepestLast(doc: PMNode, block: Block): { block: Block; crossedColumns: boolean } {
  let current = block;
  let crossed = false;
  for (;;) {
    if (!current.children) return { block: current, crossedColumns: crossed };
    if (contentType(current) === "columnList") crossed = true;
    const lastPos = current.end - 2 - current.children.lastChild!.nodeSize;
    const next = blockAtPos(doc, lastPos);
    if (!next) return { block: current, crossedColumns: crossed };
    current = next;
  }
}

/** The block before a block in document order at its level: the previous sibling, or the last block of the previous top-level group. */
export function previousSibling(doc: PMNode, block: Block): Block | null {
  if (block.index > 0) {
    let pos = block.groupPos + 1;
    for (let i = 0; i < block.index - 1; i++) pos += block.group.child(i).nodeSize;
    return blockAtPos(doc, pos);
  }
  if (block.parentPos !== null) return null;
  // First block of a later top-level group: the last block of the group before.
  const $g = doc.resolve(block.groupPos);
  const gi = $g.index(0);
  if (gi === 0) return null;
  const prevGroup = doc.child(gi - 1);
  return blockAtPos(doc, block.groupPos - 1 - prevGroup.lastChild!.nodeSize);
}

export function nextSibling(doc: PMNode, block: Block): Block | null {
  if (block.index < block.group.childCount - 1) return blockAtPos(doc, block.end);
  return null;
}

/**
 * Replaces a container by its children (or removes it); an emptied group
 * goes with it, and the page's only block becomes an empty paragraph.
 * Returns the position where the block was.
 */
export function removeBlock(tr: Transaction, block: Block, keepChildren: boolean): number {
  const schema = tr.doc.type.schema;
  const kids = keepChildren ? childList(block.container) : [];
  if (kids.length > 0) {
    tr.replaceWith(block.pos, block.end, Fragment.fromArray(kids));
    return block.pos;
  }
  if (block.group.childCount > 1) {
    tr.delete(block.pos, block.end);
    return block.pos;
  }
  // The only block of its group.
  if (block.parentPos !== null && block.parent) {
    const groupEnd = block.groupPos + block.group.nodeSize;
    tr.delete(block.groupPos, groupEnd);
    return block.groupPos;
  }
  if (tr.doc.childCount > 1) {
    tr.delete(block.groupPos, block.groupPos + block.group.nodeSize);
    return block.groupPos;
  }
  tr.replaceWith(block.pos, block.end, makeContainer(schema, emptyParagraph(schema)));
  return block.pos;
}

/** Whether a block is the first block of the page. */
export function isFirstOfPage(block: Block): boolean {
  return block.parentPos === null && block.index === 0 && block.groupPos === 0;
}

/** The text offset of the caret in its text block, or null when the selection is not a caret in text. */
export function caretOffset(state: EditorState): number | null {
  const sel = state.selection;
  if (!sel.empty || !sel.$from.parent.isTextblock) return null;
  return sel.$from.parentOffset;
}
