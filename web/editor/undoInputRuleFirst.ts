// Mod-z and Backspace first revert an input rule that was just applied. A
// rule's transaction is an undo step of its own: the step closes before it
// (done by the binding) and after it (here).
import { Extension } from "@tiptap/core";
import { Plugin, PluginKey } from "@tiptap/pm/state";
import { closeUndoStep } from "./collaboration";
import { isBindingTransaction } from "./binding";

const key = new PluginKey("undoInputRuleFirst");

export const UndoInputRuleFirst = Extension.create({
  name: "undoInputRuleFirst",
  priority: 1100,
  addKeyboardShortcuts() {
    const editor = this.editor;
    return {
      "Mod-z": () => editor.commands.undoInputRule(),
      Backspace: () => editor.commands.undoInputRule(),
    };
  },
  addProseMirrorPlugins() {
    let afterRule = false;
    return [
      new Plugin({
        key,
        filterTransaction(tr, state) {
          if (afterRule && tr.docChanged && !isBindingTransaction(tr)) {
            afterRule = false;
            closeUndoStep(state);
          }
          return true;
        },
        appendTransaction(transactions) {
          if (transactions.some((tr) => tr.getMeta("inputRule"))) afterRule = true;
          return null;
        },
      }),
    ];
  },
});
