// Keys of the block structure: Enter, Shift-Enter, Mod-Enter, Backspace,
// Delete, Tab, Shift-Tab and the arrows that leave the page or add the
// trailing paragraph.
import { Extension, type Editor } from "@tiptap/core";
import { Selection, type Command } from "@tiptap/pm/state";
import {
  arrowDownTrailing,
  backspaceCommand,
  deleteCommand,
  enterCommand,
  modEnterCommand,
  shiftEnterCommand,
  shiftTabCommand,
  tabCommand,
} from "./structure/commands";
import { openSelectedInlineEquation } from "./views/equation";

export interface ArrowCallbacks {
  onArrowUpAtStart?: () => boolean | void;
  onArrowDownAtEnd?: () => boolean | void;
}

export interface BlockKeymapOptions {
  arrows: () => ArrowCallbacks;
}

const run = (editor: Editor, command: Command) => command(editor.state, editor.view.dispatch, editor.view);

/** The caret is in the page's first text block, on its top line. */
function atPageTop(editor: Editor): boolean {
  const { state, view } = editor;
  const sel = state.selection;
  if (!sel.empty) return false;
  const first = Selection.atStart(state.doc);
  if (first.$from.parent !== sel.$from.parent) return false;
  return view.endOfTextblock("up");
}

function atPageBottom(editor: Editor): boolean {
  const { state, view } = editor;
  const sel = state.selection;
  if (!sel.empty) return false;
  const last = Selection.atEnd(state.doc);
  if (last.$from.parent !== sel.$from.parent) return false;
  return view.endOfTextblock("down");
}

export const BlockKeymap = Extension.create<BlockKeymapOptions>({
  name: "blockKeymap",
  priority: 200,
  addOptions: () => ({ arrows: () => ({}) }),
  addKeyboardShortcuts() {
    const editor = this.editor;
    const arrows = this.options.arrows;
    return {
      Enter: () => run(editor, openSelectedInlineEquation) || run(editor, enterCommand),
      "Shift-Enter": () => run(editor, shiftEnterCommand),
      "Mod-Enter": () => run(editor, modEnterCommand),
      Backspace: () => run(editor, backspaceCommand),
      Delete: () => run(editor, deleteCommand),
      Tab: () => (editor.isEditable ? run(editor, tabCommand) : false),
      "Shift-Tab": () => (editor.isEditable ? run(editor, shiftTabCommand) : false),
      ArrowUp: () => {
        const up = arrows().onArrowUpAtStart;
        if (up && atPageTop(editor)) return up() !== false;
        return false;
      },
      ArrowDown: () => {
        if (editor.isEditable && run(editor, arrowDownTrailing)) return true;
        const down = arrows().onArrowDownAtEnd;
        if (down && atPageBottom(editor)) return down() !== false;
        return false;
      },
    };
  },
});
