import { describe, expect, it } from "vitest";
import { canvasAnchor, parseCanvasAnchor } from "./anchor";

describe("canvas anchors", () => {
  it.each([
    ["canvas:n1", { elementId: "n1", blockId: null }],
    ["#canvas:n1", { elementId: "n1", blockId: null }],
    ["#canvas:n1:b2", { elementId: "n1", blockId: "b2" }],
    ["canvas:a%20b", { elementId: "a b", blockId: null }],
    ["block-b2", undefined],
    ["#canvas:", undefined],
    ["canvas:%E0", undefined],
  ])("%s reads as %j", (text, want) => {
    expect(parseCanvasAnchor(text)).toEqual(want);
  });

  it("writes what it reads", () => {
    expect(canvasAnchor({ elementId: "n1", blockId: null })).toBe("canvas:n1");
    expect(parseCanvasAnchor(canvasAnchor({ elementId: "n1", blockId: "b2" }))).toEqual({ elementId: "n1", blockId: "b2" });
  });
});
