// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { editorsDestroyedAfterEach, dedent } from "../testing/harness";
import { columnShares, pairWidths, resizePair } from "./columnsView";
import { blockAtPos, removeBlock } from "../structure/tree";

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
