// The part of a page a transaction changed, widened to whole top-level
// blocks, so that decorations derived from blocks can be redone for those
// blocks only instead of for the whole page.
import type { Node as PMNode } from "@tiptap/pm/model";
import type { Transaction } from "@tiptap/pm/state";
import { DecorationSet, type Decoration } from "@tiptap/pm/view";
import { AddMarkStep, AddNodeMarkStep, AttrStep, RemoveMarkStep, RemoveNodeMarkStep, type Step } from "@tiptap/pm/transform";

export interface BlockRange {
  /** Start of the first top-level block touched. */
  from: number;
  /** End of the last top-level block touched. */
  to: number;
}

/** Widens [from, to] of `doc` to the top-level blocks (children of the top-level group) it touches. */
export function widenToTopLevel(doc: PMNode, from: number, to: number): BlockRange {
  const size = doc.content.size;
  const $from = doc.resolve(Math.max(0, Math.min(from, size)));
  const $to = doc.resolve(Math.max(0, Math.min(to, size)));
  return {
    from: $from.depth >= 2 ? $from.before(2) : $from.depth === 1 ? $from.pos : 0,
    to: $to.depth >= 2 ? $to.after(2) : $to.depth === 1 ? $to.pos : size,
  };
}

function unmappedRange(step: Step): [number, number] | null {
  if (step instanceof AttrStep || step instanceof AddNodeMarkStep || step instanceof RemoveNodeMarkStep) return [step.pos, step.pos + 1];
  if (step instanceof AddMarkStep || step instanceof RemoveMarkStep) return [step.from, step.to];
  return null;
}

/**
 * The top-level blocks of the transaction's document its steps touched, or
 * null when the document did not change or the change spans the whole page
 * (loading it, replacing everything), where building afresh is as cheap.
 */
export function changedTopLevelRange(tr: Transaction): BlockRange | null {
  if (!tr.docChanged) return null;
  let from = Infinity;
  let to = -Infinity;
  const maps = tr.mapping.maps;
  maps.forEach((map, i) => {
    // Ranges a step wrote, carried into the final document by the steps after it.
    map.forEach((_oldStart, _oldEnd, newStart, newEnd) => {
      let a = newStart;
      let b = newEnd;
      for (let j = i + 1; j < maps.length; j++) {
        a = maps[j].map(a, -1);
        b = maps[j].map(b, 1);
      }
      if (a < from) from = a;
      if (b > to) to = b;
    });
  });
  // Attribute and mark steps move nothing, so their maps are empty: take their own range.
  tr.steps.forEach((step, i) => {
    const range = unmappedRange(step);
    if (!range) return;
    let [a, b] = range;
    for (let j = i + 1; j < maps.length; j++) {
      a = maps[j].map(a, -1);
      b = maps[j].map(b, 1);
    }
    if (a < from) from = a;
    if (b > to) to = b;
  });
  if (from > to) return null;
  const range = widenToTopLevel(tr.doc, from, to);
  return range.from <= 1 && range.to >= tr.doc.content.size - 1 ? null : range;
}

const REBUILD_ABOVE = 200;

/**
 * The set with the decorations lying wholly inside `range` replaced by
 * `fresh`. Decorations at the range's very edges belong to the blocks around
 * it and are kept.
 */
export function replaceInRange(set: DecorationSet, doc: PMNode, range: BlockRange, fresh: Decoration[]): DecorationSet {
  const inside = (d: Decoration) => d.from >= range.from && d.to <= range.to && !(d.from === d.to && (d.from === range.from || d.to === range.to));
  const old = set.find(range.from, range.to).filter(inside);
  // Removing compares each decoration with every one of its node's, so many
  // (a long code block's colours) are replaced by building the set afresh.
  if (old.length > REBUILD_ABOVE) return DecorationSet.create(doc, [...set.find().filter((d) => !inside(d)), ...fresh]);
  const kept = old.length > 0 ? set.remove(old) : set;
  return fresh.length > 0 ? kept.add(doc, fresh) : kept;
}
