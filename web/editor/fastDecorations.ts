// Keeps decoration sets cheap on long pages, where plugins carry a decoration
// on many of thousands of top-level blocks (list numbers, collapse state,
// placeholders, deferred mounting).
// - Lookup: when the view draws a node's children it asks the node's set,
//   once per child, for the inline decorations that reach into that child;
//   the set answers by scanning every decoration at its level, which makes
//   every redraw quadratic. Only inline decorations can reach into a child,
//   so the scan is given just those, which gives the same answers.
// - Building: a set built from a list of decorations hands each child of a
//   node the decorations inside it by scanning the whole list once per child,
//   again quadratic. Sorting the list once and walking children and
//   decorations together builds the same tree in one pass.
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

const inlineOnly = new WeakMap<DecorationSet, readonly Decoration[]>();
const MIN_LOCALS = 16;
let installed = false;

/** Finds the child starting at an offset, for offsets given in increasing order. */
class FragmentCursor {
  private index = 0;
  private off = 0;
  constructor(private readonly frag: Fragment) {}
  nodeAt(off: number): PMNode | null {
    while (this.off <= off && this.index < this.frag.childCount) {
      const next = this.frag.child(this.index);
      if (this.off === off) return next;
      this.off += next.nodeSize;
      this.index++;
    }
    return null;
  }
}

const byPos = (a: Decoration, b: Decoration) => a.from - b.from || a.to - b.to;

/** The set for `node` (content starting at absolute `offset`) from decorations sorted by position. */
function buildSorted(spans: Span[], node: PMNode, offset: number): DecorationSet {
  const children: (number | DecorationSet)[] = [];
  const locals: Span[] = [];
  let i = 0;
  // Children after the last decoration hold none: the walk stops there.
  for (let c = 0, localStart = 0; c < node.childCount && i < spans.length; c++) {
    const child = node.child(c);
    const start = offset + localStart;
    const end = start + child.nodeSize;
    const childStart = localStart;
    localStart += child.nodeSize;
    // Decorations starting at or before this child belong to the node itself.
    while (i < spans.length && spans[i].from <= start) locals.push(spans[i++]);
    if (child.isLeaf) continue;
    let inside: Span[] | null = null;
    while (i < spans.length && spans[i].from < end) {
      const span = spans[i++];
      if (span.to < end) (inside ??= []).push(span);
      else locals.push(span);
    }
    if (inside) {
      const subtree = buildSorted(inside, child, start + 1);
      if (subtree !== DecorationSet.empty) children.push(childStart, childStart + child.nodeSize, subtree);
    }
  }
  while (i < spans.length) locals.push(spans[i++]);
  // A subsequence of sorted decorations: still in position order.
  let moved: Span[] = offset === 0 ? locals : locals.map((s) => s.copy(s.from - offset, s.to - offset) as Span);
  if (moved.length > 0) {
    const cursor = new FragmentCursor(node.content);
    moved = moved.filter((span) => span.type.valid(node, span, cursor));
  }
  return moved.length > 0 || children.length > 0 ? new (DecorationSet as unknown as SetConstructor)(moved, children) : DecorationSet.empty;
}

type TreeInternals = SetInternals & { children: (number | DecorationSet)[] };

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

/** True when no decoration of the set moves with content inserted at `at`: none after it, and only node decorations ending there. */
function untouchedBy(set: DecorationSet, at: number): boolean {
  return set.find(at).every((d) => d.to === at && d.from < at && !(d as unknown as { inline: boolean }).inline && !(d as unknown as { widget: boolean }).widget);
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

export function installFastDecorationLookup(): void {
  if (installed) return;
  installed = true;
  const fastCreate = (doc: PMNode, decorations: Decoration[]): DecorationSet =>
    decorations.length > 0 ? buildSorted(([...decorations] as Span[]).sort(byPos), doc, 0) : DecorationSet.empty;
  (DecorationSet as unknown as { create: typeof fastCreate }).create = fastCreate;
  const proto = DecorationSet.prototype as unknown as {
    forChild(this: SetInternals, offset: number, node: PMNode): unknown;
    map(this: TreeInternals, mapping: Mappable, doc: PMNode, options?: object): DecorationSet;
  };
  const originalMap = proto.map;
  proto.map = function map(this: TreeInternals, mapping: Mappable, doc: PMNode, options?: object) {
    const insertion = options === undefined && this !== DecorationSet.empty ? onlyInsertion(mapping) : null;
    if (insertion && untouchedBy(this, insertion.at)) return grownAround(this, insertion.at, insertion.size);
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
