import { describe, expect, it } from "vitest";
import { canvasMarks } from "./canvas-overlay";

describe("canvas activity marks", () => {
  it("marks touched elements that still exist and where deleted ones stood (dashed), padded; block steps and unknown ids give none", () => {
    const bounds: Record<string, { x: number; y: number; w: number; h: number }> = { a: { x: 10, y: 20, w: 100, h: 50 } };
    const marks = canvasMarks(
      [
        { k: "add", ids: ["a", "gone"] },
        { k: "delete", ids: ["b"], rects: [[200, 0, 40, 40]] },
        { k: "insert", blocks: ["blk"] },
      ],
      "r1",
      (id) => bounds[id],
    );
    expect(marks.map(({ x, y, w, h }) => [x, y, w, h])).toEqual([
      [4, 14, 112, 62],
      [194, -6, 52, 52],
    ]);
    expect(marks.map((m) => m.dashed === true)).toEqual([false, true]);
    expect(new Set(marks.map((m) => m.key)).size).toBe(2);
    expect(marks.every((m) => m.key.startsWith("r1-"))).toBe(true);
  });
});
