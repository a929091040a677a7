// Redraws a long list of blocks (the page's block group) in time proportional
// to what changed. The view's own update of a node's children walks every
// child on every change: on a page of 20,000 top-level blocks that is 14–20 ms
// per key, spent comparing blocks that did not change. ProseMirror shares
// every unchanged child between documents, so the changed run of children is
// found by identity from both ends; when the decorations outside that run are
// the same as before (positions after it shifted by the change's size), only
// the run is updated, the way the view would update it. Anything else (big
// changes, decorations that differ elsewhere, widgets at this level, a
// composition, a damaged child list) takes the view's own path unchanged.
//
// The view's element classes are internal; what is used of them is typed below.
import type { Node as PMNode } from "@tiptap/pm/model";
import { DecorationSet, type Decoration, type EditorView } from "@tiptap/pm/view";
import { oneChangeOrigin } from "./fastDecorations";
import { childEnds, firstEndingAfter, sharedEnds } from "./fastFragments";

/** A decoration with the internals used here. */
interface Span extends Decoration {
  readonly type: { eq(other: unknown): boolean };
  readonly widget: boolean;
}

/** A decoration set or a group of them, as the view hands them down. */
interface Source {
  forChild(offset: number, child: PMNode): Source;
  eq(other: Source): boolean;
  locals(node: PMNode): readonly Span[];
}

interface SetInternals extends Source {
  readonly local: readonly Span[];
  readonly children: readonly (number | SetInternals)[];
}

/** What is used of the view's description of a drawn node. */
export interface Desc {
  parent: Desc | null | undefined;
  children: Desc[];
  node: PMNode | null;
  dom: Node;
  contentDOM: HTMLElement | null;
  outerDeco: readonly Span[];
  innerDeco: Source;
  damage: number;
  matchesNode(node: PMNode, outer: readonly Span[], inner: Source): boolean;
  update(node: PMNode, outer: readonly Span[], inner: Source, view: EditorView, pos: number): boolean;
  updateChildren(view: EditorView, pos: number): void;
  updateOuterDeco(outer: readonly Span[]): void;
  destroy(): void;
}

interface DescClass {
  prototype: Desc & { updateInner(this: Desc, node: PMNode, outer: readonly Span[], inner: Source, view: EditorView, pos: number): void };
  create(parent: Desc, node: PMNode, outer: readonly Span[], inner: Source, view: EditorView, pos: number): Desc;
}

/**
 * Elements of children deliberately kept out of their parent (the drawing
 * window's placeholders between the ends of a run): passed over when the
 * run's neighbours in the page are looked for. Such a child's element is
 * out of the page only while it has no parent.
 */
export const setAside = new WeakSet<Node>();

const outOfPage = (dom: Node, parent: Node) => dom.parentNode !== parent && setAside.has(dom);

/** The index of the last child before `i` whose element is in the page (-1 when none). */
function inPageBefore(kids: readonly Desc[], i: number, parent: Node): number {
  let j = i - 1;
  while (j >= 0 && outOfPage(kids[j].dom, parent)) j--;
  return j;
}

/** The element of the first child from `i` on that is in the page (null when none). */
function inPageFrom(kids: readonly Desc[], i: number, parent: Node): Node | null {
  for (let j = i; j < kids.length; j++) if (!outOfPage(kids[j].dom, parent)) return kids[j].dom;
  return null;
}

/** Called when a view drew a top-level group its own way (every child's element is in the page again). */
const wholeRedraws = new WeakMap<EditorView, () => void>();

/** `f` runs whenever the view draws one of its top-level groups its own way. */
export function onWholeRedraw(view: EditorView, f: () => void): void {
  wholeRedraws.set(view, f);
}

/** The node each long list was last drawn as by the windowed path (its descriptions then drew its children, index by index). */
const inStep = new WeakMap<Desc, PMNode>();

/** Nodes with at least this many children are updated by their changed run. */
export const WINDOW_MIN = 200;
/** Only a child's own descendants are damaged (any other damage takes the view's own path). */
const DAMAGE_CHILD = 1;

let installedOn: DescClass | null = null;
/** For tests: turns the windowed path off (the view's own path for everything). */
export const windowedChildren = { enabled: true, used: 0 };

/** The decoration sets of a source (a group's members, one set, or none). */
function membersOf(src: Source): readonly SetInternals[] {
  if (src === (DecorationSet.empty as unknown as Source)) return [];
  const members = (src as unknown as { members?: SetInternals[] }).members;
  return members ?? [src as SetInternals];
}

/**
 * Whether `y` was mapped from `x` through one change lying within the run
 * that moved what follows as the run did: then every entry outside the run
 * is `x`'s, kept or moved by the run's shift.
 */
function mappedInRun(x: SetInternals, y: SetInternals, run: Run): boolean {
  const o = oneChangeOrigin(y as unknown as DecorationSet);
  return o !== null && o.source === (x as unknown) && o.start >= run.start && o.oldEnd <= run.endOld && o.delta === run.endNew - run.endOld;
}

/** Where a decoration stands against the changed run [start, end): 0 before, 2 after, 1 inside, -1 across an edge. */
function side(from: number, to: number, start: number, end: number): number {
  if (to <= start) return 0;
  if (from >= end) return 2;
  return from >= start && to <= end ? 1 : -1;
}

/** Beyond this many children whose decorations changed outside the run, the view's own path is taken. */
const TOUCH_LIMIT = 400;

/** Ranges (in the new content's positions) of the entries outside the run that differ, with a count that stops early. */
class Touched {
  readonly ranges: number[] = [];
  constructor(readonly limit: number) {}
  get full(): boolean {
    return this.ranges.length / 2 > this.limit;
  }
  add(from: number, to: number): void {
    this.ranges.push(from, to);
  }
}

/** The run and how the positions after it moved. */
interface Run {
  start: number;
  endOld: number;
  endNew: number;
}

/** Whether no entry of the set stands across an edge of the run, and no widget at this level. */
function clearOfEdges(set: SetInternals, start: number, end: number): boolean {
  for (const d of set.local) if (d.widget || side(d.from, d.to, start, end) < 0) return false;
  for (let i = 0; i < set.children.length; i += 3) {
    if (side(set.children[i] as number, set.children[i + 1] as number, start, end) < 0) return false;
  }
  return true;
}

/**
 * Notes in `out` the entries outside the run that `x` (before) and `y` (now)
 * do not share: walking both lists in order, an entry is passed over when the
 * other list holds the same one at the same place, else noted. An entry that
 * changed is always noted, whatever the order of the lists (equal entries are
 * paired one to one), so every child whose decorations changed is touched.
 * Either set may be missing (its plugin decorates nothing in that state).
 */
function diffSets(x: SetInternals | null, y: SetInternals | null, run: Run, out: Touched): void {
  const shift = run.endNew - run.endOld;
  if (x && y && x === y && shift === 0) return;
  if (x && y && mappedInRun(x, y, run)) return;
  // Local decorations of this level.
  const xl = x?.local ?? [];
  const yl = y?.local ?? [];
  let i = 0;
  let j = 0;
  const outsideX = (k: number) => side(xl[k].from, xl[k].to, run.start, run.endOld) !== 1;
  const outsideY = (k: number) => side(yl[k].from, yl[k].to, run.start, run.endNew) !== 1;
  const atX = (k: number) => (xl[k].from >= run.endOld ? xl[k].from + shift : xl[k].from);
  while (!out.full) {
    while (i < xl.length && !outsideX(i)) i++;
    while (j < yl.length && !outsideY(j)) j++;
    if (i >= xl.length && j >= yl.length) break;
    const xf = i < xl.length ? atX(i) : Infinity;
    const yf = j < yl.length ? yl[j].from : Infinity;
    if (xf === yf) {
      const a = xl[i];
      const b = yl[j];
      if (a.to - a.from === b.to - b.from && (a.type === b.type || a.type.eq(b.type))) {
        i++;
        j++;
        continue;
      }
    }
    if (xf <= yf) {
      out.add(xf, xf + xl[i].to - xl[i].from);
      i++;
    } else {
      out.add(yf, yl[j].to);
      j++;
    }
  }
  // Child sets: triples of start, end and set.
  const xc = x?.children ?? [];
  const yc = y?.children ?? [];
  i = 0;
  j = 0;
  const cOutsideX = (k: number) => side(xc[k] as number, xc[k + 1] as number, run.start, run.endOld) !== 1;
  const cOutsideY = (k: number) => side(yc[k] as number, yc[k + 1] as number, run.start, run.endNew) !== 1;
  const cAtX = (k: number) => ((xc[k] as number) >= run.endOld ? (xc[k] as number) + shift : (xc[k] as number));
  while (!out.full) {
    while (i < xc.length && !cOutsideX(i)) i += 3;
    while (j < yc.length && !cOutsideY(j)) j += 3;
    if (i >= xc.length && j >= yc.length) break;
    const xf = i < xc.length ? cAtX(i) : Infinity;
    const yf = j < yc.length ? (yc[j] as number) : Infinity;
    if (xf === yf) {
      const sizeX = (xc[i + 1] as number) - (xc[i] as number);
      const sizeY = (yc[j + 1] as number) - (yc[j] as number);
      const a = xc[i + 2] as SetInternals;
      const b = yc[j + 2] as SetInternals;
      if (sizeX === sizeY && (a === b || a.eq(b))) {
        i += 3;
        j += 3;
        continue;
      }
    }
    if (xf <= yf) {
      out.add(xf, xf + (xc[i + 1] as number) - (xc[i] as number));
      i += 3;
    } else {
      out.add(yf, yc[j + 1] as number);
      j += 3;
    }
  }
}

/** The entries noted by diffing the members paired as given (`skip` is the index of a member only the longer list holds). */
function diffMembers(a: readonly SetInternals[], b: readonly SetInternals[], skip: number, run: Run, limit: number): Touched {
  const out = new Touched(limit);
  const long = a.length > b.length ? a : b;
  for (let k = 0, other = 0; k < long.length && !out.full; k++) {
    if (k === skip) {
      if (long === a) diffSets(a[k], null, run, out);
      else diffSets(null, b[k], run, out);
      continue;
    }
    if (long === a) diffSets(a[k], b[other++] ?? null, run, out);
    else diffSets(a[other++] ?? null, b[k], run, out);
  }
  return out;
}

/**
 * Where the decorations outside the changed run differ between the two
 * sources (ranges in the new content's positions), or null when the run
 * cannot be updated alone: a widget at this level, an entry across one of
 * the run's edges, too many changes, or members that cannot be paired. Each
 * plugin's set is a member, in plugin order; a plugin that decorates nothing
 * has none, so a member may come or go (the caret's empty paragraph, blocks
 * just released), and each way of pairing is tried.
 */
function changedOutside(prev: Source, next: Source, run: Run): number[] | null {
  const a = membersOf(prev);
  const b = membersOf(next);
  for (const set of a) if (!clearOfEdges(set, run.start, run.endOld)) return null;
  // A set mapped from one of those through a change within the run is clear of its edges as that one is.
  for (const set of b) if (!a.some((x) => mappedInRun(x, set, run)) && !clearOfEdges(set, run.start, run.endNew)) return null;
  if (a.length === b.length) {
    const out = diffMembers(a, b, -1, run, TOUCH_LIMIT);
    return out.full ? null : out.ranges;
  }
  if (Math.abs(a.length - b.length) !== 1) return null;
  let best: Touched | null = null;
  const long = Math.max(a.length, b.length);
  for (let skip = 0; skip < long; skip++) {
    const out = diffMembers(a, b, skip, run, best ? best.ranges.length / 2 : TOUCH_LIMIT);
    if (!out.full && (!best || out.ranges.length < best.ranges.length)) best = out;
    if (best && best.ranges.length === 0) break;
  }
  return best ? best.ranges : null;
}

/** A child outside the run whose decorations changed: its index now, its offset in the content and its description. */
interface TouchedChild {
  index: number;
  off: number;
  desc: Desc;
}

/**
 * The children outside the run that the ranges (new positions, from
 * `changedOutside`) reach, in order, found by walking out from the run's
 * edges; null when they are too many.
 */
function touchedChildren(
  node: PMNode,
  kids: readonly Desc[],
  ranges: readonly number[],
  at: { s: number; startOff: number; oe: number; ne: number; endNew: number },
): TouchedChild[] | null {
  const before: [number, number][] = [];
  const after: [number, number][] = [];
  for (let i = 0; i < ranges.length; i += 2) (ranges[i] < at.startOff ? before : after).push([ranges[i], ranges[i + 1]]);
  const found = new Map<number, TouchedChild>();
  const take = (index: number, off: number, desc: Desc) => {
    if (!found.has(index)) found.set(index, { index, off, desc });
  };
  // Before the run: children in reverse order, ranges by their end, latest first.
  before.sort((x, y) => y[1] - x[1]);
  let index = at.s - 1;
  let off = at.startOff - (index >= 0 ? node.child(index).nodeSize : 0);
  for (const [from, to] of before) {
    while (index >= 0 && off >= to) {
      index--;
      if (index >= 0) off -= node.child(index).nodeSize;
    }
    for (let i = index, o = off; i >= 0 && o + node.child(i).nodeSize > from; i--) {
      take(i, o, kids[i]);
      if (i > 0) o -= node.child(i - 1).nodeSize;
    }
  }
  // After the run: children in order (their descriptions still at their old indices).
  after.sort((x, y) => x[0] - y[0]);
  index = at.ne;
  off = at.endNew;
  const shift = at.oe - at.ne;
  for (const [from, to] of after) {
    while (index < node.childCount && off + node.child(index).nodeSize <= from) {
      off += node.child(index).nodeSize;
      index++;
    }
    for (let i = index, o = off; i < node.childCount && o < to; i++) {
      take(i, o, kids[i + shift]);
      o += node.child(i).nodeSize;
    }
  }
  if (found.size > TOUCH_LIMIT) return null;
  return [...found.values()].sort((x, y) => x.index - y.index);
}

/** The decorations of this level that reach each of the given child offsets (those standing over its start). */
function outerDecorations(locals: readonly Span[], offsets: readonly number[]): Map<number, Span[]> {
  const out = new Map<number, Span[]>();
  if (offsets.length === 0) return out;
  const sorted = [...offsets].sort((x, y) => x - y);
  for (const d of locals) {
    // The first offset at or after the decoration's start.
    let lo = 0;
    let hi = sorted.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (sorted[mid] < d.from) lo = mid + 1;
      else hi = mid;
    }
    for (let k = lo; k < sorted.length && sorted[k] < d.to; k++) {
      const list = out.get(sorted[k]);
      if (list) list.push(d);
      else out.set(sorted[k], [d]);
    }
  }
  return out;
}

/**
 * Updates `desc` (drawing the previous version of `node`) by its changed run
 * of children, as the view's own update would; false, with nothing changed,
 * when that cannot be done safely.
 */
function updateWindow(Cls: DescClass, desc: Desc, node: PMNode, outerDeco: readonly Span[], innerDeco: Source, view: EditorView, pos: number): boolean {
  const prev = desc.node;
  const contentDOM = desc.contentDOM;
  const kids = desc.children;
  if (!prev || !contentDOM || desc.damage & ~DAMAGE_CHILD || kids.length !== prev.childCount) return false;
  const oldCount = prev.childCount;
  const newCount = node.childCount;
  // The unchanged children at both ends, by identity; where they end, from the node's child ends.
  const children = (node.content as unknown as { content: readonly PMNode[] }).content;
  const ends = childEnds(node.content);
  // Drawn by this path last, and nothing damaged since: every description
  // still draws the child at its index, so the children the new node is
  // known to share with the old at its ends need no comparing.
  const known = desc.damage === 0 && inStep.get(desc) === prev ? sharedEnds(prev.content, node.content) : null;
  let s = known ? known.prefix : 0;
  const min = Math.min(oldCount, newCount);
  while (s < min) {
    const k = kids[s];
    if (k.node !== children[s] || k.damage !== 0) break;
    s++;
  }
  const skip = known ? Math.min(known.suffix, oldCount - s, newCount - s) : 0;
  let oe = oldCount - skip;
  let ne = newCount - skip;
  while (oe > s && ne > s) {
    const k = kids[oe - 1];
    if (k.node !== children[ne - 1] || k.damage !== 0) break;
    oe--;
    ne--;
  }
  const endAt = (i: number): number => {
    if (i <= 0) return 0;
    if (ends) return ends[i - 1];
    let at = 0;
    for (let j = 0; j < i; j++) at += children[j].nodeSize;
    return at;
  };
  const startOff = endAt(s);
  const tail = node.content.size - endAt(ne);
  // A big change (a first load, a paste of many blocks) takes the view's own
  // path, unless it only adds children at the end (a page loaded in parts).
  if ((oe - s > 64 || ne - s > 64) && !(s === oldCount && oe === oldCount)) return false;
  const endOld = prev.content.size - tail;
  const endNew = node.content.size - tail;
  const touched = changedOutside(desc.innerDeco, innerDeco, { start: startOff, endOld, endNew });
  if (!touched) return false;
  // The decorations of the children in the run (node decorations only: widgets were ruled out).
  const locals = innerDeco.locals(node);
  const inRun: Span[] = [];
  for (const d of locals) {
    const at = side(d.from, d.to, startOff, endNew);
    if (at < 0 || (at === 1 && d.widget)) return false;
    if (at === 1) inRun.push(d);
  }
  // The run's neighbours in the page (children set aside are passed over).
  const b = inPageBefore(kids, s, contentDOM);
  const before = b >= 0 ? kids[b].dom : null;
  const after = inPageFrom(kids, oe, contentDOM);
  if ((before && before.parentNode !== contentDOM) || (after && after.parentNode !== contentDOM)) return false;
  const outside = touched.length > 0 ? touchedChildren(node, kids, touched, { s, startOff, oe, ne, endNew }) : [];
  if (!outside || outside.some((t) => t.desc.dom.parentNode !== contentDOM && !setAside.has(t.desc.dom))) return false;

  desc.updateOuterDeco(outerDeco);
  desc.node = node;
  desc.innerDeco = innerDeco;
  const old = kids.slice(s, oe);
  const fresh: Desc[] = [];
  let changed = false;
  let oi = 0;
  let off = startOff;
  for (let j = s; j < ne; j++) {
    const child = node.child(j);
    const outer = inRun.filter((d) => d.from <= off && d.to > off);
    const inner = innerDeco.forChild(off, child);
    let match = -1;
    for (let i = oi; i < Math.min(old.length, oi + 5); i++) {
      if (old[i].matchesNode(child, outer, inner)) {
        match = i;
        break;
      }
    }
    if (match >= 0) {
      for (let i = oi; i < match; i++) old[i].destroy();
      if (match > oi) changed = true;
      fresh.push(old[match]);
      oi = match + 1;
    } else {
      const next = oi < old.length ? old[oi] : null;
      const nextDOM = next?.dom;
      if (next?.node && next.update(child, outer, inner, view, pos + off)) {
        if (next.dom !== nextDOM) changed = true;
        fresh.push(next);
        oi++;
      } else {
        const created = Cls.create(desc, child, outer, inner, view, pos + off);
        if (created.contentDOM) created.updateChildren(view, pos + off + 1);
        fresh.push(created);
        changed = true;
      }
    }
    off += child.nodeSize;
  }
  for (let i = oi; i < old.length; i++) {
    old[i].destroy();
    changed = true;
  }
  kids.splice(s, oe - s, ...fresh);
  if (changed) {
    // The run's elements go between the unchanged ones; anything else there goes.
    let anchor: Node | null = after;
    for (let i = fresh.length - 1; i >= 0; i--) {
      const dom = fresh[i].dom;
      if (outOfPage(dom, contentDOM)) continue;
      if (dom.parentNode !== contentDOM || dom.nextSibling !== anchor) contentDOM.insertBefore(dom, anchor);
      anchor = dom;
    }
    for (let x: Node | null = before ? before.nextSibling : contentDOM.firstChild; x && x !== anchor; ) {
      const next: Node | null = x.nextSibling;
      contentDOM.removeChild(x);
      x = next;
    }
  }
  // Children outside the run whose decorations changed, from the last (so the element after each is final).
  const outerOf = outerDecorations(locals, outside.map((t) => t.off));
  for (let k = outside.length - 1; k >= 0; k--) {
    const t = outside[k];
    const child = node.child(t.index);
    const outer = outerOf.get(t.off) ?? [];
    const inner = innerDeco.forChild(t.off, child);
    const kid = t.desc;
    if (kid.matchesNode(child, outer, inner)) continue;
    const dom = kid.dom;
    let drawn: Desc = kid;
    if (!kid.update(child, outer, inner, view, pos + t.off)) {
      drawn = Cls.create(desc, child, outer, inner, view, pos + t.off);
      if (drawn.contentDOM) drawn.updateChildren(view, pos + t.off + 1);
      kid.destroy();
      kids[t.index] = drawn;
    }
    if (drawn.dom !== dom) {
      contentDOM.insertBefore(drawn.dom, inPageFrom(kids, t.index + 1, contentDOM));
      if (dom.parentNode === contentDOM) contentDOM.removeChild(dom);
      changed = true;
    }
  }
  if (changed) {
    const tracked = view as unknown as { trackWrites: Node | null };
    if (tracked.trackWrites === contentDOM) tracked.trackWrites = null;
  }
  desc.damage = 0;
  inStep.set(desc, node);
  windowedChildren.used++;
  return true;
}

/** Makes the view's node descriptions update long child lists by their changed run (once per page). */
export function installWindowedChildren(view: EditorView): void {
  const docView = (view as unknown as { docView?: Desc }).docView;
  if (!docView || installedOn) return;
  const Cls = Object.getPrototypeOf(docView).constructor as DescClass;
  const proto = Cls.prototype;
  if (typeof Cls.create !== "function" || typeof proto.updateInner !== "function" || typeof proto.updateChildren !== "function") return;
  installedOn = Cls;
  const original = proto.updateInner;
  proto.updateInner = function updateInner(node, outer, inner, v, pos) {
    // The children change: no position is looked up from them meanwhile.
    updating++;
    try {
      updateInnerOnce.call(this, node, outer, inner, v, pos);
    } finally {
      updating--;
    }
  };
  const updateInnerOnce = function (this: Desc, node: PMNode, outer: readonly Span[], inner: Source, v: EditorView, pos: number) {
    if (
      windowedChildren.enabled &&
      this.contentDOM &&
      !node.inlineContent &&
      node.childCount >= WINDOW_MIN &&
      !v.composing &&
      updateWindow(Cls, this, node, outer, inner, v, pos + 1)
    ) {
      return;
    }
    inStep.delete(this);
    original.call(this, node, outer, inner, v, pos);
    // A top-level group's own redraw puts every child's element back in the page.
    if (this.contentDOM && this.parent && !this.parent.parent) wholeRedraws.get(v)?.();
  };
  const posBeforeChild = (proto as unknown as PositionInternals).posBeforeChild;
  (proto as unknown as PositionInternals).posBeforeChild = function (this: Desc, child: Desc) {
    const kids = this.children;
    const node = this.node;
    // Drawn as this version of the node, one description per child: the
    // children start where the node's children do.
    if (updating > 0 || kids.length < WINDOW_MIN || !node || kids.length !== node.childCount) return posBeforeChild.call(this, child);
    const e = childEnds(node.content);
    const i = indexOfChild(this, kids, child);
    if (!e || i < 0 || kids[i].node !== node.child(i)) return posBeforeChild.call(this, child);
    return (this as unknown as { posAtStart: number }).posAtStart + (i > 0 ? e[i - 1] : 0);
  };
  // Looking a position up in a long list walks its children from the first,
  // summing their sizes: the child is found from the node's ends instead,
  // in the cases where the walk would go on into that child.
  const lookups = proto as unknown as LookupInternals;
  const domFromPos = lookups.domFromPos;
  lookups.domFromPos = function (this: Desc, pos: number, side: number) {
    const at = alignedChildAt(this, pos);
    // Inside a child (not at its edge): the view asks that child.
    if (at && at.start !== pos) return (at.desc as unknown as LookupInternals).domFromPos(pos - at.start - at.desc.border, side);
    return domFromPos.call(this, pos, side);
  };
  const descAt = lookups.descAt;
  lookups.descAt = function (this: Desc, pos: number) {
    const at = alignedChildAt(this, pos);
    if (at && at.start !== pos) return (at.desc as unknown as LookupInternals).descAt(pos - at.start - at.desc.border);
    return descAt.call(this, pos);
  };
  const parseRange = lookups.parseRange;
  lookups.parseRange = function (this: Desc, from: number, to: number, base = 0) {
    // The first child ending at or after `from`, where the walk stops first.
    const at = from > base ? alignedChildAt(this, from - base - 1) : null;
    if (at) {
      const child = at.desc;
      const start = base + at.start;
      const childBase = start + child.border;
      const end = start + (child.node as PMNode).nodeSize;
      if (end >= from && from >= childBase && to <= end - child.border && child.node && child.contentDOM && this.contentDOM!.contains(child.contentDOM)) {
        return (child as unknown as LookupInternals).parseRange(from, to, childBase);
      }
    }
    return parseRange.call(this, from, to, base);
  };
}

/** What is used of the view's look-ups of positions and ranges. */
interface LookupInternals {
  domFromPos(pos: number, side: number): { node: Node; offset: number };
  descAt(pos: number): Desc | undefined;
  parseRange(from: number, to: number, base?: number): unknown;
}

/**
 * The child of a long list drawn as the current version of its node (one
 * description per child) whose end lies after `pos`, with its start; null
 * when the list is short, being updated or not drawn so.
 */
function alignedChildAt(desc: Desc, pos: number): { desc: Desc & { border: number }; start: number } | null {
  const kids = desc.children;
  const node = desc.node;
  if (!windowedChildren.enabled || updating > 0 || kids.length < WINDOW_MIN || !node || !desc.contentDOM || kids.length !== node.childCount) return null;
  const e = childEnds(node.content);
  if (!e || pos < 0) return null;
  const lo = firstEndingAfter(e, pos);
  if (lo >= kids.length || kids[lo].node !== node.child(lo)) return null;
  return { desc: kids[lo] as Desc & { border: number }, start: lo > 0 ? e[lo - 1] : 0 };
}

/** Where each long list's child was last found: look-ups come in runs near one place (the caret's block). */
const lastFound = new WeakMap<Desc, number>();

/** The index of `child` among `kids`, searched outward from where the last one was found. */
function indexOfChild(desc: Desc, kids: readonly Desc[], child: Desc): number {
  const hint = Math.min(lastFound.get(desc) ?? 0, kids.length - 1);
  for (let d = 0; d < kids.length; d++) {
    const up = hint + d;
    const down = hint - d;
    if (up >= kids.length && down < 0) break;
    if (up < kids.length && kids[up] === child) {
      lastFound.set(desc, up);
      return up;
    }
    if (down >= 0 && kids[down] === child) {
      lastFound.set(desc, down);
      return down;
    }
  }
  return -1;
}

/** What is used of the view's position look-up. */
interface PositionInternals {
  posBeforeChild(this: Desc, child: Desc): number;
}

/** Updates under way (the children may be half updated: nothing is cached). */
let updating = 0;
