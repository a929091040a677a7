// Typed menu triggers ("/", "@", "[[", ":"): typing the trigger at the start
// of a text block or after a space opens the menu; the text typed after it up
// to the caret is the query; leaving that range, a choice or Escape closes it.
import type { Node as PMNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, type EditorState, type Transaction } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";
import type { MenuController } from "../runtime";

export interface TriggerState {
  /** Position of the trigger's first character. */
  from: number;
  query: string;
}

export interface TriggerSpec {
  key: PluginKey<TriggerState | null>;
  trigger: string;
  /** Whether the query may hold spaces. */
  spaces: boolean;
  /** Extra refusal, e.g. not inside a table cell. */
  refuse?: (doc: PMNode, pos: number) => boolean;
}

/** What a trigger menu's surface shows while open. */
export interface TriggerMenuProps {
  query: string;
  /** The trigger's screen box. */
  left: number;
  top: number;
  bottom: number;
}

const CLOSE = "triggerMenuClose";
/** Meta `{ key, from }` opening a menu at `from` without typing (a menu choice that leads to another). */
export const OPEN_META = "triggerMenuOpen";

/** True for a transaction that typed one character (no paste, no remote change). */
function typedOneCharacter(tr: Transaction, state: EditorState): boolean {
  if (!tr.docChanged || tr.getMeta("paste") || tr.getMeta("uiEvent") === "paste" || tr.getMeta("y-sync$")) return false;
  return tr.doc.content.size === state.doc.content.size + 1 && tr.selection.empty;
}

function opened(spec: TriggerSpec, tr: Transaction, state: EditorState): number | null {
  if (!typedOneCharacter(tr, state)) return null;
  const { $from } = tr.selection;
  const parent = $from.parent;
  if (!parent.isTextblock || parent.type.spec.code) return null;
  const at = $from.pos - spec.trigger.length;
  if (at < $from.start()) return null;
  if (tr.doc.textBetween(at, $from.pos, "\n", "\n") !== spec.trigger) return null;
  const before = at > $from.start() ? tr.doc.textBetween(at - 1, at, "\n", "\n") : "";
  if (before !== "" && !/\s/.test(before)) return null;
  if (spec.refuse?.(tr.doc, at)) return null;
  return at;
}

function follow(spec: TriggerSpec, prev: TriggerState, tr: Transaction): TriggerState | null {
  const from = tr.mapping.map(prev.from, -1);
  const { $from, empty } = tr.selection;
  const start = from + spec.trigger.length;
  if (!empty || $from.pos < start || $from.start() > from || $from.pos > $from.end()) return null;
  const text = tr.doc.textBetween(from, $from.pos, "\n", "\n");
  if (!text.startsWith(spec.trigger) || text.includes("\n")) return null;
  const query = text.slice(spec.trigger.length);
  // A query starting with a space closes the menu; some menus take no spaces at all.
  if (query.startsWith(" ") || (!spec.spaces && /\s/.test(query))) return null;
  return { from, query };
}

export function closeTrigger(view: EditorView, key: PluginKey<TriggerState | null>): void {
  if (key.getState(view.state)) view.dispatch(view.state.tr.setMeta(CLOSE, key));
}

/** A transaction that deletes the trigger and its query and closes the menu. */
export function deleteTrigger(state: EditorState, key: PluginKey<TriggerState | null>): Transaction | null {
  const open = key.getState(state);
  if (!open) return null;
  return state.tr.delete(open.from, Math.max(open.from, state.selection.from)).setMeta(CLOSE, key);
}

/** The plugin that tracks one trigger and shows its menu through `controller`. */
export function triggerPlugin(
  spec: TriggerSpec,
  controller: MenuController<TriggerMenuProps> | null,
  options: { onClose?: () => void } = {},
): Plugin<TriggerState | null> {
  return new Plugin<TriggerState | null>({
    key: spec.key,
    state: {
      init: () => null,
      apply(tr, prev, oldState) {
        const closing = tr.getMeta(CLOSE);
        if (closing === spec.key || closing === true) return null;
        const opening = tr.getMeta(OPEN_META) as { key: PluginKey; from: number } | undefined;
        if (opening?.key === spec.key) return { from: opening.from, query: "" };
        if (prev) return follow(spec, prev, tr);
        const at = opened(spec, tr, oldState);
        return at === null ? null : { from: at, query: "" };
      },
    },
    props: {
      handleKeyDown(view, event) {
        if (!spec.key.getState(view.state) || !controller) return false;
        if (event.metaKey || event.ctrlKey || event.altKey) return false;
        if (event.key === "Escape") {
          closeTrigger(view, spec.key);
          return true;
        }
        return controller.onKey?.(event) ?? false;
      },
    },
    view: () => {
      let wasOpen = false;
      return {
      update(view) {
        const open = spec.key.getState(view.state);
        if (wasOpen && !open) options.onClose?.();
        wasOpen = !!open;
        if (!controller) return;
        if (!open || !view.editable || view.composing) return controller.dismiss();
        let box: { left: number; top: number; bottom: number };
        try {
          box = view.coordsAtPos(open.from);
        } catch {
          return controller.dismiss();
        }
        controller.show({ query: open.query, left: box.left, top: box.top, bottom: box.bottom });
      },
      destroy() {
        controller?.dismiss();
      },
      };
    },
  });
}
