// Keeps decoration sets cheap on long pages, where plugins carry a decoration
// on many of thousands of top-level blocks (list numbers, collapse state,
// placeholders, deferred mounting).
// - Lookup: when the view draws a node's children it asks the node's set,
//   once per child, for the inline decorations that reach into that child;
//   the set answers by scanning every decoration at its level, which makes
//   every redraw quadratic. Only inline decorations can reach into a child,
//   so the scan is given just those, which gives the same answers.
// - Building and adding: a set hands each decoration to the child it lies in
//   by asking every child of the node in turn (for every decoration, when
//   built from a list: quadratic). The list is sorted once and each run of
//   decorations goes to the child found by its index (a binary search on a
//   long page, see `fastFragments.ts`), so the cost follows the decorations,
//   not the page.
// - Mapping through one change inside the page (a key typed): decorations
//   before it are kept and those after it moved by its size, without each
//   being mapped and checked again; anything touching the change is left to
//   the library's mapping.
// - Mapping through content inserted where no decoration is at or after it
//   (blocks appended at a page's end while it loads) moves no decoration:
//   the set is kept, with the ends of the nodes around the insertion moved,
//   instead of every decoration being mapped anew.
import { DecorationSet, type Decoration } from "@tiptap/pm/view";
import type { Fragment, Node as PMNode } from "@tiptap/pm/model";
import type { Mappable, StepMap } from "@tiptap/pm/transform";

type SetInternals = DecorationSet & { local: readonly Decoration[] };
interface DecorationType {
  valid(node: PMNode, span: Decoration, cursor: FragmentCursor): boolean;
}
type Span = Decoration & { type: DecorationType; copy(from: number, to: number): Decoration };
type SetConstructor = new (local: Decoration[], children: (number | DecorationSet)[]) => DecorationSet;

/** For tests: how many mappings took the one-change path. */
export const oneChangeMaps = { used: 0 };

const inlineOnly = new WeakMap<DecorationSet, readonly Decoration[]>();
const MIN_LOCALS = 16;
let installed = false;

/** What a decoration type's validity check asks of a cursor: the child starting at an offset. */
interface FragmentCursor {
  nodeAt(off: number): PMNode | null;
}

const byPos = (a: Decoration, b: Decoration) => a.from - b.from || a.to - b.to;

type TreeInternals = SetInternals & { children: (number | DecorationSet)[] };

/** Finds the child starting at an offset by the fragment's own index search (a binary search on wide ones). */
class IndexCursor {
  constructor(private readonly frag: Fragment) {}
  nodeAt(off: number): PMNode | null {
    if (off < 0 || off >= this.frag.size) return null;
    const at = (this.frag as Fragment & { findIndex(pos: number): { index: number; offset: number } }).findIndex(off);
    return at.offset === off ? this.frag.maybeChild(at.index) : null;
  }
}

/**
 * `set` (of `node`, content starting at absolute `offset`) with `spans`
 * (sorted by position) added: each span goes to the child it lies strictly
 * inside, found by the child's index instead of by asking every child, and
 * the rest stay at this level; as the set's own `add` does.
 */
function addSorted(set: TreeInternals, node: PMNode, spans: Span[], offset: number): DecorationSet {
  const content = node.content as Fragment & { findIndex(pos: number): { index: number; offset: number } };
  let children: (number | DecorationSet)[] | null = null;
  const rest: Span[] = [];
  let i = 0;
  while (i < spans.length) {
    const rel = spans[i].from - offset;
    // The look-up's answer is a shared object: read at once.
    const found0 = rel > 0 && rel < content.size ? content.findIndex(rel) : null;
    const at = found0 ? { index: found0.index, offset: found0.offset } : null;
    const child = at && at.offset < rel ? content.child(at.index) : null;
    if (!at || !child || child.isLeaf) {
      rest.push(spans[i++]);
      continue;
    }
    const start = offset + at.offset;
    const end = start + child.nodeSize;
    let found: Span[] | null = null;
    while (i < spans.length && spans[i].from > start && spans[i].from < end) {
      if (spans[i].to < end) (found ??= []).push(spans[i]);
      else rest.push(spans[i]);
      i++;
    }
    if (!found) continue;
    children ??= set.children.slice();
    // The child's entry among the triples (sorted by start), or where it goes.
    let lo = 0;
    let hi = children.length / 3;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if ((children[3 * mid] as number) < at.offset) lo = mid + 1;
      else hi = mid;
    }
    if (children[3 * lo] === at.offset) {
      children[3 * lo + 2] = addSorted(children[3 * lo + 2] as TreeInternals, child, found, start + 1);
    } else {
      const subtree = addSorted(DecorationSet.empty as TreeInternals, child, found, start + 1);
      if (subtree !== DecorationSet.empty) children.splice(3 * lo, 0, at.offset, at.offset + child.nodeSize, subtree);
    }
  }
  let local = offset === 0 ? rest : rest.map((r) => r.copy(r.from - offset, r.to - offset) as Span);
  if (local.length > 0) {
    const cursor: FragmentCursor = new IndexCursor(content);
    local = local.filter((span) => span.type.valid(node, span, cursor));
  }
  if (local.length === 0 && !children) return set;
  const locals = local.length > 0 ? [...(set.local as Span[]), ...local].sort(byPos) : (set.local as Decoration[]);
  return new (DecorationSet as unknown as SetConstructor)(locals, children ?? set.children);
}

/** The one insertion a mapping makes (nothing deleted, nothing else moved), or null. */
function onlyInsertion(mapping: Mappable): { at: number; size: number } | null {
  const maps = (mapping as { maps?: readonly StepMap[] }).maps;
  if (!maps || maps.length !== 1) return null;
  let ranges = 0;
  let found: { at: number; size: number } | null = null;
  maps[0].forEach((oldStart, oldEnd, newStart, newEnd) => {
    ranges++;
    if (oldStart === oldEnd && newEnd > newStart) found = { at: oldStart, size: newEnd - newStart };
  });
  return ranges === 1 ? found : null;
}

/**
 * True when no decoration of the set moves with content inserted at `at`
 * (relative to the set's node): none after it, and only node decorations
 * ending there. Stops at the first that moves (a page's sets hold thousands
 * after a key typed in its middle).
 */
function untouchedBy(set: TreeInternals, at: number): boolean {
  for (const d of set.local) {
    const kind = d as unknown as Kind;
    if (d.to >= at && !(d.to === at && d.from < at && !kind.inline && !kind.widget)) return false;
  }
  const kids = set.children;
  for (let i = 0; i < kids.length; i += 3) {
    if ((kids[i + 1] as number) <= at) continue;
    const childOff = (kids[i] as number) + 1;
    if (!untouchedBy(kids[i + 2] as TreeInternals, at - childOff)) return false;
  }
  return true;
}

/** The set with the nodes that hold position `at` (relative to the set's node) grown by `size`. */
function grownAround(set: TreeInternals, at: number, size: number): DecorationSet {
  const children = set.children.slice();
  for (let i = 0; i < children.length; i += 3) {
    const start = children[i] as number;
    const end = children[i + 1] as number;
    if (start < at && end > at) {
      children[i + 1] = end + size;
      children[i + 2] = grownAround(children[i + 2] as TreeInternals, at - start - 1, size);
    }
  }
  return new (DecorationSet as unknown as SetConstructor)(set.local as Decoration[], children);
}

/** The one changed range of a mapping of one step ([start, oldEnd) became [start, start + size)), or null. */
function onlyChange(mapping: Mappable): { start: number; oldEnd: number; delta: number } | null {
  const maps = (mapping as { maps?: readonly StepMap[] }).maps;
  if (!maps || maps.length !== 1) return null;
  let ranges = 0;
  let found: { start: number; oldEnd: number; delta: number } | null = null;
  maps[0].forEach((oldStart, oldEnd, newStart, newEnd) => {
    ranges++;
    if (oldStart === newStart) found = { start: oldStart, oldEnd, delta: newEnd - newStart - (oldEnd - oldStart) };
  });
  return ranges === 1 ? found : null;
}

type Kind = { inline: boolean; widget: boolean };

/**
 * `set` (of `node`, whose content starts at absolute `off`) mapped through
 * one change that replaced [start, oldEnd) by content `delta` longer:
 * decorations and child sets wholly before it are kept, those after it move
 * by `delta` (child sets by their position only), node decorations and child
 * sets around it grow and the one child holding it is mapped the same way.
 * Null when a decoration or a child's edge touches the change (the
 * library's mapping decides those).
 */
function mapOneChange(set: TreeInternals, node: PMNode, off: number, start: number, oldEnd: number, delta: number): DecorationSet | null {
  let local: Decoration[] | null = null;
  const own = set.local as Span[];
  for (let i = 0; i < own.length; i++) {
    const d = own[i];
    const a = d.from + off;
    const b = d.to + off;
    const kind = d as unknown as Kind;
    let next: Decoration | null;
    if (kind.widget) next = a < start ? d : a > oldEnd ? d.copy(d.from + delta, d.to + delta) : null;
    else if (kind.inline) next = b < start ? d : a > oldEnd ? d.copy(d.from + delta, d.to + delta) : null;
    else next = b <= start ? d : a >= oldEnd ? d.copy(d.from + delta, d.to + delta) : a < start && b > oldEnd ? d.copy(d.from, d.to + delta) : null;
    if (!next) return null;
    if (next !== d) (local ??= own.slice(0, i)).push(next);
    else local?.push(d);
  }
  let children: (number | DecorationSet)[] | null = null;
  const kids = set.children;
  const content = node.content as Fragment & { findIndex(pos: number): { index: number; offset: number } };
  for (let i = 0; i < kids.length; i += 3) {
    const s = kids[i] as number;
    const e = kids[i + 1] as number;
    const sub = kids[i + 2] as TreeInternals;
    if (e + off <= start) {
      children?.push(s, e, sub);
      continue;
    }
    children ??= kids.slice(0, i);
    if (s + off >= oldEnd) {
      children.push(s + delta, e + delta, sub);
      continue;
    }
    if (!(s + off < start && e + off > oldEnd)) return null;
    const at = content.findIndex(s);
    if (at.offset !== s) return null;
    const child = content.child(at.index);
    if (child.nodeSize !== e - s + delta) return null;
    const mapped = mapOneChange(sub, child, off + s + 1, start, oldEnd, delta);
    if (!mapped) return null;
    if (mapped !== DecorationSet.empty) children.push(s, e + delta, mapped);
  }
  if (!local && !children) return set;
  const l = local ?? (set.local as Decoration[]);
  const c = children ?? set.children;
  if (l.length === 0 && c.length === 0) return DecorationSet.empty;
  const out = new (DecorationSet as unknown as SetConstructor)(l, c);
  mappedFrom.set(out, { source: set, start: start - off, oldEnd: oldEnd - off, delta });
  return out;
}

/** A set made by mapping another through one change: what it kept or moved, and the change (in the set's own positions). */
export interface OneChangeOrigin {
  readonly source: DecorationSet;
  readonly start: number;
  readonly oldEnd: number;
  readonly delta: number;
}

const mappedFrom = new WeakMap<DecorationSet, OneChangeOrigin>();

/**
 * How `set` was made from another set by one change, when it was: then it
 * differs from that set only within the child holding the change (and in the
 * node decorations around it); everything else was kept, or moved by `delta`.
 */
export function oneChangeOrigin(set: DecorationSet): OneChangeOrigin | null {
  return mappedFrom.get(set) ?? null;
}

export function installFastDecorationLookup(): void {
  if (installed) return;
  installed = true;
  const fastCreate = (doc: PMNode, decorations: Decoration[]): DecorationSet =>
    decorations.length > 0 ? addSorted(DecorationSet.empty as TreeInternals, doc, ([...decorations] as Span[]).sort(byPos), 0) : DecorationSet.empty;
  (DecorationSet as unknown as { create: typeof fastCreate }).create = fastCreate;
  const proto = DecorationSet.prototype as unknown as {
    forChild(this: SetInternals, offset: number, node: PMNode): unknown;
    map(this: TreeInternals, mapping: Mappable, doc: PMNode, options?: object): DecorationSet;
  };
  (proto as unknown as { add(this: TreeInternals, doc: PMNode, decorations: Decoration[]): DecorationSet }).add = function add(
    this: TreeInternals,
    doc: PMNode,
    decorations: Decoration[],
  ) {
    if (decorations.length === 0) return this;
    if (this === DecorationSet.empty) return DecorationSet.create(doc, decorations);
    return addSorted(this, doc, ([...decorations] as Span[]).sort(byPos), 0);
  };
  const originalMap = proto.map;
  proto.map = function map(this: TreeInternals, mapping: Mappable, doc: PMNode, options?: object) {
    const insertion = options === undefined && this !== DecorationSet.empty ? onlyInsertion(mapping) : null;
    if (insertion && untouchedBy(this, insertion.at)) return grownAround(this, insertion.at, insertion.size);
    // One change (a key typed, a character deleted): only what stands after it moves.
    const change = options === undefined && this !== DecorationSet.empty ? onlyChange(mapping) : null;
    const mapped = change ? mapOneChange(this, doc, 0, change.start, change.oldEnd, change.delta) : null;
    if (mapped) {
      oneChangeMaps.used++;
      return mapped;
    }
    return originalMap.call(this, mapping, doc, options);
  };
  const original = proto.forChild;
  proto.forChild = function forChild(this: SetInternals, offset: number, node: PMNode) {
    const local = this.local;
    if (!local || local.length < MIN_LOCALS) return original.call(this, offset, node);
    let inline = inlineOnly.get(this);
    if (!inline) {
      inline = local.filter((d) => (d as unknown as { inline: boolean }).inline);
      inlineOnly.set(this, inline);
    }
    // The set is immutable to everyone else; the swap lasts for this call only.
    (this as { local: readonly Decoration[] }).local = inline;
    try {
      return original.call(this, offset, node);
    } finally {
      (this as { local: readonly Decoration[] }).local = local;
    }
  };
}
