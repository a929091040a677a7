import { describe, expect, it } from "vitest";
import { labelOpacity } from "./sidebar-labels";

describe("label fade", () => {
  it.each([
    [52, 240, 0],
    [160, 240, 0],
    [52 + 0.7 * 188, 240, 0],
    [52 + 0.85 * 188, 240, 0.5],
    [240, 240, 1],
    [300, 240, 1],
  ])("width %d of %d gives %d", (width, full, want) => {
    expect(labelOpacity(width, full)).toBeCloseTo(want, 5);
  });
});
