import { describe, expect, it } from "vitest";
import { dropAnchor, dropIndex, reorderedKeys } from "./collision";

describe("board drop places", () => {
  it.each([
    // list without the dragged card, card over, dragged centre below it, index
    [["a", "b", "c"], "b", false, 1],
    [["a", "b", "c"], "b", true, 2],
    [["a", "b", "c"], "c", true, 3],
    [["a", "b"], null, false, 2],
    [[], null, false, 0],
    [["a"], "gone", false, 1],
  ] as const)("in %j over %s (below %s) lands at %i", (list, over, below, index) => {
    expect(dropIndex(list, over, below)).toBe(index);
  });

  it.each([
    [["a", "b"], 0, { before: "a" }],
    [["a", "b"], 1, { before: "b" }],
    [["a", "b"], 2, { after: "b" }],
    [[], 0, {}],
  ] as const)("in %j place %i is next to %j", (list, index, anchor) => {
    expect(dropAnchor(list, index)).toEqual(anchor);
  });

  it.each([
    [["a", "b", "c"], [], "a", "c", ["b", "c", "a"]],
    [["a", "b", "c"], [], "c", "a", ["c", "a", "b"]],
    [["a", "b"], ["h"], "b", "a", ["b", "a", "h"]],
    [["a", "b"], ["h"], "a", "a", ["a", "b", "h"]],
  ] as const)("dragging columns %j (hidden %j) %s onto %s stores %j", (shown, hidden, moved, target, order) => {
    expect(reorderedKeys(shown, hidden, moved, target)).toEqual(order);
  });
});
