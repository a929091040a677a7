// Decoration sets derived from blocks, redone only for the top-level blocks a
// transaction touched (mapped elsewhere), and built afresh when a change spans
// the page or `redo` says so.
import type { Node as PMNode } from "@tiptap/pm/model";
import type { StateField, Transaction } from "@tiptap/pm/state";
import { DecorationSet, type Decoration } from "@tiptap/pm/view";
import { changedTopLevelRange, replaceInRange } from "../changedRange";

export function rangedDecorations(
  build: (doc: PMNode, from: number, to: number) => Decoration[],
  redo: (tr: Transaction) => boolean = () => false,
): StateField<DecorationSet> {
  const full = (doc: PMNode) => DecorationSet.create(doc, build(doc, 0, doc.content.size));
  return {
    init: (_config, state) => full(state.doc),
    apply(tr, prev) {
      if (redo(tr)) return full(tr.doc);
      if (!tr.docChanged) return prev;
      const range = changedTopLevelRange(tr);
      if (!range) return full(tr.doc);
      return replaceInRange(prev.map(tr.mapping, tr.doc), tr.doc, range, build(tr.doc, range.from, range.to));
    },
  };
}
