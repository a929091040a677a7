import { describe, expect, it } from "vitest";
import { CanvasIndex } from "../canvasIndex";
import { element, link } from "../testing/builder";
import type { CanvasElement } from "../types";
import { connectorsDrawnApart } from "./drag-lines";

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
