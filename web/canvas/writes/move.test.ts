import { describe, expect, it } from "vitest";
import { getCanvasElement } from "../parse";
import { canvasDoc, fields } from "../testing/builder";
import { alignCanvasElements, distributeCanvasElements, moveCanvasElements } from "./move";

const at = (doc: ReturnType<typeof canvasDoc>, id: string) => {
  const el = getCanvasElement(doc, id)!;
  return [el.x, el.y];
};

describe("moving", () => {
  const board = () =>
    canvasDoc({
      f: fields("frame", "f", { x: 0, y: 0, w: 400, h: 300 }),
      kid: fields("shape", "kid", { x: 10, y: 10, w: 50, h: 50 }),
      out: fields("shape", "out", { x: 500, y: 0, w: 50, h: 50 }),
      c: fields("connector", "c", {
        from: { id: "kid" },
        to: { x: 900, y: 900 },
        x: 35,
        y: 35,
        w: 865,
        h: 865,
        mode: "elbow",
        route: { lanes: [{ d: "v", at: 700 }, { d: "h", at: 800 }] },
      }),
    });

  it("moves a frame with its children, each once even when a child is listed too", () => {
    const doc = board();
    expect(moveCanvasElements(doc, ["f", "kid"], 10, 20).sort()).toEqual(["f", "kid"]);
    expect(at(doc, "f")).toEqual([10, 20]);
    expect(at(doc, "kid")).toEqual([20, 30]);
    expect(at(doc, "out")).toEqual([500, 0]);
  });

  it("moves a connector's free ends and manual route, not its attached ends", () => {
    const doc = board();
    moveCanvasElements(doc, ["c"], 5, 7);
    expect(getCanvasElement(doc, "c")).toMatchObject({ from: { id: "kid" }, to: { x: 905, y: 907 } });
    // The route only counts with both ends attached, but it travels along.
    const stored = (doc.getMap("surface").get("c") as import("yjs").Map<unknown>).get("route");
    expect(stored).toEqual({ lanes: [{ d: "v", at: 705 }, { d: "h", at: 807 }] });
  });

  it("does nothing for a zero move and refreshes attached connectors otherwise", () => {
    const doc = board();
    const before = getCanvasElement(doc, "kid")!.updatedAt;
    expect(moveCanvasElements(doc, ["kid"], 0, 0)).toEqual([]);
    expect(getCanvasElement(doc, "kid")!.updatedAt).toBe(before);
    moveCanvasElements(doc, ["out"], 1, 1);
    const c0 = getCanvasElement(doc, "c")!;
    moveCanvasElements(doc, ["kid"], 0, 100);
    expect(getCanvasElement(doc, "c")!.y).not.toBe(c0.y);
  });
});

describe("align and distribute", () => {
  const row = () =>
    canvasDoc({
      a: fields("shape", "a", { x: 0, y: 0, w: 100, h: 100 }),
      b: fields("shape", "b", { x: 150, y: 40, w: 50, h: 20 }),
      c: fields("shape", "c", { x: 400, y: 10, w: 100, h: 30 }),
      f: fields("frame", "f", { x: 1000, y: 500, w: 200, h: 200 }),
      inF: fields("shape", "inF", { x: 1010, y: 510, w: 20, h: 20 }),
      link: fields("connector", "link", { from: { id: "a" }, to: { id: "b" } }),
    });

  it.each<[string, Record<string, number[]>]>([
    ["left", { a: [0, 0], b: [0, 40], c: [0, 10] }],
    ["right", { a: [400, 0], b: [450, 40], c: [400, 10] }],
    ["hcenter", { a: [200, 0], b: [225, 40], c: [200, 10] }],
    ["top", { a: [0, 0], b: [150, 0], c: [400, 0] }],
    ["bottom", { a: [0, 0], b: [150, 80], c: [400, 70] }],
    ["vcenter", { a: [0, 0], b: [150, 40], c: [400, 35] }],
  ])("aligns %s", (edge, expected) => {
    const doc = row();
    alignCanvasElements(doc, ["a", "b", "c", "link"], edge as "left");
    for (const [id, pos] of Object.entries(expected)) expect(at(doc, id)).toEqual(pos);
  });

  it("moves a selected frame with its children, and never a child twice", () => {
    const doc = row();
    alignCanvasElements(doc, ["a", "f", "inF"], "left");
    expect(at(doc, "f")).toEqual([0, 500]);
    expect(at(doc, "inF")).toEqual([10, 510]);
  });

  it("distributes with equal gaps between the first and the last", () => {
    const doc = row();
    distributeCanvasElements(doc, ["c", "a", "b"], "horizontal");
    // Span 0..500, sizes 100 + 50 + 100: two gaps of 125.
    expect(at(doc, "b")).toEqual([225, 40]);
    expect(at(doc, "a")).toEqual([0, 0]);
    expect(at(doc, "c")).toEqual([400, 10]);
    distributeCanvasElements(doc, ["a", "b", "c"], "vertical");
    // Tops 0, 10, 40: a, c, b; span 0..60 holds 150 of height: gaps of -45.
    expect(at(doc, "c")).toEqual([400, 55]);
  });

  it("needs two units to align and three to distribute", () => {
    const doc = row();
    expect(alignCanvasElements(doc, ["a", "link"], "left")).toEqual([]);
    expect(alignCanvasElements(doc, ["f", "inF"], "top")).toEqual([]);
    expect(distributeCanvasElements(doc, ["a", "b"], "horizontal")).toEqual([]);
  });
});
