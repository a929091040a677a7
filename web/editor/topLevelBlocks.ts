// Walking the page's top-level blocks (the children of the document's block
// groups) from a known position, one block at a time, without listing them all.
import type { Node as PMNode, ResolvedPos } from "@tiptap/pm/model";
import type { EditorState } from "@tiptap/pm/state";

/** A top-level block: its group's index in the document, its index in the group and its position. */
export interface TopBlock {
  group: number;
  index: number;
  pos: number;
  node: PMNode;
}

const make = (doc: PMNode, group: number, index: number, pos: number): TopBlock => ({
  group,
  index,
  pos,
  node: doc.child(group).child(index),
});

/** The first top-level block of the page, or null for a page without groups. */
export function firstTopBlock(doc: PMNode): TopBlock | null {
  return doc.childCount > 0 && doc.child(0).childCount > 0 ? make(doc, 0, 0, 1) : null;
}

/** The top-level block that holds a resolved position (or, between blocks, the one after it; at the very end, the last). */
export function topBlockAt($pos: ResolvedPos): TopBlock | null {
  const doc = $pos.doc;
  if (doc.childCount === 0) return null;
  if ($pos.depth >= 2) return make(doc, $pos.index(0), $pos.index(1), $pos.before(2));
  if ($pos.depth === 1) {
    const group = $pos.parent;
    const index = $pos.index(1);
    if (index < group.childCount) return make(doc, $pos.index(0), index, $pos.pos);
    return make(doc, $pos.index(0), group.childCount - 1, $pos.pos - group.lastChild!.nodeSize);
  }
  const g = $pos.index(0);
  if (g < doc.childCount) return make(doc, g, 0, $pos.pos + 1);
  const last = doc.lastChild!;
  return make(doc, doc.childCount - 1, last.childCount - 1, $pos.pos - 1 - last.lastChild!.nodeSize);
}

/** The top-level block after `b`, crossing into the next group, or null after the last. */
export function nextTopBlock(doc: PMNode, b: TopBlock): TopBlock | null {
  const end = b.pos + b.node.nodeSize;
  if (b.index + 1 < doc.child(b.group).childCount) return make(doc, b.group, b.index + 1, end);
  // Step out of this group (1) and into the next (1).
  if (b.group + 1 < doc.childCount && doc.child(b.group + 1).childCount > 0) return make(doc, b.group + 1, 0, end + 2);
  return null;
}

/** The top-level block before `b`, crossing into the previous group, or null before the first. */
export function previousTopBlock(doc: PMNode, b: TopBlock): TopBlock | null {
  if (b.index > 0) {
    const prev = doc.child(b.group).child(b.index - 1);
    return make(doc, b.group, b.index - 1, b.pos - prev.nodeSize);
  }
  if (b.group === 0) return null;
  const group = doc.child(b.group - 1);
  if (group.childCount === 0) return null;
  return make(doc, b.group - 1, group.childCount - 1, b.pos - 2 - group.lastChild!.nodeSize);
}

/** Calls `fn` for every top-level block from `from` on, until it returns false. */
export function forEachTopBlock(doc: PMNode, from: TopBlock | null, fn: (b: TopBlock) => boolean | void): void {
  for (let b = from; b; b = nextTopBlock(doc, b)) if (fn(b) === false) return;
}

/** The number of top-level blocks of the page. */
export function topBlockCount(doc: PMNode): number {
  let n = 0;
  doc.forEach((group) => (n += group.childCount));
  return n;
}

/** The top-level blocks from `margin` blocks before each end of the selection to `margin` after it (each once, in order). */
export function selectionNeighbours(state: EditorState, margin: number, fn: (b: TopBlock) => void): void {
  const { doc, selection } = state;
  const start = topBlockAt(selection.$from);
  const end = topBlockAt(selection.$to);
  if (!start || !end) return;
  let last = -1;
  for (const around of start.pos === end.pos ? [start] : [start, end]) {
    let b: TopBlock = around;
    for (let i = 0; i < margin; i++) b = previousTopBlock(doc, b) ?? b;
    let after = -1;
    forEachTopBlock(doc, b, (x) => {
      if (x.pos >= around.pos) after++;
      if (x.pos > last) {
        fn(x);
        last = x.pos;
      }
      return after < margin;
    });
  }
}
