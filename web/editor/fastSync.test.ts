// @vitest-environment happy-dom
import fc from "fast-check";
import type { Node as PMNode } from "@tiptap/pm/model";
import { NodeSelection, TextSelection, type EditorState } from "@tiptap/pm/state";
import { getRelativeSelection, prosemirrorToYXmlFragment, ySyncPluginKey } from "@tiptap/y-tiptap";
import { describe, expect, test } from "vitest";
import * as Y from "yjs";
import { newId } from "@/content/ids";
import { REMOTE_SYNC } from "@/content/origins";
import { closeUndoStep } from "./collaboration";
import { relativeSelection } from "./fastSelection";
import { editorsDestroyedAfterEach, type TestEditor } from "./testing/harness";

const editor = editorsDestroyedAfterEach();

const START = [
  "p: alpha",
  "h2: beta",
  "ul: gamma",
  "  ul: delta",
  "    p: epsilon",
  "  ol: zeta",
  "p: eta",
  "todo: theta",
  "quote: iota",
  "img",
  "p: kappa",
  "p: \\nlambda",
  "p",
].join("\n");

/** The fragment as plain data: element names, attributes and children; text as its delta. */
function yTree(type: Y.XmlFragment): unknown[] {
  const out: unknown[] = [];
  for (const child of type.toArray()) {
    if (child instanceof Y.XmlText) {
      const delta = child.toDelta() as unknown[];
      if (delta.length > 0) out.push(delta);
    } else if (child instanceof Y.XmlElement) {
      const attrs = child.getAttributes() as Record<string, unknown>;
      const sorted = Object.fromEntries(Object.keys(attrs).sort().map((k) => [k, attrs[k]]));
      out.push({ name: child.nodeName, attrs: sorted, children: yTree(child) });
    }
  }
  return out;
}

/** What the binding's own conversion writes for the document. */
const referenceTree = (doc: PMNode) => yTree(prosemirrorToYXmlFragment(doc, new Y.Doc().getXmlFragment("content")));
const fragmentTree = (t: TestEditor) => yTree(t.doc.getXmlFragment("content"));

/** Connects two documents so every update of one is applied to the other as a remote change. */
function link(a: Y.Doc, b: Y.Doc): void {
  a.on("update", (u: Uint8Array, origin: unknown) => origin !== REMOTE_SYNC && Y.applyUpdate(b, u, REMOTE_SYNC));
  b.on("update", (u: Uint8Array, origin: unknown) => origin !== REMOTE_SYNC && Y.applyUpdate(a, u, REMOTE_SYNC));
}

interface Found {
  node: PMNode;
  pos: number;
}

function containers(doc: PMNode): Found[] {
  const out: Found[] = [];
  doc.descendants((node, pos) => {
    if (node.type.name === "blockContainer") out.push({ node, pos });
    return true;
  });
  return out;
}

const pick = <T,>(list: readonly T[], n: number): T => list[n % list.length];

/** Puts the caret into the block's text at `offset` (clamped); false when the block holds no text. */
function caretIn(t: TestEditor, block: Found, offset: number | "end"): boolean {
  const content = block.node.firstChild!;
  if (!content.isTextblock) return false;
  const size = content.content.size;
  const at = block.pos + 2 + (offset === "end" ? size : offset % (size + 1));
  const { state } = t.editor;
  t.editor.view.dispatch(state.tr.setSelection(TextSelection.create(state.doc, at)));
  return true;
}

type Op = { kind: string; a: number; b: number; text: string };

const KINDS = [
  "type",
  "type",
  "type",
  "enter",
  "backspace",
  "delete",
  "tab",
  "shiftTab",
  "removeBlock",
  "moveBlock",
  "insertBlock",
  "bold",
  "heading",
  "check",
  "table",
  "typeAnywhere",
] as const;

const opArb: fc.Arbitrary<Op> = fc.record({
  kind: fc.constantFrom(...KINDS),
  a: fc.nat(1000),
  b: fc.nat(1000),
  text: fc.constantFrom("x", "yz", " ", "Q!"),
});

/**
 * Applies one edit as the user or a command would; edits that do not apply
 * change nothing. With `keepGroups`, removing and moving leave no group empty
 * (the container that would fill it has no id, and the id repair's change is
 * kept out of the undo history).
 */
function apply(t: TestEditor, op: Op, keepGroups = false): void {
  const view = t.editor.view;
  const doc = view.state.doc;
  const list = containers(doc);
  const block = pick(list, op.a);
  const schema = view.state.schema;
  const onlyChild = doc.resolve(block.pos).parent.childCount === 1;
  switch (op.kind) {
    case "type":
      if (caretIn(t, block, op.b)) view.dispatch(view.state.tr.insertText(op.text));
      return;
    case "enter":
      if (caretIn(t, block, op.b)) t.press("Enter");
      return;
    case "backspace":
      if (caretIn(t, block, 0)) t.press("Backspace");
      return;
    case "delete":
      if (caretIn(t, block, "end")) t.press("Delete");
      return;
    case "tab":
      if (caretIn(t, block, 0)) t.press("Tab");
      return;
    case "shiftTab":
      if (caretIn(t, block, 0)) t.press("Shift-Tab");
      return;
    case "removeBlock":
      if (list.length > 1 && !(keepGroups && onlyChild)) view.dispatch(view.state.tr.delete(block.pos, block.pos + block.node.nodeSize));
      return;
    case "moveBlock": {
      const target = pick(list, op.b);
      const inside = target.pos > block.pos && target.pos < block.pos + block.node.nodeSize;
      if (target === block || inside || (keepGroups && onlyChild)) return;
      const tr = view.state.tr.delete(block.pos, block.pos + block.node.nodeSize);
      tr.insert(tr.mapping.map(op.b % 2 ? target.pos : target.pos + target.node.nodeSize), block.node);
      view.dispatch(tr);
      return;
    }
    case "insertBlock": {
      // New blocks carry their ids, as pasted and duplicated ones do.
      const fresh = schema.nodes.blockContainer.create({ id: newId() }, [
        schema.nodes.paragraph.create(null, schema.text(`new ${op.b}`)),
        schema.nodes.blockGroup.create(null, [
          schema.nodes.blockContainer.create({ id: newId() }, [schema.nodes.heading.create({ level: 3 }, schema.text("child"))]),
        ]),
      ]);
      view.dispatch(view.state.tr.insert(op.b % 2 ? block.pos : block.pos + block.node.nodeSize, fresh));
      return;
    }
    case "bold": {
      // Within one text node: the binding keeps no marks on inline nodes such as hard breaks.
      const content = block.node.firstChild!;
      if (!content.isTextblock) return;
      let from = -1;
      let to = -1;
      content.forEach((child, offset) => {
        if (from < 0 && child.isText) [from, to] = [offset + (op.b % child.nodeSize), offset + child.nodeSize];
      });
      if (from < 0) return;
      view.dispatch(view.state.tr.addMark(block.pos + 2 + from, block.pos + 2 + to, schema.marks.bold.create()));
      return;
    }
    case "heading": {
      const content = block.node.firstChild!;
      if (!content.isTextblock || content.type.name === "codeBlock") return;
      const next = content.type.name === "heading" ? schema.nodes.paragraph : schema.nodes.heading;
      view.dispatch(view.state.tr.setNodeMarkup(block.pos + 1, next, next.name === "heading" ? { level: 1 + (op.b % 3) } : null));
      return;
    }
    case "table": {
      // One row object three times over: the same node at several places of one parent.
      const row = schema.nodes.tableRow.create(null, [schema.nodes.tableCell.create(), schema.nodes.tableCell.create()]);
      const table = schema.nodes.blockContainer.create({ id: newId() }, [schema.nodes.table.create(null, [row, row, row])]);
      view.dispatch(view.state.tr.insert(block.pos + block.node.nodeSize, table));
      return;
    }
    case "typeAnywhere": {
      const spots: number[] = [];
      doc.descendants((node, pos) => {
        if (node.inlineContent) spots.push(pos + 1 + (op.b % (node.content.size + 1)));
        return true;
      });
      const at = pick(spots, op.a);
      view.dispatch(view.state.tr.setSelection(TextSelection.create(doc, at)).insertText(op.text));
      return;
    }
    case "check": {
      const content = block.node.firstChild!;
      if (content.type.name !== "checkListItem") return;
      view.dispatch(view.state.tr.setNodeMarkup(block.pos + 1, undefined, { ...content.attrs, checked: !content.attrs.checked }));
      return;
    }
  }
}

function pair(): { a: TestEditor; b: TestEditor } {
  const a = editor(START);
  const docB = new Y.Doc();
  Y.applyUpdate(docB, Y.encodeStateAsUpdate(a.doc), REMOTE_SYNC);
  const b = editor("", { doc: docB });
  link(a.doc, docB);
  return { a, b };
}

describe("windowed sync of local changes", () => {
  test("the fragment always equals the binding's own conversion, and a peer converges", () => {
    fc.assert(
      fc.property(fc.array(fc.tuple(fc.boolean(), opArb), { minLength: 1, maxLength: 25 }), (steps) => {
        const { a, b } = pair();
        try {
          for (const [onB, op] of steps) {
            const t = onB ? b : a;
            apply(t, op);
            expect(fragmentTree(a)).toEqual(referenceTree(a.editor.state.doc));
            expect(fragmentTree(b)).toEqual(referenceTree(b.editor.state.doc));
            expect(b.editor.state.doc.toJSON()).toEqual(a.editor.state.doc.toJSON());
          }
        } finally {
          a.destroy();
          b.destroy();
        }
      }),
      { numRuns: 60 },
    );
  }, 60_000);

  test("each local change is one undo step, and redo brings it back, on both peers", () => {
    fc.assert(
      fc.property(fc.array(opArb, { minLength: 1, maxLength: 15 }), (ops) => {
        const { a, b } = pair();
        try {
          const check = (tree: unknown[]) => {
            expect(fragmentTree(a)).toEqual(tree);
            expect(fragmentTree(a)).toEqual(referenceTree(a.editor.state.doc));
            expect(b.editor.state.doc.toJSON()).toEqual(a.editor.state.doc.toJSON());
          };
          for (const op of ops) {
            const before = fragmentTree(a);
            closeUndoStep(a.editor.state);
            apply(a, op, true);
            closeUndoStep(a.editor.state);
            const after = fragmentTree(a);
            if (JSON.stringify(after) === JSON.stringify(before)) continue;
            a.editor.commands.undo();
            check(before);
            a.editor.commands.redo();
            check(after);
          }
        } finally {
          a.destroy();
          b.destroy();
        }
      }),
      { numRuns: 40 },
    );
  }, 60_000);

  test("undo walks back through a run of edits inside and between blocks", () => {
    const inBlocks = fc.record({
      kind: fc.constantFrom("type", "type", "enter", "bold", "heading", "check", "tab", "shiftTab", "insertBlock"),
      a: fc.nat(1000),
      b: fc.nat(1000),
      text: fc.constantFrom("x", "yz"),
    });
    fc.assert(
      fc.property(fc.array(inBlocks, { minLength: 1, maxLength: 12 }), (ops) => {
        const { a, b } = pair();
        try {
          const history = [fragmentTree(a)];
          for (const op of ops) {
            closeUndoStep(a.editor.state);
            apply(a, op, true);
            const now = fragmentTree(a);
            if (JSON.stringify(now) !== JSON.stringify(history[history.length - 1])) history.push(now);
          }
          closeUndoStep(a.editor.state);
          for (let i = history.length - 2; i >= 0; i--) {
            a.editor.commands.undo();
            expect(fragmentTree(a)).toEqual(history[i]);
          }
          for (let i = 1; i < history.length; i++) {
            a.editor.commands.redo();
            expect(fragmentTree(a)).toEqual(history[i]);
          }
          expect(b.editor.state.doc.toJSON()).toEqual(a.editor.state.doc.toJSON());
        } finally {
          a.destroy();
          b.destroy();
        }
      }),
      { numRuns: 40 },
    );
  }, 60_000);

  test("typing after a remote change to another block keeps both in place", () => {
    const { a, b } = pair();
    const blocks = () => containers(a.editor.state.doc);
    caretIn(b, containers(b.editor.state.doc)[0], "end");
    b.editor.view.dispatch(b.editor.state.tr.insertText("!"));
    caretIn(a, blocks()[6], "end");
    a.editor.view.dispatch(a.editor.state.tr.insertText("?"));
    const expected = START.split("\n").map((l) => l.trim());
    expected[0] = "p: alpha!";
    expected[6] = "p: eta?|";
    expect(a.outline().split("\n").map((l) => l.trim())).toEqual(expected);
    expect(b.editor.state.doc.toJSON()).toEqual(a.editor.state.doc.toJSON());
  });
});

describe("selection as relative positions", () => {
  /** Every caret position and a few ranges and node selections of the state's document. */
  function selections(state: EditorState): EditorState[] {
    const out: EditorState[] = [];
    const { doc } = state;
    const carets: number[] = [];
    for (let pos = 0; pos <= doc.content.size; pos++) if (doc.resolve(pos).parent.inlineContent) carets.push(pos);
    for (const pos of carets) out.push(state.apply(state.tr.setSelection(TextSelection.create(doc, pos))));
    for (let i = 0; i + 3 < carets.length; i += 5) out.push(state.apply(state.tr.setSelection(TextSelection.create(doc, carets[i], carets[i + 3]))));
    for (const { pos } of containers(doc).slice(0, 4)) out.push(state.apply(state.tr.setSelection(NodeSelection.create(doc, pos + 1))));
    return out;
  }

  const same = (binding: Parameters<typeof relativeSelection>[0], state: EditorState) =>
    expect(relativeSelection(binding, state)).toEqual(getRelativeSelection(binding, state));

  test("equal the binding's own, in synced documents and in a document the fragment does not mirror yet", () => {
    fc.assert(
      fc.property(fc.array(fc.tuple(fc.boolean(), opArb), { maxLength: 10 }), opArb, (steps, pending) => {
        const { a, b } = pair();
        try {
          for (const [onB, op] of steps) apply(onB ? b : a, op);
          for (const t of [a, b]) {
            const binding = ySyncPluginKey.getState(t.editor.state)!.binding;
            for (const state of selections(t.editor.state)) same(binding, state);
          }
          // The state after a local change, before the binding writes it.
          const binding = ySyncPluginKey.getState(a.editor.state)!.binding;
          const before = a.editor.state;
          const container = pick(containers(before.doc), pending.a);
          const content = container.node.firstChild!;
          if (content.isTextblock) {
            const tr = before.tr.insertText(pending.text, container.pos + 2 + (pending.b % (content.content.size + 1)));
            const after = before.apply(tr);
            for (const state of selections(after)) same(binding, state);
          }
        } finally {
          a.destroy();
          b.destroy();
        }
      }),
      { numRuns: 30 },
    );
  }, 60_000);
});

describe("the selection noted before each transaction", () => {
  test.each([
    ["an editable editor notes it", true, false],
    ["a read-only editor skips it", false, true],
  ])("%s, and a remote change to its text still shows", (_, editable, skipped) => {
    const t = editor("p: alpha|", { editable });
    const binding = ySyncPluginKey.getState(t.editor.state)!.binding;
    let noted: unknown = "unset";
    t.doc.transact(() => {
      noted = binding.beforeTransactionSelection;
      t.doc.getMap("surface").set("x", 1);
    }, REMOTE_SYNC);
    expect(noted === null).toBe(skipped);
    const peer = new Y.Doc();
    Y.applyUpdate(peer, Y.encodeStateAsUpdate(t.doc));
    link(t.doc, peer);
    const firstText = (el: Y.XmlFragment | Y.XmlElement): Y.XmlText | null => {
      for (const c of el.toArray()) {
        const found = c instanceof Y.XmlText ? c : c instanceof Y.XmlElement ? firstText(c) : null;
        if (found) return found;
      }
      return null;
    };
    firstText(peer.getXmlFragment("content"))!.insert(0, "new ");
    expect(t.editor.getText()).toContain("new alpha");
  });
});
