// What the touch toolbar's buttons do to the editor.
import type { Editor } from "@tiptap/core";
import { TextSelection } from "@tiptap/pm/state";
import { setBlocksType } from "../blockTransform";
import { shiftTabCommand, tabCommand } from "../structure/commands";
import { blockAround, makeContainer } from "../structure/tree";

/** Types "/" at the caret (after a space when the character before is not white space), which opens the block menu. */
export function insertBlockTrigger(editor: Editor): void {
  const { state } = editor;
  const { $from } = state.selection;
  const before = $from.parent.textBetween(Math.max(0, $from.parentOffset - 1), $from.parentOffset, "", " ");
  const text = before && !/\s/.test(before) ? " /" : "/";
  editor.view.dispatch(state.tr.insertText(text));
}

/** The containers of the selected blocks, first to last. */
function selectedContainers(editor: Editor): number[] {
  const { from, to } = editor.state.selection;
  const out: number[] = [];
  editor.state.doc.nodesBetween(from, to, (node, pos) => {
    if (node.type.name === "blockContainer") out.push(pos);
    return true;
  });
  return out;
}

/** Turns the selected blocks into `type`, or back to text when the first of them already is one. */
export function toggleListType(editor: Editor, type: "checkListItem" | "bulletListItem"): void {
  const positions = selectedContainers(editor);
  if (!positions.length) return;
  const first = editor.state.doc.nodeAt(positions[0])?.firstChild;
  const target = first?.type.name === type ? "paragraph" : type;
  editor.view.dispatch(setBlocksType(editor.state.tr, positions, { type: target }));
}

/** What Tab and Shift-Tab do. */
export function indentCaretBlock(editor: Editor, dir: 1 | -1): void {
  (dir === 1 ? tabCommand : shiftTabCommand)(editor.state, editor.view.dispatch);
}

/** An empty image block after the caret's block. */
export function insertImageBlock(editor: Editor): void {
  const schema = editor.state.schema;
  const block = blockAround(editor.state.selection.$from);
  if (!block || !schema.nodes.image) return;
  const tr = editor.state.tr.insert(block.end, makeContainer(schema, schema.nodes.image.create()));
  tr.setSelection(TextSelection.near(tr.doc.resolve(block.end + 1)));
  editor.view.dispatch(tr.scrollIntoView());
}
