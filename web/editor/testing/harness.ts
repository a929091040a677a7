// Test harness: a block editor on a Yjs document, built from an outline.
import { Editor } from "@tiptap/core";
import { NodeSelection, TextSelection } from "@tiptap/pm/state";
import { afterEach } from "vitest";
import * as Y from "yjs";
import { writeTreeToFragment } from "@/content/blocks";
import { buildEditorExtensions, type EditorExtensionOptions } from "../extensions";
import { CARET, parseOutline, printOutline } from "./outline";

export interface TestEditor {
  editor: Editor;
  doc: Y.Doc;
  outline(): string;
  press(key: string): boolean;
  destroy(): void;
}

/** Positions the caret where the outline's marker stood and removes the marker. */
function placeCaret(editor: Editor): void {
  let at: number | null = null;
  editor.state.doc.descendants((node, pos) => {
    if (at !== null) return false;
    if (node.isText && node.text!.includes(CARET)) {
      at = pos + node.text!.indexOf(CARET);
      return false;
    }
    return true;
  });
  if (at !== null) {
    const tr = editor.state.tr.delete(at, at + 1);
    tr.setSelection(TextSelection.create(tr.doc, at));
    editor.view.dispatch(tr);
  }
}

/** Sends a key such as "Mod-Shift-ArrowUp" through the editor's key handlers, as a real key press would. */
export function pressKey(editor: Editor, combo: string): boolean {
  const parts = combo.split("-");
  let key = parts.pop()!;
  if (key === "") key = "-";
  const mods = new Set(parts);
  const event = new KeyboardEvent("keydown", {
    key,
    ctrlKey: mods.has("Mod") || mods.has("Ctrl"),
    shiftKey: mods.has("Shift"),
    altKey: mods.has("Alt"),
    metaKey: mods.has("Meta"),
    bubbles: true,
    cancelable: true,
  });
  return editor.view.someProp("handleKeyDown", (f) => f(editor.view, event)) ?? false;
}

export function makeEditor(
  outline: string,
  extra: Partial<EditorExtensionOptions> & { doc?: Y.Doc; editable?: boolean } = {},
): TestEditor {
  const doc = extra.doc ?? new Y.Doc();
  const { tree, selectedIds } = parseOutline(outline);
  if (!extra.doc && outline.trim() !== "") writeTreeToFragment(doc.getXmlFragment("content"), tree);
  const element = document.createElement("div");
  document.body.append(element);
  const editor = new Editor({
    element,
    editable: extra.editable ?? true,
    enableContentCheck: true,
    onContentError: () => {},
    extensions: buildEditorExtensions({ ...extra, doc }),
  });
  placeCaret(editor);
  if (selectedIds.length > 0) {
    editor.state.doc.descendants((node, pos) => {
      if (node.type.name === "blockContainer" && node.attrs.id === selectedIds[0]) {
        editor.view.dispatch(editor.state.tr.setSelection(NodeSelection.create(editor.state.doc, pos + 1)));
        return false;
      }
      return true;
    });
  }
  return {
    editor,
    doc,
    outline() {
      const sel = editor.state.selection;
      return printOutline(editor.state.doc, { from: sel.from, to: sel.to, node: sel instanceof NodeSelection });
    },
    press(key) {
      return pressKey(editor, key);
    },
    destroy() {
      editor.destroy();
      element.remove();
    },
  };
}

export const dedent = (s: string) => {
  const lines = s.replace(/^\n/, "").replace(/\n\s*$/, "").split("\n");
  const indent = Math.min(...lines.filter((l) => l.trim()).map((l) => l.length - l.trimStart().length));
  return lines.map((l) => l.slice(indent)).join("\n");
};

/** A maker of test editors that are all destroyed after each test of the calling file. */
export function editorsDestroyedAfterEach(): (...args: Parameters<typeof makeEditor>) => TestEditor {
  const open: TestEditor[] = [];
  afterEach(() => {
    while (open.length) open.pop()!.destroy();
  });
  return (...args) => {
    const e = makeEditor(...args);
    open.push(e);
    return e;
  };
}
