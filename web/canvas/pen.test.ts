import { describe, expect, it } from "vitest";
import { penOutlinePath, penStrokeToElement, MAX_PEN_POINTS } from "./pen";

describe("pen strokes", () => {
  it("keeps a 10,000-point stroke at most 2,000 points, first and last kept", () => {
    const pts: number[] = [];
    for (let i = 0; i < 10000; i++) pts.push(i * 0.37, Math.sin(i / 7) * 40 + Math.random(), 0.5);
    const el = penStrokeToElement(pts, 4)!;
    const n = el.points.length / 3;
    expect(n).toBeLessThanOrEqual(MAX_PEN_POINTS);
    expect(n).toBeGreaterThan(2);
    expect(el.x + el.points[0]).toBeCloseTo(pts[0], 0);
    expect(el.x + el.points[el.points.length - 3]).toBeCloseTo(pts[pts.length - 3], 0);
  });

  it("stores points relative to a box grown by half the width, pressures clamped", () => {
    const el = penStrokeToElement([10, 20, 2, 30, 60, -1], 4)!;
    expect({ x: el.x, y: el.y, w: el.w, h: el.h }).toEqual({ x: 8, y: 18, w: 24, h: 44 });
    expect(el.points).toEqual([2, 2, 1, 22, 42, 0]);
    expect(penStrokeToElement([], 4)).toBeUndefined();
  });

  it("draws a closed outline, none without points", () => {
    expect(penOutlinePath([0, 0, 0.5, 10, 10, 0.5, 20, 0, 0.5], 4, false)).toMatch(/^M[-\d.]+,[-\d.]+Q.*Z$/);
    expect(penOutlinePath([], 4, false)).toBe("");
  });
});
