import { describe, expect, it } from "vitest";
import { pinchCamera, toWorld } from "./camera";

describe("pinchCamera", () => {
  const start = { x: 100, y: 50, zoom: 1 };
  const mid = { x: 300, y: 200 };
  it("zooms by the spread around the start midpoint, keeping the world point under it", () => {
    const c = pinchCamera(start, mid, 100, mid, 200);
    expect(c.zoom).toBe(2);
    expect(toWorld(c, mid)).toEqual(toWorld(start, mid));
  });
  it("moves with the midpoint and stays within the zoom limits", () => {
    const moved = pinchCamera(start, mid, 100, { x: 340, y: 180 }, 100);
    expect(moved).toEqual({ x: 140, y: 30, zoom: 1 });
    expect(pinchCamera(start, mid, 100, mid, 0).zoom).toBe(0.1);
    expect(pinchCamera(start, mid, 10, mid, 1000).zoom).toBe(4);
  });
});
