// Formatting keys inside text: marks, highlight in the last colour used and
// the inline equation made of the selected text.
import { Extension } from "@tiptap/core";
import type { EditorRuntime } from "./runtime";

export interface FormatKeysOptions {
  runtime: EditorRuntime | null;
}

function inCode(editor: import("@tiptap/core").Editor): boolean {
  return editor.state.selection.$from.parent.type.name === "codeBlock";
}

export const FormatKeys = Extension.create<FormatKeysOptions>({
  name: "formatKeys",
  priority: 900,
  addOptions: () => ({ runtime: null }),
  addKeyboardShortcuts() {
    const editor = this.editor;
    const toggle = (mark: string, attrs?: Record<string, unknown>) => () =>
      !inCode(editor) && editor.commands.toggleMark(mark, attrs);
    return {
      "Mod-b": toggle("bold"),
      "Mod-i": toggle("italic"),
      "Mod-u": toggle("underline"),
      "Mod-e": toggle("code"),
      "Mod-Shift-s": toggle("strike"),
      "Mod-Shift-h": () => toggle("highlight", { color: this.options.runtime?.lastHighlight.get() ?? "yellow" })(),
      "Mod-Shift-e": () => {
        const { state } = editor;
        const { from, to, $from, $to } = state.selection;
        if (from === to || $from.parent !== $to.parent || !$from.parent.isTextblock || inCode(editor)) return false;
        // Inline nodes (mentions, equations, breaks) each become a space.
        const latex = state.doc.textBetween(from, to, "", " ");
        const node = state.schema.nodes.inlineEquation.create({ latex });
        editor.view.dispatch(state.tr.replaceSelectionWith(node, false));
        return true;
      },
    };
  },
});
