// The "/" menu's trigger: typing "/" at the start of a text block or after a
// space opens it; the text typed after it is the query; leaving that range,
// Escape or a choice closes it.
import { Extension } from "@tiptap/core";
import { Plugin, PluginKey, type EditorState, type Transaction } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";
import { dispatchOwnStep } from "../ownStep";
import type { EditorRuntime } from "../runtime";
import type { SlashItem } from "./slashItems";

export interface SlashState {
  /** Position of the "/". */
  from: number;
  query: string;
}

export interface SlashMenuProps {
  query: string;
  /** Screen position of the trigger. */
  left: number;
  top: number;
  bottom: number;
  choose(item: SlashItem): void;
}

export const slashKey = new PluginKey<SlashState | null>("slashMenu");
const CLOSE = "slashClose";

function typedSlash(tr: Transaction, state: EditorState): number | null {
  if (!tr.docChanged || tr.steps.length !== 1 || tr.getMeta("paste") || tr.getMeta("uiEvent") === "paste") return null;
  const { $from, empty } = tr.selection;
  if (!empty) return null;
  const parent = $from.parent;
  if (!parent.isTextblock || parent.type.spec.code || parent.type.name === "tableCell") return null;
  const at = $from.pos - 1;
  if (at < $from.start()) return null;
  if (tr.doc.textBetween(at, $from.pos) !== "/") return null;
  // Only a "/" just typed: the document grew by one character.
  if (tr.doc.content.size !== state.doc.content.size + 1) return null;
  const before = at > $from.start() ? tr.doc.textBetween(at - 1, at) : "";
  return before === "" || /\s/.test(before) ? at : null;
}

function follow(prev: SlashState, tr: Transaction): SlashState | null {
  const from = tr.mapping.map(prev.from);
  const { $from, empty } = tr.selection;
  if (!empty || $from.pos <= from || $from.start() > from || $from.pos > $from.end()) return null;
  const text = tr.doc.textBetween(from, $from.pos, "\n", "\n");
  if (!text.startsWith("/") || text.includes("\n")) return null;
  return { from, query: text.slice(1) };
}

export function closeSlash(view: EditorView): void {
  if (slashKey.getState(view.state)) view.dispatch(view.state.tr.setMeta(CLOSE, true));
}

/** Deletes the trigger and query, then applies the item, as one undo step. */
export function chooseSlashItem(view: EditorView, item: SlashItem, runtime: EditorRuntime | null): void {
  const slash = slashKey.getState(view.state);
  if (!slash) return;
  const tr = view.state.tr.delete(slash.from, view.state.selection.from).setMeta(CLOSE, true);
  item.apply(tr, view.state);
  dispatchOwnStep(view, tr.scrollIntoView());
  runtime?.recordBlock(item.id);
}

export const SlashMenu = Extension.create<{ runtime: EditorRuntime | null }>({
  name: "slashMenu",
  priority: 1000,
  addOptions: () => ({ runtime: null }),
  addProseMirrorPlugins() {
    const runtime = this.options.runtime;
    return [
      new Plugin<SlashState | null>({
        key: slashKey,
        state: {
          init: () => null,
          apply(tr, prev, oldState) {
            if (tr.getMeta(CLOSE)) return null;
            if (prev) return follow(prev, tr);
            const at = typedSlash(tr, oldState);
            return at === null ? null : { from: at, query: "" };
          },
        },
        props: {
          handleKeyDown(view, event) {
            if (!slashKey.getState(view.state) || !runtime) return false;
            if (event.key === "Escape") {
              closeSlash(view);
              return true;
            }
            return runtime.slash.onKey?.(event) ?? false;
          },
        },
        view: () => ({
          update(view) {
            if (!runtime) return;
            const slash = slashKey.getState(view.state);
            if (!slash || !view.editable) return runtime.slash.dismiss();
            const coords = view.coordsAtPos(slash.from);
            const props: SlashMenuProps = {
              query: slash.query,
              left: coords.left,
              top: coords.top,
              bottom: coords.bottom,
              choose: (item) => chooseSlashItem(view, item, runtime),
            };
            runtime.slash.show(props);
          },
          destroy() {
            runtime?.slash.dismiss();
          },
        }),
      }),
    ];
  },
});
