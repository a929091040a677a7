// @vitest-environment happy-dom
import { describe, expect, test } from "vitest";
import * as Y from "yjs";
import { TextSelection } from "@tiptap/pm/state";
import { EDITOR_SEED, LOCAL, REMOTE_SYNC } from "@/content/origins";
import { yDocToTree } from "@/content/blocks";
import { editorsDestroyedAfterEach, type TestEditor } from "./testing/harness";

const editor = editorsDestroyedAfterEach();

/** Connects two documents so every update of one is applied to the other as a remote change. */
function link(a: Y.Doc, b: Y.Doc): void {
  a.on("update", (u: Uint8Array, origin: unknown) => origin !== REMOTE_SYNC && Y.applyUpdate(b, u, REMOTE_SYNC));
  b.on("update", (u: Uint8Array, origin: unknown) => origin !== REMOTE_SYNC && Y.applyUpdate(a, u, REMOTE_SYNC));
}

function typeAt(t: TestEditor, pos: number, text: string): void {
  const { state } = t.editor;
  t.editor.view.dispatch(state.tr.setSelection(TextSelection.create(state.doc, pos)).insertText(text));
}

describe("two editors on linked documents", () => {
  test("converge, and undo takes back only the local change", () => {
    const a = editor("p: hello");
    const docB = new Y.Doc();
    Y.applyUpdate(docB, Y.encodeStateAsUpdate(a.doc), REMOTE_SYNC);
    const b = editor("", { doc: docB });
    link(a.doc, docB);

    typeAt(a, 4, "A");
    typeAt(b, 8, "B");
    expect(a.outline().replace("|", "")).toBe("p: hAellBo");
    expect(b.outline().replace("|", "")).toBe("p: hAellBo");

    a.editor.commands.undo();
    expect(a.outline().replace("|", "")).toBe("p: hellBo");
    expect(b.outline().replace("|", "")).toBe("p: hellBo");
  });

  test("a remote duplicate id is kept until a local change repairs it, first holder keeps the id", () => {
    const a = editor("p: one\np: two");
    const ids = () => yDocToTree(a.doc).content![0].content!.map((c) => c.attrs!.id as string);
    const [first] = ids();
    // A faulty peer writes the first block's id on the second block.
    const second = (a.doc.getXmlFragment("content").get(0) as Y.XmlElement).get(1) as Y.XmlElement;
    a.doc.transact(() => second.setAttribute("id", first), REMOTE_SYNC);
    expect(ids()).toEqual([first, first]);
    typeAt(a, 4, "x");
    const after = ids();
    expect(after[0]).toBe(first);
    expect(after[1]).not.toBe(first);
    expect(after[1]).toMatch(/^[A-Za-z0-9_-]{21}$/);
  });

  test("an empty fragment is seeded as its own step before the first change", () => {
    const doc = new Y.Doc();
    const origins: unknown[] = [];
    doc.on("afterTransaction", (tr: Y.Transaction) => tr.changed.size > 0 && origins.push(tr.origin));
    const t = editor("", { doc });
    typeAt(t, 3, "a");
    expect(origins[0]).toBe(EDITOR_SEED);
    const tree = yDocToTree(doc);
    expect(tree.content![0].content![0].attrs!.id).toMatch(/^[A-Za-z0-9_-]{21}$/);
    // Undo takes the text back but keeps the seeded page.
    t.editor.commands.undo();
    expect(doc.getXmlFragment("content").length).toBe(1);
  });

  test("changes made elsewhere with the origin local are undoable, remote ones are not", () => {
    const t = editor("p: a");
    const text = () => ((t.doc.getXmlFragment("content").get(0) as Y.XmlElement).get(0) as Y.XmlElement).get(0) as Y.XmlElement;
    t.doc.transact(() => (text().get(0) as unknown as Y.XmlText).insert(1, "R"), REMOTE_SYNC);
    t.doc.transact(() => (text().get(0) as unknown as Y.XmlText).insert(0, "L"), LOCAL);
    expect(t.outline()).toContain("LaR");
    t.editor.commands.undo();
    expect(t.outline()).toContain("aR");
    expect(t.outline()).not.toContain("L");
  });
});

describe("undo with an id repair", () => {
  test("a change followed by the repair of a block without an id is undone as one step", () => {
    const t = editor("p: parent\n  p: child|");
    const { state } = t.editor;
    let childPos = -1;
    state.doc.descendants((node, pos) => {
      if (node.type.name === "blockContainer" && node.textContent === "child") childPos = pos;
    });
    // Deleting the only nested block makes the schema fill the group with a new one, which has no id yet.
    t.editor.view.dispatch(state.tr.delete(childPos, childPos + state.doc.nodeAt(childPos)!.nodeSize));
    const ids: unknown[] = [];
    t.editor.state.doc.descendants((node) => {
      if (node.type.name === "blockContainer") ids.push(node.attrs.id);
    });
    expect(ids.every((id) => typeof id === "string" && id !== "")).toBe(true);
    expect(t.outline()).not.toContain("child");
    t.editor.commands.undo();
    expect(t.outline().replaceAll("|", "")).toBe("p: parent\n  p: child");
  });
});

