import { describe, expect, it } from "vitest";
import { docOf, element, link } from "../testing/builder";
import { CanvasObserver } from "./observer";
import { commonStyleKeys } from "./style-bar";
import { exportDetails, exportScale, planCanvasExport } from "./export-image";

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
  it("takes what touches a selected frame, in drawing order, over the frame's own box, named after it", () => {
    const doc = docOf([
      element("shape", "under", { x: -20, y: -20, w: 40, h: 40 }),
      element("frame", "f", { x: 0, y: 0, w: 400, h: 300, title: "Plan / v2" }),
      element("shape", "in", { x: 50, y: 50, w: 100, h: 100 }),
      element("shape", "out", { x: 900, y: 0, w: 100, h: 100 }),
    ]);
    const plan = planCanvasExport({ observer: new CanvasObserver(doc) }, ["f"])!;
    // Frames are drawn below the other elements.
    expect(plan.ids).toEqual(["f", "under", "in"]);
    expect(plan.rect).toEqual({ x: 0, y: 0, w: 400, h: 300 });
    expect(plan.name).toBe("Plan / v2");
  });

  it("never draws the page note, grows mixed selections by 16, widens tiny areas and names them Selection", () => {
    const doc = docOf([element("shape", "a", { x: 0, y: 0, w: 100, h: 100 }), element("shape", "dot", { x: 500, y: 500, w: 0, h: 0 })]);
    const ob = new CanvasObserver(doc);
    expect(planCanvasExport({ observer: ob }, ["page"])).toBeNull();
    const plan = planCanvasExport({ observer: ob }, ["a", "page"])!;
    expect(plan).toEqual({ ids: ["a"], rect: { x: -16, y: -16, w: 132, h: 132 }, name: "Selection" });
  });

  it.each([
    ["a small area at 1x", { w: 400, h: 300 }, 1, { scale: 2, reduced: false }],
    ["a small area at 2x is capped at 3", { w: 400, h: 300 }, 2, { scale: 3, reduced: false }],
    ["a wide area under 8192 px", { w: 6000, h: 100 }, 1, { scale: 8192 / 6000, reduced: true }],
    ["an area over 16 million pixels at 2x", { w: 3000, h: 3000 }, 2, { scale: Math.sqrt(16e6 / 9e6), reduced: true }],
  ])("scale of %s", (_, size, dpr, want) => {
    expect(exportScale({ x: 0, y: 0, ...size }, dpr)).toEqual(want);
  });

  it("refuses an area it would have to shrink below 1x", () => {
    expect(() => exportScale({ x: 0, y: 0, w: 20000, h: 20000 })).toThrow("Too large to export. Select fewer elements.");
  });

  it("says what was left out or reduced", () => {
    expect(exportDetails({ skipped: 0, previewNotes: 0, reduced: false, width: 1, height: 1 })).toEqual([]);
    expect(exportDetails({ skipped: 1, previewNotes: 3, reduced: true, width: 8192, height: 137 })).toEqual([
      "1 image from another site was left out",
      "Some notes are shown as previews",
      "Scaled down to 8192 x 137 px",
    ]);
    expect(exportDetails({ skipped: 2, previewNotes: 0, reduced: false, width: 1, height: 1 })).toEqual(["2 images from another site were left out"]);
  });
});
