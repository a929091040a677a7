// Finds a position's child in a wide fragment by binary search, and builds
// wide fragments without walking their children. A fragment looks its
// children up by walking them from the first, summing their sizes, and cuts,
// appends and copies by walking them too: in the block group of a page of
// 20,000 top-level blocks every resolved position, `nodeAt`, `nodesBetween`
// and `cut` near the middle walks 10,000 blocks, and a key makes dozens of
// them. Fragments never change, so the ends of a wide fragment's children are
// summed once and kept with it; a wide fragment made from another (a child
// replaced, a cut, two joined) takes its ends from the other's instead of
// summing them again, and its children are copied as one array. Narrow
// fragments keep the plain walk.
//
// Checking a wide fragment against a content expression (every insertion
// or split of a top-level block checks the whole block group, twice) walks
// every child too. A wide fragment whose children are all of one type
// without marks (a block group's containers) knows that type, carried over
// like its ends, and is matched by stepping the expression's automaton on
// that type until it repeats a state. Two wide fragments of different
// sizes are unequal without comparing their children.
import { ContentMatch, Fragment, NodeType, type Node as PMNode } from "@tiptap/pm/model";

/** Fragments with at least this many children are searched. */
export const WIDE_FRAGMENT = 128;

const ends = new WeakMap<Fragment, Float64Array>();
let installed = false;

type Internals = Fragment & { content: readonly PMNode[] };
type FragmentConstructor = new (content: readonly PMNode[], size: number) => Fragment;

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

/**
 * The end of each child of a wide fragment, from its start (null for a
 * narrow one). Shared: never written to.
 */
export function childEnds(frag: Fragment): Float64Array | null {
  const f = frag as Internals;
  return f.content.length < WIDE_FRAGMENT ? null : endsOf(f);
}

/**
 * The type all children of a fragment share, none of them with marks, or
 * null when they differ; found once per fragment when not carried over.
 */
const uniform = new WeakMap<Fragment, NodeType | null>();

function uniformOf(frag: Internals): NodeType | null {
  let type = uniform.get(frag);
  if (type === undefined) {
    type = frag.content.length > 0 ? frag.content[0].type : null;
    for (const child of frag.content) {
      if (child.type !== type || child.marks.length > 0) {
        type = null;
        break;
      }
    }
    uniform.set(frag, type);
  }
  return type;
}

/**
 * The type shared by a fragment's children, when it is known without a
 * walk: always for a narrow fragment (walked), for a wide one only when
 * found or carried over before. Undefined when not known.
 */
function knownUniform(frag: Internals): NodeType | null | undefined {
  return frag.content.length < WIDE_FRAGMENT ? uniformOf(frag) : uniform.get(frag);
}

/**
 * A fragment of the given children and size, with their ends and the type
 * they share when known (undefined: not known; null: they differ).
 */
function made(content: readonly PMNode[], size: number, e: Float64Array | null, type?: NodeType | null, shared?: readonly Shared[]): Fragment {
  const frag = new (Fragment as unknown as FragmentConstructor)(content, size);
  if (e) ends.set(frag, e);
  if (type !== undefined) uniform.set(frag, type);
  if (shared && shared.length > 0) sharedWith.set(frag, shared);
  return frag;
}

/**
 * Children a wide fragment shares with fragments it was made from (by the
 * cuts, joins and replacements below, directly or through others): with the
 * fragment of id `id`, its first `prefix` and last `suffix` children are the
 * same nodes. Fragments are named by id, not held, so none is kept alive.
 */
interface Shared {
  readonly id: number;
  readonly prefix: number;
  readonly suffix: number;
}
const sharedWith = new WeakMap<Fragment, readonly Shared[]>();
const fragmentIds = new WeakMap<Fragment, number>();
let nextFragmentId = 1;
/** Fragments further back than this many makings are forgotten. */
const SHARED_DEPTH = 8;

function idOf(frag: Fragment): number {
  let id = fragmentIds.get(frag);
  if (id === undefined) {
    id = nextFragmentId++;
    fragmentIds.set(frag, id);
  }
  return id;
}

/** What a fragment made from `from`, sharing its first `prefix` and last `suffix` children, shares with `from` and its sources. */
function sharing(from: Fragment, prefix: number, suffix: number): Shared[] {
  const out: Shared[] = [{ id: idOf(from), prefix, suffix }];
  for (const s of sharedWith.get(from) ?? []) {
    const p = Math.min(prefix, s.prefix);
    const q = Math.min(suffix, s.suffix);
    if ((p > 0 || q > 0) && out.length < SHARED_DEPTH) out.push({ id: s.id, prefix: p, suffix: q });
  }
  return out;
}

/**
 * How many children at each end `newer` shares (the same nodes) with
 * `older`, as far as known from how `newer` was made: a scan comparing the
 * two by identity may start there. Null when nothing is known.
 */
export function sharedEnds(older: Fragment, newer: Fragment): { prefix: number; suffix: number } | null {
  if (older === newer) return { prefix: older.childCount, suffix: 0 };
  const id = fragmentIds.get(older);
  if (id === undefined) return null;
  const found = sharedWith.get(newer)?.find((s) => s.id === id);
  if (!found) return null;
  const most = Math.min(older.childCount, newer.childCount);
  const prefix = Math.min(found.prefix, most);
  return { prefix, suffix: Math.min(found.suffix, most - prefix) };
}

/** The match after `count` children of `type` from `match` (null when one does not fit), stepping until a state repeats. */
function matchRepeated(match: ContentMatch, type: NodeType, count: number): ContentMatch | null {
  const seen = new Map<ContentMatch, number>();
  const states: ContentMatch[] = [];
  let cur: ContentMatch | null = match;
  for (let i = 0; i < count; i++) {
    if (!cur) return null;
    const at = seen.get(cur);
    if (at !== undefined) return states[at + ((count - at) % (i - at))];
    seen.set(cur, i);
    states.push(cur);
    cur = cur.matchType(type);
  }
  return cur;
}

/** The ends of children [a, b) of a fragment with ends `e`, counted from `base` (the start of child a) plus `shift`. */
function endsBetween(e: Float64Array, a: number, b: number, shift: number): Float64Array {
  const out = e.slice(a, b);
  const by = shift - (a > 0 ? e[a - 1] : 0);
  if (by !== 0) for (let i = 0; i < out.length; i++) out[i] += by;
  return out;
}

/** The first child whose end lies after `pos` (the child count when none). */
export function firstEndingAfter(e: Float64Array, pos: number): number {
  let lo = 0;
  let hi = e.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (e[mid] <= pos) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** The part of `child` (starting at `pos`) between `from` and `to`, as the fragment's own cut takes it. */
function cutChild(child: PMNode, pos: number, from: number, to: number): PMNode {
  if (child.isText) return child.cut(Math.max(0, from - pos), Math.min(child.text!.length, to - pos));
  return child.cut(Math.max(0, from - pos - 1), Math.min(child.content.size, to - pos - 1));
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
  type Cuts = {
    cut(this: Internals, from: number, to?: number): Fragment;
    cutByIndex(this: Internals, from: number, to: number): Fragment;
    append(this: Internals, other: Fragment): Fragment;
    replaceChild(this: Internals, index: number, node: PMNode): Fragment;
  };
  const cuts = proto as unknown as Cuts;
  const cut = cuts.cut;
  cuts.cut = function (this: Internals, from: number, to = this.size) {
    const n = this.content.length;
    if (n < WIDE_FRAGMENT || to <= from || (from <= 0 && to >= this.size)) return cut.call(this, from, to);
    // The children from the one holding `from` to the one holding `to`: whole
    // ones are copied as they are, the ones at the edges cut, as the walk would.
    const e = endsOf(this);
    const first = firstEndingAfter(e, Math.max(0, from));
    const last = Math.min(firstEndingAfter(e, to - 1), n - 1);
    const firstStart = first > 0 ? e[first - 1] : 0;
    const a = from <= firstStart ? first : first + 1;
    const b = to >= e[last] ? last + 1 : last;
    if (b - a < WIDE_FRAGMENT) return cut.call(cuts.cutByIndex.call(this, first, last + 1) as Internals, from - firstStart, to - firstStart);
    const head = a > first ? cutChild(this.content[first], firstStart, from, to) : null;
    const tail = b <= last ? cutChild(this.content[last], e[last - 1], from, to) : null;
    const middle = this.content.slice(a, b);
    const headSize = head ? head.nodeSize : 0;
    const middleSize = e[b - 1] - (a > 0 ? e[a - 1] : 0);
    const content = head ? [head, ...middle] : middle;
    if (tail) content.push(tail);
    const size = headSize + middleSize + (tail ? tail.nodeSize : 0);
    const m = endsBetween(e, a, b, headSize);
    let out = m;
    if (head || tail) {
      out = new Float64Array(content.length);
      let k = 0;
      if (head) out[k++] = headSize;
      out.set(m, k);
      if (tail) out[content.length - 1] = size;
    }
    // Children cut at the edges keep their type (and have no marks when the whole had none).
    // Whole children from the first on, or up to the last, are shared with this fragment.
    const shared = !head && a === 0 ? sharing(this, b, 0) : !tail && b === n ? sharing(this, 0, b - a) : undefined;
    return made(content, size, out, uniform.get(this) || undefined, shared);
  };
  const cutByIndex = cuts.cutByIndex;
  cuts.cutByIndex = function (this: Internals, from: number, to: number) {
    if (to - from < WIDE_FRAGMENT || (from === 0 && to === this.content.length)) return cutByIndex.call(this, from, to);
    const e = endsOf(this);
    const shared = from === 0 ? sharing(this, to, 0) : to === this.content.length ? sharing(this, 0, to - from) : undefined;
    return made(this.content.slice(from, to), e[to - 1] - (from > 0 ? e[from - 1] : 0), endsBetween(e, from, to, 0), uniform.get(this) || undefined, shared);
  };
  const append = cuts.append;
  cuts.append = function (this: Internals, other: Fragment) {
    const o = other as Internals;
    const n = this.content.length + o.content.length;
    if (n < WIDE_FRAGMENT || !this.size || !o.size) return append.call(this, other);
    // Text joining the two goes the usual way.
    const last = this.content[this.content.length - 1];
    if (last.isText && last.sameMarkup(o.content[0])) return append.call(this, other);
    const e = new Float64Array(n);
    e.set(endsOf(this));
    const eo = endsOf(o);
    for (let i = 0, k = this.content.length; i < eo.length; i++, k++) e[k] = eo[i] + this.size;
    const a = knownUniform(this);
    const b = knownUniform(o);
    const type = a === null || b === null ? null : a && b ? (a === b ? a : null) : undefined;
    // The first fragment's children lead, the second's end the join.
    const byId = new Map<number, { id: number; prefix: number; suffix: number }>();
    for (const x of sharing(this, this.content.length, 0)) byId.set(x.id, { ...x });
    for (const y of sharing(o, 0, o.content.length)) {
      const x = byId.get(y.id);
      if (x) x.suffix = y.suffix;
      else byId.set(y.id, { ...y });
    }
    return made(this.content.concat(o.content), this.size + o.size, e, type, [...byId.values()].slice(0, SHARED_DEPTH));
  };
  const replaceChild = cuts.replaceChild;
  cuts.replaceChild = function (this: Internals, index: number, node: PMNode) {
    const current = this.content[index];
    if (this.content.length < WIDE_FRAGMENT || current === node) return replaceChild.call(this, index, node);
    const copy = this.content.slice();
    copy[index] = node;
    const delta = node.nodeSize - current.nodeSize;
    // The ends move after the child replaced (when they are known).
    const known = ends.get(this);
    let e: Float64Array | null = null;
    if (known) {
      e = known.slice();
      if (delta !== 0) for (let i = index; i < e.length; i++) e[i] += delta;
    }
    const was = uniform.get(this);
    const type = was ? (node.type === was && node.marks.length === 0 ? was : null) : undefined;
    return made(copy, this.size + delta, e, type, sharing(this, index, copy.length - 1 - index));
  };
  const eq = (proto as unknown as { eq(this: Internals, other: Fragment): boolean }).eq;
  (proto as unknown as { eq(this: Internals, other: Fragment): boolean }).eq = function (this: Internals, other: Fragment) {
    if (this.content.length >= WIDE_FRAGMENT && this.size !== other.size) return false;
    return eq.call(this, other);
  };
  const matchFragment = ContentMatch.prototype.matchFragment;
  ContentMatch.prototype.matchFragment = function (this: ContentMatch, frag: Fragment, start = 0, end = frag.childCount) {
    const f = frag as Internals;
    if (end - start < WIDE_FRAGMENT || start < 0 || end > f.content.length) return matchFragment.call(this, frag, start, end);
    const type = uniformOf(f);
    return type ? matchRepeated(this, type, end - start) : matchFragment.call(this, frag, start, end);
  };
  const validContent = NodeType.prototype.validContent;
  NodeType.prototype.validContent = function (this: NodeType, content: Fragment) {
    const f = content as Internals;
    if (f.content.length < WIDE_FRAGMENT || !uniformOf(f)) return validContent.call(this, content);
    // No child has marks: only the content expression can refuse them.
    const result = this.contentMatch.matchFragment(content);
    return !!result && result.validEnd;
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
