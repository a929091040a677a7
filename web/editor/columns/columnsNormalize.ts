// Column layouts clean up after local changes ("columnsNormalize"): a layout
// container (a column, or the layout itself) that lost its child group is
// removed, so an emptied column disappears and a layout without columns goes.
// Changes applied by the collaboration binding are left alone.
import { Extension } from "@tiptap/core";
import type { Node as PMNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, type Transaction } from "@tiptap/pm/state";
import { anyFromBinding } from "../binding";
import { changedTopLevelRange } from "../changedRange";
import { blockAtPos, emptyParagraph, makeContainer } from "../structure/tree";

export const columnsNormalizeKey = new PluginKey("nvColumnsNormalize");

const isLayout = (container: PMNode) => {
  const type = container.firstChild?.type.name;
  return type === "columnList" || type === "column";
};

/** The first layout container without a child group in [from, to], or null. */
function findEmptyLayout(doc: PMNode, from: number, to: number): number | null {
  let found: number | null = null;
  doc.nodesBetween(from, to, (node, pos) => {
    if (found !== null) return false;
    if (node.type.name === "blockContainer") {
      if (isLayout(node) && node.childCount === 1) {
        found = pos;
        return false;
      }
      return true;
    }
    return node.type.name === "blockGroup" || node.type.name === "doc";
  });
  return found;
}

/** Removes the layout container at `pos` by the clean-up rule. */
function removeLayout(tr: Transaction, pos: number): void {
  const block = blockAtPos(tr.doc, pos);
  if (!block) return;
  if (block.group.childCount > 1) {
    tr.delete(block.pos, block.end);
    return;
  }
  if (block.parentPos === null) {
    if (tr.doc.childCount > 1) tr.delete(block.groupPos, block.groupPos + block.group.nodeSize);
    else {
      // The page's only block becomes an empty paragraph block.
      const schema = tr.doc.type.schema;
      tr.replaceWith(block.pos, block.end, makeContainer(schema, emptyParagraph(schema)));
    }
    return;
  }
  // The only child of another block: its group goes. A layout parent then
  // lacks its group and goes by the same rule; any other block keeps its text.
  tr.delete(block.groupPos, block.groupPos + block.group.nodeSize);
}

/** Cleans up the layouts in the touched range of `doc`; returns the transaction or null when nothing needed it. */
export function normalizeColumns(tr: Transaction, range: { from: number; to: number } | null): Transaction | null {
  let changed = false;
  for (let guard = 0; guard < 100; guard++) {
    const from = range ? tr.mapping.map(range.from, -1) : 0;
    const to = range ? Math.min(tr.doc.content.size, tr.mapping.map(range.to, 1)) : tr.doc.content.size;
    const at = findEmptyLayout(tr.doc, from, to);
    if (at === null) break;
    removeLayout(tr, at);
    changed = true;
  }
  return changed ? tr : null;
}

export const ColumnsNormalize = Extension.create({
  name: "columnsNormalize",
  addProseMirrorPlugins() {
    return [
      new Plugin({
        key: columnsNormalizeKey,
        appendTransaction(transactions, _old, state) {
          if (anyFromBinding(transactions) || !transactions.some((t) => t.docChanged)) return null;
          let from = Infinity;
          let to = -Infinity;
          for (const t of transactions) {
            const range = changedTopLevelRange(t);
            if (!range) {
              from = 0;
              to = state.doc.content.size;
              break;
            }
            // Earlier ranges are carried into the final document by later transactions.
            let a = range.from;
            let b = range.to;
            for (const later of transactions.slice(transactions.indexOf(t) + 1)) {
              a = later.mapping.map(a, -1);
              b = later.mapping.map(b, 1);
            }
            from = Math.min(from, a);
            to = Math.max(to, b);
          }
          if (from > to) return null;
          const tr = state.tr;
          return normalizeColumns(tr, { from: Math.max(0, from), to: Math.min(state.doc.content.size, to) });
        },
      }),
    ];
  },
});
