// Numbers of numbered list items: consecutive siblings count 1, 2, 3, ...;
// `start` restarts the count, any other block resets it, collapsed blocks are
// skipped and every nested group counts on its own.
import { Extension } from "@tiptap/core";
import type { Node as PMNode } from "@tiptap/pm/model";
import { Plugin, PluginKey } from "@tiptap/pm/state";
import { Decoration, DecorationSet } from "@tiptap/pm/view";
import { blockIndex } from "./blockIndex";
import { changedTopLevelRange, replaceInRange, type BlockRange } from "./changedRange";
import { collapseKey, collapsedIds } from "./collapse";
import { changesStructure } from "./structureChange";

export interface ListNumber {
  /** Position of the numbered content node. */
  pos: number;
  /** The numbered content node. */
  node: PMNode;
  num: number;
}

export function computeListNumbers(doc: PMNode, collapsed: ReadonlySet<string>): ListNumber[] {
  const index = blockIndex(doc, collapsed);
  const counters = new Map<number, number>();
  const out: ListNumber[] = [];
  for (const entry of index.entries) {
    if (index.hidden.has(entry.pos)) continue;
    if (entry.type !== "numberedListItem") {
      counters.delete(entry.groupPos);
      continue;
    }
    const start = entry.node.firstChild!.attrs.start as unknown;
    const previous = counters.get(entry.groupPos);
    const num = typeof start === "number" && Number.isFinite(start) ? start : previous === undefined ? 1 : previous + 1;
    counters.set(entry.groupPos, num);
    out.push({ pos: entry.pos + 1, node: entry.node.firstChild!, num });
  }
  return out;
}

const isNumbered = (container: PMNode) => container.firstChild?.type.name === "numberedListItem";

function decorationsFor(numbers: ListNumber[]): Decoration[] {
  return numbers.map(({ pos, node, num }) =>
    Decoration.node(pos, pos + node.nodeSize, { "data-num": String(num), "data-num-digits": String(String(num).length) }),
  );
}

function build(doc: PMNode, collapsed: ReadonlySet<string>): DecorationSet {
  if (collapsed.size > 0) return DecorationSet.create(doc, decorationsFor(computeListNumbers(doc, collapsed)));
  // Nothing hidden: one walk of the groups, without the block index.
  const numbers: ListNumber[] = [];
  doc.forEach((group, offset) => {
    if (group.type.name === "blockGroup") numberGroup(group, offset + 1, 0, group.childCount, numbers);
  });
  return DecorationSet.create(doc, decorationsFor(numbers));
}

/** Numbers of the containers of `group` from index `first` up to `last`, and of every group nested in them. */
function numberGroup(group: PMNode, pos: number, first: number, last: number, out: ListNumber[]): void {
  let previous: number | undefined;
  for (let i = first; i < last; i++) {
    const container = group.child(i);
    if (container.type.name === "blockContainer") {
      const content = container.firstChild!;
      if (content.type.name === "numberedListItem") {
        const start = content.attrs.start as unknown;
        const num = typeof start === "number" && Number.isFinite(start) ? start : previous === undefined ? 1 : previous + 1;
        previous = num;
        out.push({ pos: pos + 1, node: content, num });
      } else previous = undefined;
      const nested = container.childCount > 1 ? container.child(1) : null;
      if (nested?.type.name === "blockGroup") numberGroup(nested, pos + 1 + content.nodeSize + 1, 0, nested.childCount, out);
    }
    pos += container.nodeSize;
  }
}

/**
 * Redoes the numbers of the changed top-level blocks on a page where nothing
 * is collapsed, widened to whole runs of numbered items, since a change in a
 * run renumbers the rest of it.
 */
function renumber(prev: DecorationSet, doc: PMNode, changed: BlockRange): DecorationSet {
  const $from = doc.resolve(changed.from);
  if ($from.depth < 1) return build(doc, new Set());
  const group = $from.node(1);
  let first = $from.index(1);
  let from = changed.from;
  while (first > 0 && isNumbered(group.child(first - 1))) from -= group.child(--first).nodeSize;
  let last = doc.resolve(changed.to).index(1);
  let to = changed.to;
  while (last < group.childCount && isNumbered(group.child(last))) to += group.child(last++).nodeSize;
  const numbers: ListNumber[] = [];
  numberGroup(group, from, first, last, numbers);
  return replaceInRange(prev, doc, { from, to }, decorationsFor(numbers));
}

/** The numbers of a document's numbered list items, with nothing collapsed (for views without the plugin). */
export function listNumberDecorations(doc: PMNode): DecorationSet {
  return build(doc, new Set());
}

const key = new PluginKey<DecorationSet>("listNumbers");

export const ListNumbers = Extension.create({
  name: "listNumbers",
  addProseMirrorPlugins: () => [
    new Plugin<DecorationSet>({
      key,
      state: {
        init: (_c, state) => build(state.doc, collapsedIds(state)),
        apply(tr, prev, old, next) {
          const collapseChanged = collapseKey.getState(old)?.collapsed !== collapseKey.getState(next)?.collapsed;
          if (!collapseChanged && !changesStructure(tr)) return tr.docChanged ? prev.map(tr.mapping, tr.doc) : prev;
          const collapsed = collapsedIds(next);
          const changed = !collapseChanged && collapsed.size === 0 ? changedTopLevelRange(tr) : null;
          return changed ? renumber(prev.map(tr.mapping, tr.doc), next.doc, changed) : build(next.doc, collapsed);
        },
      },
      props: { decorations: (state) => key.getState(state) },
    }),
  ],
});
