import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { buildCanvasIndex } from "./canvasIndex";
import { hitTestCanvas, selectInRect } from "./hit";
import { element, link } from "./testing/builder";
import type { CanvasElement, Rect, Side } from "./types";

const board = (): CanvasElement[] => [
  element("note", "n", { x: 0, y: 0, w: 240, h: 50, z: "a5" }),
  element("shape", "under", { x: 100, y: 0, w: 50, h: 50, z: "a1" }),
  element("frame", "f", { x: 300, y: 0, w: 300, h: 200, z: "a9" }),
  element("shape", "s", { x: 700, y: 0, w: 100, h: 100, shape: "ellipse" }),
  element("shape", "u", { x: 900, y: 0, w: 100, h: 100, fill: "none" }),
  link("c", { x: 0, y: 300 }, { x: 200, y: 300 }, { label: "hello" }),
  link("blank", { x: 0, y: 600 }, { x: 200, y: 600 }, { label: "   " }),
  element("pen", "p", { x: 0, y: 400, w: 100, h: 1, points: [0, 0, 0.5, 100, 0, 0.5], size: 4 }),
  element("text", "t", { x: 1100, y: 0, w: 50, h: 20 }),
];

describe("hit testing", () => {
  const index = buildCanvasIndex(board(), new Map([["w:t", 200]]));
  it.each<[string, number, number, string | undefined]>([
    ["a note's inside", 50, 25, "n"],
    ["the topmost of two", 120, 25, "n"],
    ["a frame's inside is not a hit", 400, 100, undefined],
    ["a frame's title bar", 320, -10, "f"],
    ["beyond the title bar's 240 units", 560, -12, undefined],
    ["near a frame's outline", 305, 100, "f"],
    ["inside a filled ellipse", 750, 50, "s"],
    ["a filled ellipse's box corner", 702, 2, undefined],
    ["inside a shape without fill", 950, 50, undefined],
    ["on a shape without fill", 902, 50, "u"],
    ["near a connector's path", 20, 303, "c"],
    ["inside a connector's label", 110, 310, "c"],
    ["away from a connector", 20, 330, undefined],
    ["a label of only spaces", 100, 610, undefined],
    ["near a pen stroke", 50, 403, "p"],
    ["a text's measured width", 1250, 10, "t"],
  ])("%s", (_n, x, y, id) => {
    expect(hitTestCanvas(index, { x, y }, 2)?.id).toBe(id);
  });
});

describe("rectangle selection", () => {
  const index = buildCanvasIndex(board());
  const ids = (r: Rect, mode: "contain" | "touch") => selectInRect(index, r, mode).map((e) => e.id);
  it.each<[string, Rect, "contain" | "touch", string[]]>([
    ["contain takes boxes wholly inside, edges included", { x: 0, y: 0, w: 240, h: 50 }, "contain", ["under", "n"]],
    ["contain leaves boxes that stick out", { x: 0, y: 0, w: 239, h: 50 }, "contain", ["under"]],
    ["contain uses the connector's path-with-label box", { x: -1, y: 280, w: 210, h: 40 }, "contain", ["c"]],
    ["a rectangle inside a frame does not take it", { x: 350, y: 50, w: 20, h: 20 }, "touch", []],
    ["a rectangle across a frame's edge takes it", { x: 290, y: 50, w: 20, h: 20 }, "touch", ["f"]],
    ["a rectangle on a frame's title bar takes it", { x: 320, y: -20, w: 5, h: 5 }, "touch", ["f"]],
    ["inside a shape without fill", { x: 930, y: 30, w: 20, h: 20 }, "touch", []],
    ["across the outline of a shape without fill", { x: 890, y: 30, w: 20, h: 20 }, "touch", ["u"]],
    ["a filled shape on intersection", { x: 701, y: 1, w: 2, h: 2 }, "touch", ["s"]],
    ["across a connector's path", { x: 50, y: 290, w: 5, h: 20 }, "touch", ["c"]],
    ["a connector's label box", { x: 95, y: 305, w: 2, h: 2 }, "touch", ["c"]],
    ["across a pen stroke", { x: 40, y: 395, w: 5, h: 10 }, "touch", ["p"]],
    ["answers in drawing order", { x: -10, y: -40, w: 700, h: 460 }, "touch", ["f", "c", "p", "under", "n"]],
  ])("%s", (_n, r, mode, expected) => {
    expect(ids(r, mode)).toEqual(expected);
  });
});

describe("keeping the index current", () => {
  const side = fc.constantFrom<Side | undefined>("top", "right", "bottom", "left", undefined);
  const pos = fc.integer({ min: -600, max: 600 });
  const op = fc.oneof(
    fc.record({ kind: fc.constant("move" as const), el: fc.integer({ min: 0, max: 5 }), x: pos, y: pos }),
    fc.record({ kind: fc.constant("remove" as const), el: fc.integer({ min: 0, max: 9 }) }),
    fc.record({
      kind: fc.constant("link" as const),
      c: fc.integer({ min: 0, max: 3 }),
      from: fc.integer({ min: 0, max: 5 }),
      to: fc.integer({ min: 0, max: 6 }),
      side,
      mode: fc.constantFrom("straight", "elbow", "curve"),
    }),
  );

  it("answers what a fresh index answers after any sequence of changes", () => {
    fc.assert(
      fc.property(fc.array(fc.tuple(pos, pos), { minLength: 6, maxLength: 6 }), fc.array(op, { maxLength: 12 }), (places, ops) => {
        const shapes = places.map(([x, y], i) =>
          element("shape", `e${i}`, { x, y, w: 80, h: 60, shape: i % 2 ? "ellipse" : "rect" }),
        );
        const links = [link("k0", "e0", "e1"), link("k1", "e1", "e0", { mode: "curve" }), link("k2", "e2", "e1", { mode: "elbow" })];
        const live = new Map<string, CanvasElement>([...shapes, ...links].map((e) => [e.id, e]));
        const index = buildCanvasIndex(live.values());
        for (const o of ops) {
          if (o.kind === "move") {
            const el = live.get(`e${o.el}`);
            if (!el) continue;
            const moved = { ...el, x: o.x, y: o.y };
            live.set(el.id, moved);
            index.set(moved);
          } else if (o.kind === "remove") {
            const id = o.el < 6 ? `e${o.el}` : `k${o.el - 6}`;
            live.delete(id);
            index.remove(id);
          } else {
            const to = o.to === 6 ? { x: 0, y: 0 } : { id: `e${o.to}` };
            const c = link(`k${o.c}`, o.side ? { id: `e${o.from}`, side: o.side } : `e${o.from}`, to, { mode: o.mode });
            live.set(c.id, c);
            index.set(c);
          }
        }
        const fresh = buildCanvasIndex(live.values());
        expect(new Map(index.ports.ports)).toEqual(new Map(fresh.ports.ports));
        expect(new Map(index.ports.lanes)).toEqual(new Map(fresh.ports.lanes));
        for (const id of live.keys()) {
          expect(index.geometryOf(id)).toEqual(fresh.geometryOf(id));
          expect(index.grid.boxOf(id)).toEqual(fresh.grid.boxOf(id));
        }
        expect(index.query({ x: -2000, y: -2000, w: 4000, h: 4000 }).sort()).toEqual([...live.keys()].sort());
      }),
      { numRuns: 200 },
    );
  });
});
