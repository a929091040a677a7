import { describe, expect, it } from "vitest";
import { canvasFrameList } from "./frame-list";
import { canvasDoc, fields } from "./testing/builder";

describe("the frames of a page's canvas", () => {
  it("lists valid frames with their titles in reading order, and nothing else", () => {
    const doc = canvasDoc({
      lower: fields("frame", "lower", { x: 0, y: 400, w: 300, h: 200, title: "Later" }),
      right: fields("frame", "right", { x: 500, y: 10, w: 300, h: 200, title: "Right" }),
      left: fields("frame", "left", { x: 0, y: 0, w: 300, h: 200, title: "" }),
      note: fields("note", "note", { x: 0, y: 0, w: 200 }),
      broken: { type: "frame", x: "wide" },
    });
    expect(canvasFrameList(doc)).toEqual([
      { id: "left", title: "" },
      { id: "right", title: "Right" },
      { id: "lower", title: "Later" },
    ]);
  });
});
