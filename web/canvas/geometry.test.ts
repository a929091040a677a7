import { describe, expect, it } from "vitest";
import { elementRect, frameChildren, measureCanvasText, readingOrder } from "./geometry";
import { SpatialGrid, cellKey, cellOf } from "./grid";
import { pointInShape } from "./shapes";
import { element } from "./testing/builder";
import type { Rect, ShapeKind } from "./types";

describe("element boxes", () => {
  const measured = new Map([
    ["t", 40],
    ["w:t", 90],
    ["n", 300],
    ["w:n", 5],
    ["s", 999],
  ]);
  it.each([
    ["a text that does not wrap takes the measured width and height", element("text", "t", { w: 200, h: 28 }), { w: 90, h: 40 }],
    ["a wrapping text keeps its width", element("text", "t", { w: 200, h: 28, wrap: true }), { w: 200, h: 40 }],
    ["a note takes only the measured height", element("note", "n", { w: 360, h: 120 }), { w: 360, h: 300 }],
    ["other kinds keep the stored box", element("shape", "s", { w: 10, h: 20 }), { w: 10, h: 20 }],
  ])("%s", (_n, el, size) => {
    expect(elementRect(el, measured)).toEqual({ x: el.x, y: el.y, ...size });
  });

  it("falls back to the stored size without measurements", () => {
    expect(elementRect(element("note", "x", { h: 120 }))).toMatchObject({ h: 120 });
  });
});

describe("frame children and reading order", () => {
  it("takes non-frame elements wholly inside, edges included", () => {
    const frame = element("frame", "f", { x: 0, y: 0, w: 100, h: 100 });
    const els = [
      frame,
      element("shape", "edge", { x: 0, y: 0, w: 100, h: 100 }),
      element("shape", "out", { x: 50, y: 50, w: 51, h: 10 }),
      element("frame", "inner", { x: 10, y: 10, w: 10, h: 10 }),
      element("text", "measured", { x: 10, y: 10, w: 20, h: 20 }),
    ];
    expect(frameChildren(frame, els).map((e) => e.id)).toEqual(["edge", "measured"]);
    expect(frameChildren(frame, els, new Map([["w:measured", 200]])).map((e) => e.id)).toEqual(["edge"]);
  });

  it("orders by 24-unit rows, then x, then id", () => {
    const box = (id: string, x: number, y: number) => ({ id, x, y, w: 1, h: 1 });
    expect(readingOrder([box("c", 5, 30), box("b", 50, 23), box("a", 10, 0), box("d", 5, 47), box("aa", 5, 30)])).toEqual([
      "a",
      "b",
      "aa",
      "c",
      "d",
    ]);
  });

  it("measures text by characters and lines", () => {
    expect(measureCanvasText("abcd\nab", 10, 0)).toEqual({ w: Math.ceil(4 * 10 * 0.58), h: Math.ceil(2 * 13) });
    expect(measureCanvasText("", 18, 24)).toEqual({ w: 24, h: Math.ceil(18 * 1.3) });
  });
});

describe("shape insides", () => {
  const r: Rect = { x: 0, y: 0, w: 100, h: 60 };
  it.each<[ShapeKind, number, number, boolean]>([
    ["rect", 0, 0, true],
    ["rounded", 1, 1, false],
    ["rounded", 12, 1, true],
    ["ellipse", 50, 0, true],
    ["ellipse", 5, 5, false],
    ["diamond", 50, 30, true],
    ["diamond", 10, 5, false],
    ["triangle", 50, 55, true],
    ["triangle", 10, 10, false],
  ])("%s at (%d, %d) inside: %s", (kind, x, y, inside) => {
    expect(pointInShape(kind, r, { x, y })).toBe(inside);
  });

  it("holds nothing without width or height", () => {
    expect(pointInShape("rect", { x: 0, y: 0, w: 0, h: 10 }, { x: 0, y: 5 })).toBe(false);
  });
});

describe("spatial grid", () => {
  it("keys cells and clamps far coordinates", () => {
    expect(cellOf(511)).toBe(0);
    expect(cellOf(512)).toBe(1);
    expect(cellOf(-1)).toBe(-1);
    expect(cellOf(1e12)).toBe(1048576);
    expect(cellKey(0, 0)).toBe(1048576 * 2097153 + 1048576);
  });

  it("answers boxes that meet the query, touching edges included, each once", () => {
    const g = new SpatialGrid();
    g.set("a", { x: 0, y: 0, w: 100, h: 100 });
    g.set("wide", { x: -600, y: 0, w: 1300, h: 10 });
    g.set("far", { x: 5000, y: 5000, w: 10, h: 10 });
    g.set("huge", { x: -1e5, y: -1e5, w: 2e5, h: 2e5 });
    expect(g.query({ x: 100, y: 100, w: 5, h: 5 }).sort()).toEqual(["a", "huge"]);
    expect(g.query({ x: 600, y: 5, w: 1, h: 1 }).sort()).toEqual(["huge", "wide"]);
    expect(g.query({ x: 101, y: 101, w: 5, h: 5 })).toEqual(["huge"]);
    expect(g.query({ x: -1e6, y: -1e6, w: 2e6, h: 2e6 }).sort()).toEqual(["a", "far", "huge", "wide"]);
  });

  it("moves and removes entries", () => {
    const g = new SpatialGrid();
    g.set("a", { x: 0, y: 0, w: 10, h: 10 });
    g.set("a", { x: 2000, y: 0, w: 10, h: 10 });
    expect(g.query({ x: 0, y: 0, w: 10, h: 10 })).toEqual([]);
    expect(g.query({ x: 2000, y: 0, w: 1, h: 1 })).toEqual(["a"]);
    g.set("big", { x: 0, y: 0, w: 10000, h: 10000 });
    g.remove("big");
    g.remove("a");
    expect(g.query({ x: -1e5, y: -1e5, w: 2e5, h: 2e5 })).toEqual([]);
    expect(g.size).toBe(0);
  });

  it("answers the new box of an entry moved within its cells, and of one that leaves them after such a move", () => {
    const g = new SpatialGrid();
    g.set("a", { x: 10, y: 10, w: 10, h: 10 });
    g.set("a", { x: 300, y: 300, w: 10, h: 10 });
    expect(g.query({ x: 10, y: 10, w: 10, h: 10 })).toEqual([]);
    expect(g.query({ x: 305, y: 305, w: 1, h: 1 })).toEqual(["a"]);
    g.set("a", { x: 2000, y: 300, w: 10, h: 10 });
    expect(g.query({ x: 0, y: 0, w: 512, h: 512 })).toEqual([]);
    expect(g.query({ x: 2005, y: 305, w: 1, h: 1 })).toEqual(["a"]);
    g.remove("a");
    expect(g.size).toBe(0);
  });
});
