// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";
import { Editor } from "@tiptap/core";
import * as Y from "yjs";
import { buildEditorExtensions } from "./extensions";

const editors: Editor[] = [];
afterEach(() => {
  for (const e of editors.splice(0)) e.destroy();
});

function editorWith(): Editor {
  const doc = new Y.Doc();
  const editor = new Editor({ element: document.createElement("div"), extensions: buildEditorExtensions({ doc }) });
  editors.push(editor);
  editor.commands.focus("end");
  return editor;
}

/** Types text one character at a time through the input-rule path. */
function type(editor: Editor, text: string) {
  for (const ch of text) {
    const { from, to } = editor.state.selection;
    const handled = editor.view.someProp("handleTextInput", (f) => f(editor.view, from, to, ch, () => editor.state.tr.insertText(ch, from, to)));
    if (!handled) editor.view.dispatch(editor.state.tr.insertText(ch, from, to));
  }
}

const firstBlock = (e: Editor) => e.state.doc.firstChild!.firstChild!.firstChild!;

describe("markdown input rules", () => {
  it.each([
    ["# ", "heading", { level: 1 }],
    ["### ", "heading", { level: 3 }],
    ["- ", "bulletListItem", {}],
    ["* ", "bulletListItem", {}],
    ["1. ", "numberedListItem", { start: null }],
    ["7. ", "numberedListItem", { start: 7 }],
    ["[] ", "checkListItem", { checked: false }],
    ["[x] ", "checkListItem", { checked: true }],
    [">> ", "toggleListItem", {}],
    ["> ", "quote", {}],
    ["```ts ", "codeBlock", { language: "ts" }],
  ])("%j makes a %s", (typed, type_, attrs) => {
    const e = editorWith();
    type(e, typed + "text");
    const block = firstBlock(e);
    expect(block.type.name).toBe(type_);
    expect(block.attrs).toMatchObject(attrs);
    expect(block.textContent).toBe("text");
  });

  it("block rules act only in a paragraph", () => {
    const e = editorWith();
    type(e, "# Title");
    type(e, " - no");
    expect(firstBlock(e).type.name).toBe("heading");
    expect(firstBlock(e).textContent).toBe("Title - no");
  });

  it("--- makes a divider with a paragraph after it holding the caret", () => {
    const e = editorWith();
    type(e, "---");
    const group = e.state.doc.firstChild!;
    expect(group.child(0).firstChild!.type.name).toBe("divider");
    expect(group.child(1).firstChild!.type.name).toBe("paragraph");
    expect(e.state.selection.$from.parent.type.name).toBe("paragraph");
  });

  it("inline marks", () => {
    const e = editorWith();
    type(e, "a **bold** and `code` ");
    const marks: string[] = [];
    firstBlock(e).forEach((n) => n.marks.forEach((m) => marks.push(`${m.type.name}:${n.text}`)));
    expect(marks).toEqual(["bold:bold", "code:code"]);
  });
});
