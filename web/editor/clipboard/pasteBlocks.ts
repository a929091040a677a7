// Putting pasted blocks into the page: at the caret by the insertion rule,
// and a very large list spread over frames as one undo step.
import { Fragment, type Node as PMNode, type Schema } from "@tiptap/pm/model";
import { NodeSelection, Selection, TextSelection, type Transaction } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";
import { newId } from "@/content/ids";
import { withFreshIds } from "../blockSelection";
import { holdUndoStep } from "../collaboration";
import { blockAround, blockAtPos } from "../structure/tree";
import { containerPosById } from "./files";

export const LARGE_PASTE_THRESHOLD = 5000;
export const LARGE_PASTE_CHUNK = 500;

/** `blockContainer` nodes in a list at any depth (text blocks, leaves and tables are not searched inside). */
export function countBlocks(nodes: readonly PMNode[]): number {
  let n = 0;
  const visit = (node: PMNode) => {
    if (node.type.name === "blockContainer") n++;
    if (node.isTextblock || node.isLeaf || node.type.name === "table") return;
    node.forEach(visit);
  };
  nodes.forEach(visit);
  return n;
}

/** The containers of a converted page tree (doc > group > containers), checked against the schema, or null. */
export function blocksFromTree(schema: Schema, tree: unknown): PMNode[] | null {
  try {
    const doc = schema.nodeFromJSON(tree);
    doc.check();
    const group = doc.firstChild;
    if (!group) return [];
    const out: PMNode[] = [];
    group.forEach((c) => out.push(c));
    return out;
  } catch {
    return null;
  }
}

const isEmptyParagraph = (c: PMNode) => c.childCount === 1 && c.firstChild!.type.name === "paragraph" && c.firstChild!.content.size === 0;

/** Trailing empty paragraphs go while more than one block remains. */
export function trimTrailingEmpty(blocks: PMNode[]): PMNode[] {
  const out = [...blocks];
  while (out.length > 1 && isEmptyParagraph(out[out.length - 1])) out.pop();
  return out;
}

/** Moves the caret to the end of the last text block inside [from, to), else the nearest place after. */
function caretAfterInserted(tr: Transaction, from: number, to: number): void {
  let last: number | null = null;
  tr.doc.nodesBetween(from, to, (node, pos) => {
    if (node.isTextblock) {
      last = pos + node.nodeSize - 1;
      return false;
    }
    return true;
  });
  if (last !== null) tr.setSelection(TextSelection.create(tr.doc, last));
  else tr.setSelection(Selection.near(tr.doc.resolve(Math.min(to, tr.doc.content.size)), 1));
}

/**
 * Inserts containers at the caret: in place of an empty paragraph without
 * children, after the block at its end (or a node selection), before it at
 * offset 0, and between the halves of a split text block in the middle.
 * Returns the range the blocks took, or null when there is no block here.
 */
export function insertBlocksAtCaret(tr: Transaction, blocks: readonly PMNode[]): { from: number; to: number } | null {
  if (blocks.length === 0) return null;
  const fresh = Fragment.fromArray(blocks.map(withFreshIds));
  if (!tr.selection.empty && !(tr.selection instanceof NodeSelection)) tr.deleteSelection();
  const sel = tr.selection;
  const block = blockAround(sel.$from);
  if (!block) return null;
  const content = block.content;
  let at: number;
  if (sel instanceof NodeSelection) {
    at = block.end;
  } else if (content.type.name === "paragraph" && content.content.size === 0 && !block.children) {
    tr.replaceWith(block.pos, block.end, fresh);
    const range = { from: block.pos, to: block.pos + fresh.size };
    caretAfterInserted(tr, range.from, range.to);
    return range;
  } else if (!content.isTextblock || sel.$from.pos === block.contentPos + content.nodeSize - 1) {
    at = block.end;
  } else if (sel.$from.pos === block.contentPos + 1) {
    at = block.pos;
  } else {
    // Split the text block at the caret; the second half (with any children) becomes its own block.
    const schema = tr.doc.type.schema;
    tr.split(sel.$from.pos, 2, [
      { type: schema.nodes.blockContainer, attrs: { ...block.container.attrs, id: newId() } },
      { type: content.type, attrs: content.attrs },
    ]);
    const first = blockAtPos(tr.doc, block.pos);
    at = first ? first.end : tr.mapping.map(sel.$from.pos);
  }
  tr.insert(at, fresh);
  const range = { from: at, to: at + fresh.size };
  caretAfterInserted(tr, range.from, range.to);
  return range;
}

export function markAsPaste(tr: Transaction): Transaction {
  return tr.setMeta("paste", true).setMeta("uiEvent", "paste");
}

export interface PasteProgress {
  state: "start" | "progress" | "done";
  done: number;
  total: number;
}

export interface LargePasteOptions {
  onProgress?: (p: PasteProgress) => void;
  /** Runs the next chunk; the next animation frame by default. */
  schedule?: (run: () => void) => void;
  /** The editable state the host wants now, read when the paste ends. */
  hostEditable?: () => boolean;
  threshold?: number;
  chunk?: number;
}

const defaultSchedule = (run: () => void) => {
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => run());
  else setTimeout(run, 0);
};

/** Groups top-level blocks in order into chunks of at most `size` blocks; a bigger block is a chunk of its own. */
export function chunkBlocks(blocks: readonly PMNode[], size: number): PMNode[][] {
  const chunks: PMNode[][] = [];
  let current: PMNode[] = [];
  let count = 0;
  for (const b of blocks) {
    const n = countBlocks([b]);
    if (current.length && count + n > size) {
      chunks.push(current);
      current = [];
      count = 0;
    }
    current.push(b);
    count += n;
  }
  if (current.length) chunks.push(current);
  return chunks;
}

interface EditorLike {
  view: EditorView;
  isDestroyed: boolean;
  setEditable(editable: boolean, emitUpdate?: boolean): void;
}

/**
 * Pastes a block list at the caret: up to the threshold in one transaction,
 * above it in chunks, one per frame, with the editor read-only and every
 * chunk in the same undo step.
 */
export function pasteBlockList(editor: EditorLike, blocks: readonly PMNode[], options: LargePasteOptions = {}): boolean {
  const view = editor.view;
  const threshold = options.threshold ?? LARGE_PASTE_THRESHOLD;
  const total = countBlocks(blocks);
  if (total <= threshold) {
    const tr = view.state.tr;
    if (!insertBlocksAtCaret(tr, blocks)) return false;
    view.dispatch(markAsPaste(tr).scrollIntoView());
    return true;
  }
  const chunks = chunkBlocks(blocks, options.chunk ?? LARGE_PASTE_CHUNK);
  const schedule = options.schedule ?? defaultSchedule;
  const report = options.onProgress ?? (() => {});
  const first = view.state.tr;
  const range = insertBlocksAtCaret(first, chunks[0]);
  if (!range) return false;
  const release = holdUndoStep(view.state);
  editor.setEditable(false);
  report({ state: "start", done: 0, total });
  view.dispatch(markAsPaste(first).scrollIntoView());
  let done = countBlocks(chunks[0]);
  report({ state: "progress", done, total });
  let lastId = (first.doc.resolve(range.to).nodeBefore?.attrs.id as string | undefined) ?? null;
  let finished = false;
  const finish = () => {
    if (finished) return;
    finished = true;
    release();
    // The host's current wish, not the state at the start: a page turned read-only meanwhile stays so.
    if (!editor.isDestroyed) editor.setEditable(options.hostEditable?.() ?? true);
    report({ state: "done", done, total });
  };
  let next = 1;
  const step = () => {
    if (editor.isDestroyed || next >= chunks.length || lastId === null) return finish();
    const at = containerPosById(view.state.doc, lastId);
    if (at === null) return finish();
    const node = view.state.doc.nodeAt(at)!;
    const tr = view.state.tr;
    const fresh = Fragment.fromArray(chunks[next].map(withFreshIds));
    const end = at + node.nodeSize;
    tr.insert(end, fresh);
    caretAfterInserted(tr, end, end + fresh.size);
    view.dispatch(markAsPaste(tr));
    lastId = (tr.doc.resolve(end + fresh.size).nodeBefore?.attrs.id as string | undefined) ?? null;
    done += countBlocks(chunks[next]);
    next++;
    if (next < chunks.length) report({ state: "progress", done, total });
    if (next >= chunks.length) return finish();
    schedule(step);
  };
  if (chunks.length > 1) schedule(step);
  else finish();
  return true;
}
