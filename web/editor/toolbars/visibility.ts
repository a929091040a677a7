// When the formatting toolbar may show for the editor's state.
import type { EditorState } from "@tiptap/pm/state";
import { TextSelection } from "@tiptap/pm/state";

/** A non-empty text selection that touches a text block and no code block. */
export function selectionWantsToolbar(state: EditorState): boolean {
  const sel = state.selection;
  if (!(sel instanceof TextSelection) || sel.empty) return false;
  let text = false;
  let code = false;
  state.doc.nodesBetween(sel.from, sel.to, (node) => {
    if (node.type.name === "codeBlock") code = true;
    else if (node.isTextblock) text = true;
    return !code;
  });
  return text && !code;
}
