import { describe, expect, it } from "vitest";
import { badgeSize, missingTile } from "./image-view";

describe("a picture's missing tile and upload badge", () => {
  it.each([
    // reason, box, exporting → text, Try again
    ["missing", { w: 200, h: 150 }, false, "Waiting for this file from another device", true],
    ["error", { w: 120, h: 96 }, false, "Couldn't load this file", true],
    [null, { w: 400, h: 300 }, false, "Image unavailable", false],
    ["missing", { w: 119, h: 200 }, false, "Waiting for this file from another device", false],
    ["missing", { w: 300, h: 95 }, false, "Waiting for this file from another device", false],
    ["missing", { w: 300, h: 63 }, false, null, false],
    ["error", { w: 400, h: 300 }, true, "Couldn't load this file", false],
  ] as const)("%s in %o (export %s)", (reason, box, exporting, text, retry) => {
    expect(missingTile(reason, box, exporting)).toEqual({ text, retry });
  });

  it.each([
    [39.9, "none"],
    [40, "compact"],
    [119, "compact"],
    [120, "full"],
  ] as const)("a picture %s px wide on screen gets a %s badge", (w, size) => {
    expect(badgeSize(w)).toBe(size);
  });
});
