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

/** Where a decoration stands against the changed run [start, end): 0 before, 2 after, 1 inside, -1 across an edge. */
function side(from: number, to: number, start: number, end: number): number {
  if (to <= start) return 0;
  if (from >= end) return 2;
  return from >= start && to <= end ? 1 : -1;
}

/** Indices of the entries standing before and after the run, or null when one stands across an edge. */
function splitAround(count: number, range: (i: number) => [number, number], start: number, end: number): [number[], number[]] | null {
  const before: number[] = [];
  const after: number[] = [];
  for (let i = 0; i < count; i++) {
    const [from, to] = range(i);
    const s = side(from, to, start, end);
    if (s < 0) return null;
    if (s === 0) before.push(i);
    else if (s === 2) after.push(i);
  }
  return [before, after];
}

/** Whether the entries of `x` and `y` before the run (as they are) and after it (shifted) are pairwise the same. */
function samePairs(xs: [number[], number[]] | null, ys: [number[], number[]] | null, same: (i: number, j: number, shift: boolean) => boolean): boolean {
  if (!xs || !ys || xs[0].length !== ys[0].length || xs[1].length !== ys[1].length) return false;
  for (let k = 0; k < xs[0].length; k++) if (!same(xs[0][k], ys[0][k], false)) return false;
  for (let k = 0; k < xs[1].length; k++) if (!same(xs[1][k], ys[1][k], true)) return false;
  return true;
}

/**
 * Whether two sets of one node's content hold the same decorations before
 * `start` and after the changed run (ending at `endOld` before, `endNew`
 * now), and none across the run's edges nor any widget at this level.
 */
function sameSetOutside(x: SetInternals, y: SetInternals, start: number, endOld: number, endNew: number): boolean {
  const shift = endNew - endOld;
  if (x.local.some((d) => d.widget) || y.local.some((d) => d.widget)) return false;
  if (x === y && shift === 0) return true;
  const locals = (set: SetInternals, end: number) => splitAround(set.local.length, (i) => [set.local[i].from, set.local[i].to], start, end);
  const sameLocal = (i: number, j: number, shifted: boolean) => {
    const a = x.local[i];
    const b = y.local[j];
    const by = shifted ? shift : 0;
    return a.from + by === b.from && a.to + by === b.to && (a.type === b.type || a.type.eq(b.type));
  };
  if (!samePairs(locals(x, endOld), locals(y, endNew), sameLocal)) return false;
  // Child sets: triples of start, end and set.
  const children = (set: SetInternals, end: number) =>
    splitAround(set.children.length / 3, (i) => [set.children[3 * i] as number, set.children[3 * i + 1] as number], start, end);
  const sameChild = (i: number, j: number, shifted: boolean) => {
    const a = x.children;
    const b = y.children;
    const by = shifted ? shift : 0;
    if ((a[3 * i] as number) + by !== b[3 * j] || (a[3 * i + 1] as number) + by !== b[3 * j + 1]) return false;
    return a[3 * i + 2] === b[3 * j + 2] || (a[3 * i + 2] as SetInternals).eq(b[3 * j + 2] as SetInternals);
  };
  return samePairs(children(x, endOld), children(y, endNew), sameChild);
}

function sameOutside(prev: Source, next: Source, start: number, endOld: number, endNew: number): boolean {
  const a = membersOf(prev);
  const b = membersOf(next);
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (!sameSetOutside(a[i], b[i], start, endOld, endNew)) return false;
  return true;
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
  // The unchanged children at both ends, by identity.
  let s = 0;
  let startOff = 0;
  const min = Math.min(oldCount, newCount);
  while (s < min) {
    const k = kids[s];
    const c = node.child(s);
    if (k.node !== c || k.damage !== 0) break;
    startOff += c.nodeSize;
    s++;
  }
  let oe = oldCount;
  let ne = newCount;
  let tail = 0;
  while (oe > s && ne > s) {
    const k = kids[oe - 1];
    const c = node.child(ne - 1);
    if (k.node !== c || k.damage !== 0) break;
    tail += c.nodeSize;
    oe--;
    ne--;
  }
  // A big change (a first load, a paste of many blocks) takes the view's own
  // path, unless it only adds children at the end (a page loaded in parts).
  if ((oe - s > 64 || ne - s > 64) && !(s === oldCount && oe === oldCount)) return false;
  const endOld = prev.content.size - tail;
  const endNew = node.content.size - tail;
  if (!sameOutside(desc.innerDeco, innerDeco, startOff, endOld, endNew)) return false;
  // The decorations of the children in the run (node decorations only: widgets were ruled out).
  const inRun: Span[] = [];
  for (const d of innerDeco.locals(node)) {
    const at = side(d.from, d.to, startOff, endNew);
    if (at < 0 || (at === 1 && d.widget)) return false;
    if (at === 1) inRun.push(d);
  }
  const before = s > 0 ? kids[s - 1].dom : null;
  const after = oe < oldCount ? kids[oe].dom : null;
  if ((before && before.parentNode !== contentDOM) || (after && after.parentNode !== contentDOM)) return false;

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
      if (dom.parentNode !== contentDOM || dom.nextSibling !== anchor) contentDOM.insertBefore(dom, anchor);
      anchor = dom;
    }
    for (let x: Node | null = before ? before.nextSibling : contentDOM.firstChild; x && x !== anchor; ) {
      const next: Node | null = x.nextSibling;
      contentDOM.removeChild(x);
      x = next;
    }
    const tracked = view as unknown as { trackWrites: Node | null };
    if (tracked.trackWrites === contentDOM) tracked.trackWrites = null;
  }
  desc.damage = 0;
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
    original.call(this, node, outer, inner, v, pos);
  };
}
