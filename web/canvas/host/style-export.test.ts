import { describe, expect, it } from "vitest";
import { docOf, element, link } from "../testing/builder";
import { CanvasObserver } from "./observer";
import { commonStyleKeys } from "./style-bar";
import { MAX_EXPORT_SIDE, planCanvasExport } from "./export-image";

describe("style keys per selection", () => {
  it.each([
    ["a note", [element("note", "n")], ["color"]],
    ["a text", [element("text", "t", { text: "x" })], ["color", "size", "align", "bold"]],
    ["a shape and an unlabelled connector share the stroke", [element("shape", "s"), link("c", { x: 0, y: 0 }, { x: 9, y: 9 })], ["stroke", "strokeWidth", "strokeStyle"]],
    ["a labelled connector adds the label size", [link("c", { x: 0, y: 0 }, { x: 9, y: 9 }, { label: "go" })], ["mode", "startArrow", "endArrow", "stroke", "strokeWidth", "strokeStyle", "labelSize"]],
    ["a pen", [element("pen", "p")], ["color", "penSize"]],
    ["a note and an image share nothing", [element("note", "n"), element("image", "i")], []],
  ])("%s", (_, els, want) => {
    expect(commonStyleKeys(els)).toEqual(want);
  });
});

describe("export plan", () => {
  it("takes a frame's children, names the file after the frame and scales by 2 with padding", () => {
    const doc = docOf([
      element("frame", "f", { x: 0, y: 0, w: 400, h: 300, title: "Plan / v2" }),
      element("shape", "in", { x: 50, y: 50, w: 100, h: 100 }),
      element("shape", "out", { x: 900, y: 0, w: 100, h: 100 }),
    ]);
    const ob = new CanvasObserver(doc);
    const plan = planCanvasExport({ observer: ob, pageTitle: "Board" }, ["f"])!;
    expect(plan.ids.sort()).toEqual(["f", "in"]);
    expect(plan.rect).toEqual({ x: -32, y: -32, w: 464, h: 364 });
    expect(plan.name).toBe("Plan v2.png");
    expect(plan.scale).toBe(2);
  });

  it("never draws the page note, names mixed selections after the page and keeps huge boards under the limit", () => {
    const doc = docOf([element("shape", "a", { x: 0, y: 0, w: 10000, h: 100 }), element("shape", "b", { x: 0, y: 200, w: 10, h: 10 })]);
    const ob = new CanvasObserver(doc);
    expect(planCanvasExport({ observer: ob, pageTitle: "Board" }, ["page"])).toBeNull();
    const plan = planCanvasExport({ observer: ob, pageTitle: "Board" }, ["a", "b", "page"])!;
    expect(plan.ids.sort()).toEqual(["a", "b"]);
    expect(plan.name).toBe("Board.png");
    expect(plan.rect.w * plan.scale).toBeLessThanOrEqual(MAX_EXPORT_SIDE);
  });
});
