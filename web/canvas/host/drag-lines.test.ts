import { describe, expect, it } from "vitest";
import { CanvasIndex } from "../canvasIndex";
import { element, link } from "../testing/builder";
import type { CanvasElement, ConnectorElement } from "../types";
import { connectorInView, connectorsDrawnApart } from "./drag-lines";

// A hub note joined to `n` notes, a connector between two of those notes, and a free-standing connector.
function board(n: number) {
  const els: CanvasElement[] = [element("note", "hub", { x: 0, y: 0 })];
  for (let i = 0; i < n; i++) {
    els.push(element("note", `n${i}`, { x: 400 * (i + 1), y: 0 }));
    els.push(link(`c${i}`, "hub", `n${i}`));
  }
  els.push(link("side", "n0", "n1"), link("free", { x: 0, y: 500 }, { x: 100, y: 500 }));
  return new CanvasIndex(els);
}

describe("connectors drawn apart during a drag", () => {
  it.each([
    ["the hub's connectors, from 12 of them", 12, ["hub"], 12],
    ["none below 12", 11, ["hub"], null],
    ["a connector that moves itself stays a view", 12, ["hub", "c0"], null],
    ["a connector between two moved elements is drawn apart once", 11, ["hub", "n0", "n1"], 12],
    ["elements without connectors", 12, ["n5"], null],
  ])("%s", (_name, n, moved, size) => {
    const apart = connectorsDrawnApart(board(n), moved);
    expect(apart?.size ?? null).toBe(size);
    if (apart) expect(apart.has("free")).toBe(false);
  });
});

describe("connectors left off the drag canvas", () => {
  const view = { x: 0, y: 0, w: 1000, h: 600 };
  const straight = (a: [number, number], b: [number, number]) => ({
    start: { x: a[0], y: a[1] },
    end: { x: b[0], y: b[1] },
    points: [{ x: a[0], y: a[1] }, { x: b[0], y: b[1] }],
    startDir: { x: -1, y: 0 },
    endDir: { x: 1, y: 0 },
  });
  const el = link("c", { x: 0, y: 0 }, { x: 1, y: 1 }) as ConnectorElement;
  it.each([
    ["a line across the view with both ends outside", straight([-500, 300], [1500, 300]), undefined, true],
    ["a line wholly beside the view", straight([1100, 0], [1500, 600]), undefined, false],
    ["a line whose arrowhead reaches into the view", straight([1010, 300], [1400, 300]), undefined, true],
    ["a line outside whose label is inside", straight([-500, -100], [1500, -100]), { x: 400, y: -20, w: 80, h: 40 }, true],
  ])("%s", (_name, g, labelBox, shown) => {
    expect(connectorInView(view, el, g, labelBox)).toBe(shown);
  });
});
