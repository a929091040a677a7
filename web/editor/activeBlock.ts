// The active block: every top-level block a non-empty selection touches gets
// "qv-active-block"; the mark stays until the next frame after the selection
// collapses. The caret's top-level block is marked "qv-caret-block".
import { Extension } from "@tiptap/core";
import type { Node as PMNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, type EditorState } from "@tiptap/pm/state";
import { Decoration, DecorationSet } from "@tiptap/pm/view";
import { forEachTopBlock, topBlockAt } from "./topLevelBlocks";

interface ActiveState {
  from: number;
  to: number;
}

const key = new PluginKey<ActiveState | null>("activeBlock");
const CLEAR = "activeBlockClear";

/**
 * Ranges of the top-level blocks that [from, to) touches, or for an empty
 * range the block it lies strictly inside. Starts at the block holding
 * `from`, so it costs the blocks touched, not the page.
 */
function topLevelRanges(doc: PMNode, from: number, to: number): [number, number][] {
  const out: [number, number][] = [];
  forEachTopBlock(doc, topBlockAt(doc.resolve(from)), (b) => {
    const end = b.pos + b.node.nodeSize;
    if (from === to) {
      if (from > b.pos && from < end) out.push([b.pos, end]);
      return false;
    }
    if (b.pos >= to) return false;
    if (end > from) out.push([b.pos, end]);
  });
  return out;
}

function decorations(state: EditorState): DecorationSet | null {
  const active = key.getState(state);
  const decos: Decoration[] = [];
  if (active) {
    const max = state.doc.content.size;
    for (const [a, b] of topLevelRanges(state.doc, Math.min(active.from, max), Math.min(active.to, max))) {
      decos.push(Decoration.node(a, b, { class: "qv-active-block" }));
    }
  }
  const sel = state.selection;
  if (sel.empty) {
    for (const [a, b] of topLevelRanges(state.doc, sel.from, sel.from)) decos.push(Decoration.node(a, b, { class: "qv-caret-block" }));
  }
  return decos.length > 0 ? DecorationSet.create(state.doc, decos) : null;
}

export const ActiveBlock = Extension.create({
  name: "activeBlock",
  addProseMirrorPlugins: () => [
    new Plugin<ActiveState | null>({
      key,
      state: {
        init: () => null,
        apply(tr, prev, _old, next) {
          if (tr.getMeta(CLEAR)) return next.selection.empty ? null : prev;
          const sel = next.selection;
          if (!sel.empty) return { from: sel.from, to: sel.to };
          if (!prev) return null;
          return tr.docChanged ? { from: tr.mapping.map(prev.from), to: tr.mapping.map(prev.to) } : prev;
        },
      },
      props: { decorations },
      view(view) {
        let frame: number | null = null;
        return {
          update() {
            if (!key.getState(view.state) || !view.state.selection.empty || frame !== null) return;
            const schedule = globalThis.requestAnimationFrame ?? ((cb: FrameRequestCallback) => setTimeout(() => cb(0), 16));
            frame = schedule(() => {
              frame = null;
              if (!view.isDestroyed) view.dispatch(view.state.tr.setMeta(CLEAR, true).setMeta("addToHistory", false));
            }) as unknown as number;
          },
          destroy() {
            if (frame !== null) (globalThis.cancelAnimationFrame ?? clearTimeout)(frame);
          },
        };
      },
    }),
  ],
});
