// Finds a position's child in a wide fragment by binary search. A fragment
// looks its children up by walking them from the first, summing their sizes:
// in the block group of a page of 20,000 top-level blocks every resolved
// position, `nodeAt`, `nodesBetween` and `cut` near the middle walks 10,000 blocks,
// and a key makes dozens of them. Fragments never change, so the ends of a
// wide fragment's children are summed once, on its first look-up, and kept
// with it; narrow fragments keep the plain walk.
import { Fragment, type Node as PMNode } from "@tiptap/pm/model";

/** Fragments with at least this many children are searched. */
export const WIDE_FRAGMENT = 128;

const ends = new WeakMap<Fragment, Float64Array>();
let installed = false;

type Internals = Fragment & { content: readonly PMNode[] };

/** The end of each child, from the fragment's start (summed once per fragment). */
function endsOf(frag: Internals): Float64Array {
  let found = ends.get(frag);
  if (!found) {
    found = new Float64Array(frag.content.length);
    let pos = 0;
    for (let i = 0; i < frag.content.length; i++) {
      pos += frag.content[i].nodeSize;
      found[i] = pos;
    }
    ends.set(frag, found);
  }
  return found;
}

/** The first child whose end lies after `pos` (the child count when none). */
function firstEndingAfter(e: Float64Array, pos: number): number {
  let lo = 0;
  let hi = e.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (e[mid] <= pos) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

export function installFastFragments(): void {
  if (installed) return;
  installed = true;
  const proto = Fragment.prototype as unknown as {
    findIndex(this: Internals, pos: number, round?: number): { index: number; offset: number };
    nodesBetween(
      this: Internals,
      from: number,
      to: number,
      f: (node: PMNode, start: number, parent: PMNode | null, index: number) => boolean | void,
      nodeStart?: number,
      parent?: PMNode,
    ): void;
  };
  const findIndex = proto.findIndex;
  proto.findIndex = function (this: Internals, pos: number, round?: number) {
    // The ends, the errors and narrow fragments as before.
    if (this.content.length < WIDE_FRAGMENT || pos <= 0 || pos >= this.size) return findIndex.call(this, pos, round);
    const e = endsOf(this);
    // The first child ending at or after `pos`: at its end the position is the next child's start.
    const i = firstEndingAfter(e, pos - 1);
    if (e[i] === pos) return { index: i + 1, offset: pos };
    return { index: i, offset: i > 0 ? e[i - 1] : 0 };
  };
  const cut = (proto as unknown as { cut(this: Internals, from: number, to?: number): Fragment }).cut;
  (proto as unknown as { cut(this: Internals, from: number, to?: number): Fragment }).cut = function (this: Internals, from: number, to = this.size) {
    if (this.content.length < WIDE_FRAGMENT || from <= 0 || to <= from) return cut.call(this, from, to);
    // Only the children from the one holding `from` to the one holding `to` are cut, as the walk would.
    const e = endsOf(this);
    const first = firstEndingAfter(e, from);
    const start = first > 0 ? e[first - 1] : 0;
    const last = Math.min(firstEndingAfter(e, to - 1), this.content.length - 1);
    const part = (this as unknown as { cutByIndex(a: number, b: number): Internals }).cutByIndex(first, last + 1);
    return cut.call(part, from - start, to - start);
  };
  const nodesBetween = proto.nodesBetween;
  proto.nodesBetween = function (this: Internals, from, to, f, nodeStart = 0, parent) {
    if (this.content.length < WIDE_FRAGMENT || from <= 0) return nodesBetween.call(this, from, to, f, nodeStart, parent);
    // The children ending at or before `from` are passed over, as the walk would.
    const e = endsOf(this);
    for (let i = firstEndingAfter(e, from), pos = i > 0 ? e[i - 1] : 0; pos < to && i < this.content.length; i++) {
      const child = this.content[i];
      const end = e[i];
      if (f(child, nodeStart + pos, parent ?? null, i) !== false && child.content.size) {
        const start = pos + 1;
        child.nodesBetween(Math.max(0, from - start), Math.min(child.content.size, to - start), f, nodeStart + start);
      }
      pos = end;
    }
  };
}
