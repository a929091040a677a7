// @vitest-environment happy-dom
import { afterEach, expect, test } from "vitest";
import type { Editor } from "@tiptap/core";
import { Fragment } from "@tiptap/pm/model";
import { TextSelection } from "@tiptap/pm/state";
import { treeToYDoc } from "@/content/blocks/ydoc";
import { generatedPage } from "../../bench/editor/page-gen";
import { makeEditor, pressKey, type TestEditor } from "./testing/harness";
import { installWindowedChildren, windowedChildren, type Desc } from "./windowedChildren";

const open: TestEditor[] = [];
afterEach(() => {
  while (open.length) open.pop()!.destroy();
  windowedChildren.enabled = true;
});

/** Position of top-level block `i` (before its container). */
const blockPos = (e: Editor, i: number) => {
  let pos = -1;
  e.state.doc.firstChild!.forEach((_c, offset, index) => {
    if (index === i) pos = 1 + offset;
  });
  return pos;
};
/** Position inside block `i`'s text, `at` characters in (from its end when negative). */
const textPos = (e: Editor, i: number, at: number) => {
  const start = blockPos(e, i) + 2;
  const size = e.state.doc.nodeAt(blockPos(e, i))!.firstChild!.content.size;
  return start + (at < 0 ? size + at + 1 : at);
};
const caret = (e: Editor, pos: number) => e.view.dispatch(e.state.tr.setSelection(TextSelection.create(e.state.doc, pos)));

/** The same edits, by block index, on either editor. */
const steps: [string, (e: Editor) => void][] = [
  ["types a letter at the end of a block", (e) => e.view.dispatch(e.state.tr.insertText("x", textPos(e, 250, -1)))],
  ["types a letter in a numbered item", (e) => e.view.dispatch(e.state.tr.insertText("y", textPos(e, 253, 2)))],
  ["splits a block with Enter", (e) => (caret(e, textPos(e, 250, 4)), pressKey(e, "Enter"))],
  ["joins blocks with Backspace", (e) => (caret(e, textPos(e, 251, 0)), pressKey(e, "Backspace"))],
  ["splits a numbered item (the numbers after it change)", (e) => (caret(e, textPos(e, 272, 3)), pressKey(e, "Enter"))],
  ["deletes across three blocks", (e) => e.view.dispatch(e.state.tr.delete(textPos(e, 230, 2), textPos(e, 233, 1)))],
  [
    "inserts copies of blocks from the top (the same nodes twice)",
    (e) => {
      const group = e.state.doc.firstChild!;
      e.view.dispatch(e.state.tr.insert(blockPos(e, 300), Fragment.from([group.child(5), group.child(6), group.child(7)])));
    },
  ],
  ["moves the caret far away", (e) => caret(e, textPos(e, 20, 1))],
  ["types at the top", (e) => e.view.dispatch(e.state.tr.insertText("z", textPos(e, 21, 1)))],
  [
    "moves a block from the top to the end",
    (e) => {
      const from = blockPos(e, 2);
      const node = e.state.doc.nodeAt(from)!;
      const tr = e.state.tr.delete(from, from + node.nodeSize);
      tr.insert(tr.doc.firstChild!.nodeSize - 1, node);
      e.view.dispatch(tr);
    },
  ],
  ["undoes", (e) => e.commands.undo()],
  ["undoes again", (e) => e.commands.undo()],
];

/** The drawn page without block ids (new blocks get fresh random ones in each editor). */
const drawn = (e: Editor) => e.view.dom.innerHTML.replace(/ data-id="[^"]*"/g, "");
const content = (e: Editor) => JSON.stringify(e.state.doc.toJSON()).replace(/"id":"[^"]*"/g, "");

/** The group's descriptions stand for the group's children, in order, and their elements are the group's. */
function expectConsistent(e: Editor): void {
  const group = (e.view as unknown as { docView: Desc }).docView.children[0];
  const node = e.state.doc.firstChild!;
  expect(group.children.length).toBe(node.childCount);
  const elements = [...group.contentDOM!.childNodes];
  expect(elements.length).toBe(node.childCount);
  group.children.forEach((d, i) => {
    if (d.node !== node.child(i) || elements[i] !== d.dom || d.parent !== group) throw new Error(`block ${i} is drawn out of step`);
  });
}

test("a long page draws every change as the view's own full update does", () => {
  const make = () => {
    const t = makeEditor("", { doc: treeToYDoc(generatedPage(400)) });
    open.push(t);
    installWindowedChildren(t.editor.view);
    return t.editor;
  };
  const windowed = make();
  const full = make();
  expect(drawn(windowed)).toBe(drawn(full));
  for (const [name, step] of steps) {
    windowedChildren.enabled = true;
    const used = windowedChildren.used;
    step(windowed);
    const usedWindow = windowedChildren.used > used;
    windowedChildren.enabled = false;
    step(full);
    expect(content(windowed), name).toBe(content(full));
    expect(drawn(windowed), name).toBe(drawn(full));
    expectConsistent(windowed);
    // Typing, Enter and Backspace in one place, and caret moves (the caret's
    // block mark moves between blocks), are the cases this is for: they must not fall back.
    if (/^(types|splits|joins|moves the caret)/.test(name)) expect(usedWindow, name).toBe(true);
  }
});

test("positions and ranges of a long page are found in the drawing as the view's own walk finds them", () => {
  const t = makeEditor("", { doc: treeToYDoc(generatedPage(400)) });
  open.push(t);
  const view = t.editor.view;
  installWindowedChildren(view);
  const docView = (view as unknown as { docView: { descAt(pos: number): unknown; parseRange(from: number, to: number): unknown } }).docView;
  const size = view.state.doc.content.size;
  const positions = Array.from({ length: 400 }, (_, i) => blockPos(t.editor, i)).flatMap((p) => [p, p + 1, p + 2, p + 3]);
  positions.push(1, size - 1);
  const lookUp = () =>
    positions.map((p) => {
      const a = view.domAtPos(p, -1);
      const b = view.domAtPos(p, 1);
      const within = Math.min(p + 2, size - 1);
      return [a.node, a.offset, b.node, b.offset, docView.descAt(p), JSON.stringify(Object.values(docView.parseRange(p, within) as object).map((v) => (v instanceof Node ? v.nodeName : v)))];
    });
  windowedChildren.enabled = false;
  const plain = lookUp();
  windowedChildren.enabled = true;
  const found = lookUp();
  found.forEach((row, i) => row.forEach((v, k) => expect(v, `position ${positions[i]}, answer ${k}`).toBe(plain[i][k])));
});

test("a short page keeps the view's own path", () => {
  const t = makeEditor("", { doc: treeToYDoc(generatedPage(40)) });
  open.push(t);
  installWindowedChildren(t.editor.view);
  const used = windowedChildren.used;
  t.editor.view.dispatch(t.editor.state.tr.insertText("x", textPos(t.editor, 20, -1)));
  expect(windowedChildren.used).toBe(used);
});
