// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { editorsDestroyedAfterEach, dedent } from "../testing/harness";
import { columnShares, pairWidths, resizePair } from "./columnsView";
import { blockAtPos, makeContainer, removeBlock } from "../structure/tree";
import { blockIndex, type BlockEntry } from "../blockIndex";
import { canSideDrop, canTurnIntoColumns, sideDrop, turnIntoColumns, type Side } from "./columnCommands";

const makeEditor = editorsDestroyedAfterEach();

/** Deletes the block whose text is `text`, as deleting a selected block does. */
function deleteBlock(t: ReturnType<typeof makeEditor>, text: string): void {
  const { state } = t.editor;
  let at: number | null = null;
  state.doc.descendants((node, pos) => {
    if (at !== null) return false;
    if (node.type.name === "blockContainer" && node.firstChild?.textContent === text && node.firstChild.isTextblock) {
      at = pos;
      return false;
    }
    return true;
  });
  const tr = state.tr;
  removeBlock(tr, blockAtPos(state.doc, at!)!, false);
  t.editor.view.dispatch(tr);
}

describe("column clean-up", () => {
  it.each([
    [
      "an emptied column disappears",
      `
      p: before
      cols
        col
          p: left
        col
          p: right
      `,
      "right",
      "p: before\ncols\n  col\n    p: left",
    ],
    [
      "a layout without columns goes",
      `
      p: before
      cols
        col
          p: only
      `,
      "only",
      "p: before",
    ],
    [
      "a layout that was a list item's only child leaves the item and its text",
      `
      ul: keep me
        cols
          col
            p: only
      `,
      "only",
      "ul: keep me",
    ],
    [
      "the page's only block becomes an empty paragraph",
      `
      cols
        col
          p: only
      `,
      "only",
      "p",
    ],
  ])("%s", (_what, outline, text, after) => {
    const t = makeEditor(dedent(outline));
    deleteBlock(t, text);
    expect(t.outline().replace(/\|/g, "")).toBe(after);
  });
});

describe("column shares", () => {
  it.each([
    [[null, null], [0.5, 0.5]],
    [[1, 3], [0.25, 0.75]],
    [[2, null, 2], [1 / 3, 1 / 3, 1 / 3]],
    [[0.6, null], [0.5, 0.5]],
  ])("%j share as %j", (widths, shares) => {
    columnShares(widths).forEach((s, i) => expect(s).toBeCloseTo(shares[i], 6));
  });
  it.each([
    [0.5, 0.5, 100, 1056, [0.6, 0.4]],
    [0.5, 0.5, -1000, 1056, [0.1056, 0.8944]],
    [0.5, 0.5, 1000, 400, [0.814, 0.186]],
  ])("%d and %d moved by %d px in %d px give %j", (l, r, dx, w, out) => {
    expect(resizePair(l, r, dx, w)).toEqual(out);
  });
  it("writes the pair's stored widths in the new proportion", () => {
    expect(pairWidths([2, null, 4], 0, 1, [0.25, 0.75])).toEqual([1.25, 3.75]);
  });
});

/** The index entry of the block whose text is `text`. */
function entry(t: ReturnType<typeof makeEditor>, text: string): BlockEntry {
  const found = blockIndex(t.editor.state.doc).entries.find((e) => e.node.firstChild?.isTextblock && e.node.firstChild.textContent === text);
  if (!found) throw new Error(`no block ${text}`);
  return found;
}

/** The layouts' column widths in document order. */
function widths(t: ReturnType<typeof makeEditor>): (number | null)[] {
  const out: (number | null)[] = [];
  t.editor.state.doc.descendants((node) => {
    if (node.type.name === "column") out.push(node.attrs.width as number | null);
    return true;
  });
  return out;
}

function drop(t: ReturnType<typeof makeEditor>, dragged: string[], target: string, side: Side): boolean {
  const tr = t.editor.state.tr;
  const ok = sideDrop(tr, dragged.map((d) => entry(t, d)), entry(t, target).pos, side);
  if (ok) t.editor.view.dispatch(tr);
  return ok;
}

describe("building columns", () => {
  it("turns sibling blocks into one column each, extra columns empty, caret in the first", () => {
    const t = makeEditor(dedent(`
      p: a
      p: b
      p: c
    `));
    const tr = t.editor.state.tr;
    expect(turnIntoColumns(tr, [entry(t, "a"), entry(t, "b")], 3)).toBe(false);
    expect(turnIntoColumns(tr, [entry(t, "a")], 3)).toBe(true);
    t.editor.view.dispatch(tr);
    expect(t.outline()).toBe("cols\n  col\n    p: a|\n  col\n    p\n  col\n    p\np: b\np: c".replace("a|", "|a"));
    const tr2 = t.editor.state.tr;
    expect(turnIntoColumns(tr2, [entry(t, "b"), entry(t, "c")], 2)).toBe(true);
    t.editor.view.dispatch(tr2);
    expect(t.outline().replace(/\|/g, "")).toBe("cols\n  col\n    p: a\n  col\n    p\n  col\n    p\ncols\n  col\n    p: b\n  col\n    p: c");
  });

  it.each([
    ["a single block takes any count", ["a"], [2, 3, 4, 5], []],
    ["two siblings take only their own count", ["a", "b"], [2], [3, 4, 5]],
    ["blocks of different groups take none", ["a", "kid"], [], [2, 3]],
  ])("%s", (_what, texts, allowed, refused) => {
    const t = makeEditor(dedent(`
      p: a
      p: b
        p: kid
    `));
    const roots = texts.map((x) => entry(t, x));
    for (const n of allowed) expect(canTurnIntoColumns(roots, n)).toBe(true);
    for (const n of refused) expect(canTurnIntoColumns(roots, n)).toBe(false);
  });
});

describe("side drops", () => {
  it("beside a block outside a layout makes two columns with the dragged blocks on the chosen side", () => {
    const t = makeEditor(dedent(`
      p: target
      p: one
      p: two
      p: after
    `));
    expect(drop(t, ["one", "two"], "target", "left")).toBe(true);
    expect(t.outline().replace(/\|/g, "")).toBe("cols\n  col\n    p: one\n    p: two\n  col\n    p: target\np: after");
    expect(widths(t)).toEqual([null, null]);
  });

  it("beside a block in a 4-column layout adds a fifth column that halves the target's share", () => {
    const t = makeEditor(dedent(`
      cols
        col
          p: c1
        col
          p: c2
        col
          p: c3
        col
          p: c4
      p: moved
      p: extra
    `));
    expect(drop(t, ["moved"], "c2", "right")).toBe(true);
    expect(t.outline().replace(/\|/g, "")).toBe(
      "cols\n  col\n    p: c1\n  col\n    p: c2\n  col\n    p: moved\n  col\n    p: c3\n  col\n    p: c4\np: extra",
    );
    expect(widths(t)).toEqual([0.25, 0.125, 0.125, 0.25, 0.25]);
    // Five columns: no more side drops beside its blocks.
    expect(drop(t, ["extra"], "c1", "left")).toBe(false);
  });

  it("a column emptied by the drop goes before the new column is placed", () => {
    const t = makeEditor(dedent(`
      cols
        col
          p: left
        col
          p: right
    `));
    expect(drop(t, ["right"], "left", "left")).toBe(true);
    expect(t.outline().replace(/\|/g, "")).toBe("cols\n  col\n    p: right\n  col\n    p: left");
    expect(widths(t)).toEqual([0.5, 0.5]);
  });

  it.each([
    ["onto itself", ["a"], "a"],
    ["into its own child", ["a"], "kid"],
    ["beside a layout marker", ["b"], "marker"],
  ])("is refused %s", (_what, dragged, target) => {
    const t = makeEditor(dedent(`
      p: a
        p: kid
      p: b
      cols
        col
          p: x
    `));
    const before = t.outline();
    const targetPos =
      target === "marker" ? blockIndex(t.editor.state.doc).entries.find((e) => e.marker === "column")!.pos : entry(t, target).pos;
    expect(canSideDrop(t.editor.state.doc, dragged.map((d) => entry(t, d)), targetPos)).toBe(false);
    expect(t.outline()).toBe(before);
  });

  it("is refused for a host-only block", () => {
    const t = makeEditor("p: a\np: b");
    const { state } = t.editor;
    const db = makeContainer(state.schema, state.schema.nodes.database.create({ databaseId: "d1" }));
    t.editor.view.dispatch(state.tr.insert(state.doc.content.size - 1, db));
    const dbEntry = blockIndex(t.editor.state.doc).entries.find((e) => e.type === "database")!;
    expect(canSideDrop(t.editor.state.doc, [dbEntry], entry(t, "a").pos)).toBe(false);
    expect(canSideDrop(t.editor.state.doc, [entry(t, "a")], dbEntry.pos)).toBe(false);
  });
});

describe("a press below a column's last block", () => {
  it.each([
    ["appends an empty paragraph after a block with text", "cols\n  col\n    p: left\n  col\n    p: one\n    p: two", "cols\n  col\n    p: left\n  col\n    p: one\n    p: two\n    p: |"],
    ["puts the caret into a last empty paragraph", "cols\n  col\n    p: left\n  col\n    p: one\n    p", "cols\n  col\n    p: left\n  col\n    p: one\n    p: |"],
  ])("%s", (_what, outline, after) => {
    const t = makeEditor(outline);
    const column = t.editor.view.dom.querySelectorAll(".nv-column")[1];
    column.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true, button: 0, clientY: 10 }));
    expect(t.outline()).toBe(after);
  });
});
