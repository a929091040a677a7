// Numbers of numbered list items: consecutive siblings count 1, 2, 3, ...;
// `start` restarts the count, any other block resets it, collapsed blocks are
// skipped and every nested group counts on its own.
import { Extension } from "@tiptap/core";
import type { Node as PMNode } from "@tiptap/pm/model";
import { Plugin, PluginKey } from "@tiptap/pm/state";
import { Decoration, DecorationSet } from "@tiptap/pm/view";
import { blockIndex } from "./blockIndex";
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

function build(doc: PMNode, collapsed: ReadonlySet<string>): DecorationSet {
  const decos = computeListNumbers(doc, collapsed).map(({ pos, node, num }) => {
    return Decoration.node(pos, pos + node.nodeSize, { "data-num": String(num), "data-num-digits": String(String(num).length) });
  });
  return DecorationSet.create(doc, decos);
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
          return build(next.doc, collapsedIds(next));
        },
      },
      props: { decorations: (state) => key.getState(state) },
    }),
  ],
});
