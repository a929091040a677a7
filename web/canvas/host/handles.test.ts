import { describe, expect, it } from "vitest";
import { element } from "../testing/builder";
import { resizedBox, segmentHandles, snapMove } from "./handles";

describe("resizing by a handle", () => {
  const box = { x: 0, y: 0, w: 200, h: 100 };
  it.each([
    ["a note is never narrower than 240 and keeps its height", element("note", "n", { w: 300, h: 100 }), "w", 200, 50, false, { x: -40, y: 0, w: 240, h: 100 }],
    ["an audio element keeps its height", element("audio", "a", { w: 300 }), "e", 50, 80, false, { x: 0, y: 0, w: 250, h: 100 }],
    ["a shape's edges move on their own", element("shape", "s"), "se", 20, 50, false, { x: 0, y: 0, w: 220, h: 150 }],
    ["a kept ratio follows the larger change", element("frame", "f"), "se", 200, 10, true, { x: 0, y: 0, w: 400, h: 200 }],
    ["the opposite corner stays put", element("image", "i"), "nw", -100, 0, true, { x: -100, y: -50, w: 300, h: 150 }],
    ["at least 8 high", element("shape", "s"), "n", 0, 500, false, { x: 0, y: 92, w: 200, h: 8 }],
  ] as const)("%s", (_, el, handle, dx, dy, keep, want) => {
    expect(resizedBox(el, box, handle, dx, dy, keep)).toEqual(want);
  });
});

describe("snapping a moved box", () => {
  it("snaps left edges within the tolerance and draws a guide across both boxes", () => {
    const other = { x: 100, y: 300, w: 50, h: 50 };
    const s = snapMove({ x: 104, y: 0.4, w: 80, h: 40 }, [other], 6);
    expect(s.dx).toBe(-4);
    expect(s.dy).toBeCloseTo(-0.4);
    expect(s.guides).toEqual([{ axis: "x", pos: 100, from: 0.4, to: 350 }]);
  });
  it("leaves a far box alone but rounds it to whole units", () => {
    const s = snapMove({ x: 10.6, y: 20.2, w: 10, h: 10 }, [{ x: 500, y: 500, w: 5, h: 5 }], 6);
    expect([s.dx, s.dy].map((v) => Math.round(v * 10) / 10)).toEqual([0.4, -0.2]);
    expect(s.guides).toEqual([]);
  });
});

describe("segment handles of an elbow path", () => {
  const path = [
    { x: 0, y: 0 },
    { x: 20, y: 0 },
    { x: 20, y: 200 },
    { x: 300, y: 200 },
  ];
  it.each([
    ["skips a short end segment and centres the others", undefined, 1, [{ k: 1, p: { x: 20, y: 100 } }, { k: 2, p: { x: 160, y: 200 } }]],
    ["moves a handle off a label covering its middle", { x: 140, y: 190, w: 40, h: 20 }, 1, [{ k: 1, p: { x: 20, y: 100 } }, { k: 2, p: { x: 76, y: 200 } }]],
    ["leaves out segments shorter than 18 screen pixels", undefined, 0.05, []],
  ])("%s", (_name, label, zoom, expected) => {
    expect(segmentHandles(path, label, zoom)).toEqual(expected);
  });
});
