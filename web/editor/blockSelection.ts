// Block selection: a range of whole blocks held as anchor and head block ids,
// with the commands that act on it (delete, duplicate, move, indent).
import { Fragment, type Node as PMNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, Selection, TextSelection, type EditorState, type Transaction } from "@tiptap/pm/state";
import { Decoration, DecorationSet, type EditorView } from "@tiptap/pm/view";
import { newId } from "@/content/ids";
import { isBindingTransaction } from "./binding";
import { blockIndex, type BlockEntry, type BlockIndex } from "./blockIndex";
import { indentBlock, outdentBlock } from "./structure/indent";
import { blockAtPos, removeBlock } from "./structure/tree";

export interface BlockSelection {
  anchor: string;
  head: string;
}

export const blockSelectionKey = new PluginKey<BlockSelection | null>("blockSelection");
const SET_META = "blockSelectionSet";

export interface ResolvedBlockSelection {
  from: number;
  to: number;
  covered: BlockEntry[];
  roots: BlockEntry[];
}

export function getBlockSelection(state: EditorState): BlockSelection | null {
  return blockSelectionKey.getState(state) ?? null;
}

function entryById(index: BlockIndex, id: string): BlockEntry | undefined {
  return index.entries.find((e) => e.id === id);
}

/** The blocks a block selection covers and its roots, or null when its blocks are gone. */
export function resolveBlockSelection(doc: PMNode, sel: BlockSelection | null): ResolvedBlockSelection | null {
  if (!sel) return null;
  const index = blockIndex(doc);
  const a = entryById(index, sel.anchor);
  const h = entryById(index, sel.head);
  if (!a || !h) return null;
  const from = Math.min(a.pos, h.pos);
  const to = Math.max(a.end, h.end);
  const covered = index.entries.filter((e) => e.pos >= from && e.end <= to);
  const roots: BlockEntry[] = [];
  let rootEnd = -1;
  for (const e of covered) {
    if (e.marker === "column" || e.pos < rootEnd) continue;
    roots.push(e);
    rootEnd = e.end;
  }
  return { from, to, covered, roots };
}

export function setBlockSelection(tr: Transaction, sel: BlockSelection | null): Transaction {
  return tr.setMeta(SET_META, sel);
}

export function blockSelectionPlugin(): Plugin<BlockSelection | null> {
  return new Plugin<BlockSelection | null>({
    key: blockSelectionKey,
    state: {
      init: () => null,
      apply(tr, prev) {
        const meta = tr.getMeta(SET_META) as BlockSelection | null | undefined;
        if (meta !== undefined) return meta;
        if (prev && tr.selectionSet && !isBindingTransaction(tr)) return null;
        return prev;
      },
    },
    props: {
      attributes: (state): Record<string, string> =>
        getBlockSelection(state) ? { class: "qv-block-selecting" } : {},
      decorations(state) {
        const resolved = resolveBlockSelection(state.doc, getBlockSelection(state));
        if (!resolved) return null;
        return DecorationSet.create(
          state.doc,
          resolved.roots.map((r) => Decoration.node(r.pos, r.end, { class: "qv-block-selected" })),
        );
      },
      handleTextInput: (view) => getBlockSelection(view.state) !== null,
      handleKeyDown(view, event) {
        if (!getBlockSelection(view.state)) return false;
        const printable = event.key.length === 1 && !event.ctrlKey && !event.metaKey && !event.altKey;
        return printable && event.key !== "/";
      },
      handleDOMEvents: {
        mousedown(view) {
          if (getBlockSelection(view.state)) view.dispatch(setBlockSelection(view.state.tr, null));
          return false;
        },
      },
    },
  });
}

/** Selects blocks by id and moves the editor selection out of text so typing cannot reach it. */
export function selectBlocks(view: EditorView, anchor: string, head: string = anchor): void {
  view.dispatch(setBlockSelection(view.state.tr, { anchor, head }));
}

/** Block selection of all top-level blocks. */
export function selectAllBlocks(view: EditorView): boolean {
  const top = blockIndex(view.state.doc).topLevel.filter((e) => e.id);
  if (top.length === 0) return false;
  selectBlocks(view, top[0].id!, top[top.length - 1].id!);
  return true;
}

/** Deletes the given root blocks, last first; the caret goes before the first. */
export function deleteRoots(tr: Transaction, roots: readonly BlockEntry[]): Transaction {
  if (roots.length === 0) return tr;
  const first = roots[0].pos;
  for (let i = roots.length - 1; i >= 0; i--) {
    const block = blockAtPos(tr.doc, tr.mapping.map(roots[i].pos));
    if (block) removeBlock(tr, block, false);
  }
  const at = Math.min(tr.mapping.map(first, -1), tr.doc.content.size);
  tr.setSelection(Selection.near(tr.doc.resolve(at), -1));
  return setBlockSelection(tr, null);
}

/** A copy of a container tree in which every container has a fresh id. */
export function withFreshIds(node: PMNode): PMNode {
  if (node.isText || node.isLeaf) return node;
  const children: PMNode[] = [];
  node.forEach((c) => children.push(withFreshIds(c)));
  const attrs = node.type.name === "blockContainer" ? { ...node.attrs, id: newId() } : node.attrs;
  return node.type.create(attrs, Fragment.fromArray(children), node.marks);
}

/** Inserts a copy after each root; returns the ids of the first and last copy. */
export function duplicateRoots(tr: Transaction, roots: readonly BlockEntry[]): BlockSelection | null {
  let first: string | null = null;
  let last: string | null = null;
  for (let i = roots.length - 1; i >= 0; i--) {
    const copy = withFreshIds(roots[i].node);
    tr.insert(tr.mapping.map(roots[i].end), copy);
    const id = copy.attrs.id as string;
    last ??= id;
    first = id;
  }
  return first && last ? { anchor: first, head: last } : null;
}

/** Moves sibling roots before the previous sibling (-1) or after the next (1); false when it cannot. */
export function moveRoots(tr: Transaction, roots: readonly BlockEntry[], dir: -1 | 1, caret?: number): boolean {
  if (roots.length === 0) return false;
  const groupPos = roots[0].groupPos;
  if (!roots.every((r) => r.groupPos === groupPos)) return false;
  const firstBlock = blockAtPos(tr.doc, roots[0].pos);
  const lastBlock = blockAtPos(tr.doc, roots[roots.length - 1].pos);
  if (!firstBlock || !lastBlock) return false;
  const moved: PMNode[] = [];
  for (let i = firstBlock.index; i <= lastBlock.index; i++) moved.push(firstBlock.group.child(i));
  const rangeFrom = firstBlock.pos;
  const rangeTo = lastBlock.end;
  let newStart: number;
  if (dir === -1) {
    if (firstBlock.index === 0) return false;
    const prev = firstBlock.group.child(firstBlock.index - 1);
    const prevPos = rangeFrom - prev.nodeSize;
    tr.replaceWith(prevPos, rangeTo, Fragment.fromArray([...moved, prev]));
    newStart = prevPos;
  } else {
    if (lastBlock.index >= lastBlock.group.childCount - 1) return false;
    const next = lastBlock.group.child(lastBlock.index + 1);
    tr.replaceWith(rangeFrom, rangeTo + next.nodeSize, Fragment.fromArray([next, ...moved]));
    newStart = rangeFrom + next.nodeSize;
  }
  if (caret !== undefined && caret >= rangeFrom && caret <= rangeTo) {
    tr.setSelection(TextSelection.near(tr.doc.resolve(newStart + (caret - rangeFrom))));
  }
  return true;
}

/** Indents (1) or outdents (-1) every root, keeping the block selection. */
export function shiftRoots(tr: Transaction, roots: readonly BlockEntry[], dir: -1 | 1): void {
  const ids = roots.map((r) => r.id).filter((id): id is string => id !== null);
  const order = dir === 1 ? ids : [...ids].reverse();
  for (const id of order) {
    const entry = blockIndex(tr.doc).entries.find((e) => e.id === id);
    const block = entry ? blockAtPos(tr.doc, entry.pos) : null;
    if (!block) continue;
    if (dir === 1) indentBlock(tr, block);
    else outdentBlock(tr, block);
  }
}

/** The roots of the current block selection. */
export function currentRoots(state: EditorState): BlockEntry[] {
  return resolveBlockSelection(state.doc, getBlockSelection(state))?.roots ?? [];
}
