// Blocks as objects: block selection and its keys, collapsing and the
// hovered block.
import { Extension, type Editor } from "@tiptap/core";
import { Plugin, PluginKey, Selection, TextSelection } from "@tiptap/pm/state";
import { Decoration, DecorationSet } from "@tiptap/pm/view";
import { blockIndex, type BlockEntry } from "./blockIndex";
import {
  currentRoots,
  deleteRoots,
  duplicateRoots,
  getBlockSelection,
  moveRoots,
  resolveBlockSelection,
  selectAllBlocks,
  selectBlocks,
  setBlockSelection,
  shiftRoots,
  blockSelectionPlugin,
} from "./blockSelection";
import { collapsePlugin, collapsedIds } from "./collapse";
import { dispatchOwnStep } from "./ownStep";
import type { EditorRuntime } from "./runtime";
import { blockAround } from "./structure/tree";

export const hoverKey = new PluginKey<number | null>("blockHover");
const HOVER_META = "blockHover";

function hoverPlugin(): Plugin<number | null> {
  return new Plugin<number | null>({
    key: hoverKey,
    state: {
      init: () => null,
      apply(tr, prev) {
        const meta = tr.getMeta(HOVER_META) as number | null | undefined;
        if (meta !== undefined) return meta;
        return prev === null || !tr.docChanged ? prev : tr.mapping.map(prev);
      },
    },
    props: {
      decorations(state) {
        const pos = hoverKey.getState(state);
        const node = pos === null || pos === undefined ? null : state.doc.nodeAt(pos);
        if (pos === null || pos === undefined || !node || node.type.name !== "blockContainer") return null;
        return DecorationSet.create(state.doc, [Decoration.node(pos, pos + node.nodeSize, { class: "qv-hover" })]);
      },
    },
  });
}

/** Marks the hovered block (view state, not undoable). */
export function setHoveredBlock(editor: Editor, containerPos: number | null): void {
  editor.view.dispatch(editor.state.tr.setMeta(HOVER_META, containerPos).setMeta("addToHistory", false));
}

export interface BlockObjectsOptions {
  pageKey: string | null;
  runtime: EditorRuntime | null;
}

/** The caret's block as an index entry (for commands that act on it without a block selection). */
function caretEntry(editor: Editor): BlockEntry | null {
  const block = blockAround(editor.state.selection.$from);
  if (!block) return null;
  return blockIndex(editor.state.doc).byPos.get(block.pos) ?? null;
}

function visibleEntries(editor: Editor): BlockEntry[] {
  const index = blockIndex(editor.state.doc, collapsedIds(editor.state));
  return index.entries.filter((e) => e.marker === null && e.id !== null && !index.hidden.has(e.pos));
}

export const BlockObjects = Extension.create<BlockObjectsOptions>({
  name: "blockObjects",
  priority: 500,
  addOptions: () => ({ pageKey: null, runtime: null }),
  addProseMirrorPlugins() {
    return [blockSelectionPlugin(), collapsePlugin({ pageKey: this.options.pageKey }), hoverPlugin()];
  },
  addKeyboardShortcuts() {
    const editor = this.editor;
    const runtime = this.options.runtime;
    const view = () => editor.view;
    const active = () => getBlockSelection(editor.state) !== null;
    const roots = () => currentRoots(editor.state);

    const extend = (dir: -1 | 1) => {
      const sel = getBlockSelection(editor.state);
      if (!sel) return false;
      const list = visibleEntries(editor);
      const head = list.findIndex((e) => e.id === sel.head);
      if (head < 0) return true;
      let next: BlockEntry | undefined;
      if (dir === -1) next = list[head - 1];
      else next = list.slice(head + 1).find((e) => e.pos >= list[head].end);
      if (next?.id) selectBlocks(view(), sel.anchor, next.id);
      return true;
    };

    const moveSingle = (dir: -1 | 1) => {
      const sel = getBlockSelection(editor.state);
      if (!sel) return false;
      if (sel.anchor !== sel.head) return true;
      const list = visibleEntries(editor);
      const at = list.findIndex((e) => e.id === sel.head);
      const next = at < 0 ? undefined : list[at + dir];
      if (next?.id) selectBlocks(view(), next.id);
      return true;
    };

    return {
      Escape: () => {
        const state = editor.state;
        if (getBlockSelection(state)) {
          const tr = setBlockSelection(state.tr, null);
          if (!state.selection.empty) tr.setSelection(Selection.near(state.selection.$to));
          view().dispatch(tr);
          return true;
        }
        const entry = caretEntry(editor);
        if (!entry?.id) return false;
        const tr = state.tr;
        if (!state.selection.empty) tr.setSelection(Selection.near(state.selection.$to));
        view().dispatch(setBlockSelection(tr, { anchor: entry.id, head: entry.id }));
        return true;
      },
      "Shift-ArrowUp": () => extend(-1),
      "Shift-ArrowDown": () => extend(1),
      ArrowUp: () => moveSingle(-1),
      ArrowDown: () => moveSingle(1),
      Backspace: () => {
        if (!active()) return false;
        if (editor.isEditable) dispatchOwnStep(view(), deleteRoots(editor.state.tr, roots()));
        return true;
      },
      Delete: () => {
        if (!active()) return false;
        if (editor.isEditable) dispatchOwnStep(view(), deleteRoots(editor.state.tr, roots()));
        return true;
      },
      Enter: () => {
        if (!active()) return false;
        const first = roots()[0];
        const tr = setBlockSelection(editor.state.tr, null);
        if (first) {
          const content = first.node.firstChild!;
          const end = first.pos + 1 + content.nodeSize - (content.isTextblock ? 1 : 0);
          tr.setSelection(Selection.near(tr.doc.resolve(end), -1));
        }
        view().dispatch(tr);
        editor.view.focus();
        return true;
      },
      Tab: () => {
        if (!active()) return false;
        const sel = getBlockSelection(editor.state)!;
        const tr = editor.state.tr;
        shiftRoots(tr, roots(), 1);
        if (editor.isEditable && tr.docChanged) dispatchOwnStep(view(), setBlockSelection(tr, sel));
        return true;
      },
      "Shift-Tab": () => {
        if (!active()) return false;
        const sel = getBlockSelection(editor.state)!;
        const tr = editor.state.tr;
        shiftRoots(tr, roots(), -1);
        if (editor.isEditable && tr.docChanged) dispatchOwnStep(view(), setBlockSelection(tr, sel));
        return true;
      },
      "Mod-d": () => {
        if (!editor.isEditable) return false;
        const list = active() ? roots() : [caretEntry(editor)].filter((e): e is BlockEntry => e !== null && e.marker !== "column");
        if (list.length === 0) return false;
        const tr = editor.state.tr;
        const copies = duplicateRoots(tr, list);
        dispatchOwnStep(view(), setBlockSelection(tr, copies));
        return true;
      },
      "Mod-Shift-ArrowUp": () => moveBlocks(editor, -1),
      "Mod-Shift-ArrowDown": () => moveBlocks(editor, 1),
      "Mod-/": () => {
        if (!active() || !runtime) return false;
        runtime.blockUi.set({ blockIds: roots().map((r) => r.id!).filter(Boolean) });
        return true;
      },
      "/": () => {
        if (!active()) return false;
        runtime?.blockUi.set({ blockIds: roots().map((r) => r.id!).filter(Boolean), section: "turnInto" });
        return true;
      },
      "Mod-a": () => {
        const state = editor.state;
        if (active()) return selectAllBlocks(view());
        const { $from, $to } = state.selection;
        const parent = $from.parent;
        if (!parent.isTextblock || parent.type.name === "codeBlock" || parent.content.size === 0 || $from.parent !== $to.parent) {
          return selectAllBlocks(view());
        }
        const start = $from.start();
        const end = $from.end();
        if (state.selection.from === start && state.selection.to === end) return selectAllBlocks(view());
        view().dispatch(state.tr.setSelection(TextSelection.create(state.doc, start, end)));
        return true;
      },
    };
  },
});

function moveBlocks(editor: Editor, dir: -1 | 1): boolean {
  if (!editor.isEditable) return false;
  const state = editor.state;
  const sel = getBlockSelection(state);
  const list = sel
    ? (resolveBlockSelection(state.doc, sel)?.roots ?? [])
    : [caretEntry(editor)].filter((e): e is BlockEntry => e !== null);
  if (list.length === 0) return false;
  const tr = state.tr;
  if (!moveRoots(tr, list, dir, sel ? undefined : state.selection.from)) return true;
  if (sel) setBlockSelection(tr, sel);
  dispatchOwnStep(editor.view, tr.scrollIntoView());
  return true;
}
