// @vitest-environment happy-dom
import { Editor } from "@tiptap/core";
import { afterEach, describe, expect, it } from "vitest";
import * as Y from "yjs";
import { writeTreeToFragment } from "@/content/blocks";
import { block, c, doc, p, txt } from "@/content/blocks/testTrees";
import type { JsonNode } from "@/content/blocks/types";
import { buildEditorExtensions } from "@/editor";
import { mountStaticNote, staticNoteDoc } from "./note-static";

const cleanups: (() => void)[] = [];
afterEach(() => {
  while (cleanups.length) cleanups.pop()!();
});

function fragmentOf(tree: JsonNode | null): Y.XmlFragment {
  const ydoc = new Y.Doc();
  const fragment = ydoc.getXmlFragment("note:n1");
  if (tree) writeTreeToFragment(fragment, tree);
  return fragment;
}

/**
 * What a read-only block editor on the fragment draws inside its root, less what only pointing or the
 * caret shows (the collapse buttons, hidden until hovered, and the caret block's class).
 */
function editorHtml(fragment: Y.XmlFragment): string {
  const element = document.createElement("div");
  document.body.append(element);
  const editor = new Editor({ element, editable: false, extensions: buildEditorExtensions({ doc: fragment.doc!, field: "note:n1" }) });
  cleanups.push(() => {
    editor.destroy();
    element.remove();
  });
  const root = editor.view.dom;
  for (const n of root.querySelectorAll(".qv-collapse-btn")) n.remove();
  for (const n of root.querySelectorAll("[data-collapsible]")) n.removeAttribute("data-collapsible");
  for (const n of root.querySelectorAll(".qv-caret-block")) {
    n.classList.remove("qv-caret-block");
    if (!n.classList.length) n.removeAttribute("class");
  }
  return root.innerHTML;
}

function staticHtml(fragment: Y.XmlFragment): string {
  const element = document.createElement("div");
  const view = mountStaticNote(element, staticNoteDoc(fragment)!);
  cleanups.push(() => view.destroy());
  return view.dom.innerHTML;
}

describe("static notes", () => {
  it.each<[string, JsonNode | null]>([
    ["an empty note", null],
    [
      "marks, a line break and a heading",
      doc(
        c(block("heading", { level: 2 }, [txt("Plan")])),
        c(p(txt("bold", [{ type: "bold" }]), txt(" and "), txt("link", [{ type: "link", attrs: { href: "https://example.com" } }]), { type: "hardBreak" }, txt("next"))),
      ),
    ],
    [
      "numbered lists, nested, with a quote and a divider",
      doc(
        c(block("numberedListItem", undefined, [txt("one")]), [c(block("numberedListItem", undefined, [txt("inner")]))]),
        c(block("numberedListItem", undefined, [txt("two")])),
        c(block("quote", undefined, [txt("said")])),
        c(block("divider")),
        c(block("bulletListItem", undefined, [txt("dot")])),
      ),
    ],
  ])("draw %s as the read-only editor does", (_name, tree) => {
    const fragment = fragmentOf(tree);
    expect(staticNoteDoc(fragment)).not.toBeNull();
    expect(staticHtml(fragment)).toBe(editorHtml(fragment));
  });

  it.each<[string, JsonNode]>([
    ["a to-do", doc(c(p(txt("a"))), c(block("checkListItem", { checked: true }, [txt("done")])))],
    ["a picture", doc(c(block("image", { src: "https://example.com/a.png", alt: "", caption: "", width: 50 })))],
    ["a page mention", doc(c(p(txt("see "), { type: "pageMention", attrs: { pageId: "PAGE1" } })))],
  ])("leave %s to the editor", (_name, tree) => {
    expect(staticNoteDoc(fragmentOf(tree))).toBeNull();
  });

  it("leaves content the schema cannot hold to the editor, without touching the document", () => {
    const fragment = fragmentOf(null);
    const odd = new Y.XmlElement("futureBlock");
    fragment.insert(0, [odd]);
    const before = Y.encodeStateAsUpdate(fragment.doc!);
    expect(staticNoteDoc(fragment)).toBeNull();
    expect(Y.encodeStateAsUpdate(fragment.doc!)).toEqual(before);
  });
});
