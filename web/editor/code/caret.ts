// Marks the diagram code block holding the caret ("data-caret"), so its code
// shows in diagram view while it is being edited.
import { Plugin, PluginKey } from "@tiptap/pm/state";
import { Decoration, DecorationSet } from "@tiptap/pm/view";
import { isMermaid } from "./languages";

export const codeCaretKey = new PluginKey("codeCaret");

export function codeCaretPlugin(): Plugin {
  let editable = true;
  return new Plugin({
    key: codeCaretKey,
    view: (view) => {
      editable = view.editable;
      return { update: (v) => void (editable = v.editable) };
    },
    props: {
      decorations(state) {
        if (!editable) return null;
        const { $from, $to } = state.selection;
        const parent = $from.parent;
        if (parent.type.name !== "codeBlock" || $to.parent !== parent || !isMermaid(parent.attrs.language as string | null)) return null;
        const pos = $from.before();
        return DecorationSet.create(state.doc, [Decoration.node(pos, pos + parent.nodeSize, { "data-caret": "true" })]);
      },
    },
  });
}
