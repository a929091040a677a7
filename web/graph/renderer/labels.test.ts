import { describe, expect, it } from "vitest";
import { WrapCache, cutLabel, labelFade, medianSpacing, wheelFactor, wrapLabel } from "./labels";

// One unit per character keeps the widths readable.
const measure = (s: string) => Array.from(s).length;

describe("labels", () => {
  it("cuts labels over 64 characters to 63 and an ellipsis", () => {
    expect(cutLabel("a".repeat(64))).toBe("a".repeat(64));
    expect(cutLabel("a".repeat(65))).toBe(`${"a".repeat(63)}…`);
    expect(Array.from(cutLabel("😀".repeat(70)))).toHaveLength(64);
  });

  it.each([
    ["fits", "road trip", 10, ["road trip"]],
    ["two lines", "road trip plans", 10, ["road trip", "plans"]],
    ["ellipsis when text remains", "one two three four five", 9, ["one two", "three…"]],
    ["long word broken", "abcdefghijkl xy", 5, ["abcde", "fghi…"]],
    ["empty", "", 10, []],
  ])("wraps: %s", (_name, text, width, lines) => {
    expect(wrapLabel(text, width, measure)).toEqual(lines);
  });

  it("caches wrapped layouts and forgets them at 20000 entries", () => {
    const cache = new WrapCache();
    for (let i = 0; i < 20000; i++) cache.get(`t${i}`, 12, "f", measure);
    expect(cache.size).toBe(20000);
    cache.get("one more", 12, "f", measure);
    expect(cache.size).toBe(1);
  });

  it("fades labels in between 30 and 60 pixels of spacing", () => {
    expect(labelFade(20)).toEqual({ opacity: 0, scale: 0.7 });
    expect(labelFade(45).opacity).toBeCloseTo(0.5);
    expect(labelFade(90)).toEqual({ opacity: 1, scale: 1 });
  });

  it("measures the median nearest-neighbour spacing", () => {
    const xs = [0, 10, 20, 30, 1000];
    const ys = [0, 0, 0, 0, 0];
    expect(medianSpacing(xs, ys)).toBe(10);
    expect(medianSpacing([1], [1])).toBe(Infinity);
  });

  it.each([
    [{ deltaY: 100, deltaMode: 0, ctrlKey: false }, Math.exp(0.15)],
    [{ deltaY: 1000, deltaMode: 0, ctrlKey: false }, Math.exp(0.15)],
    [{ deltaY: -3, deltaMode: 1, ctrlKey: false }, Math.exp(-48 * 0.0015)],
    [{ deltaY: 1, deltaMode: 2, ctrlKey: false }, Math.exp(0.15)],
    [{ deltaY: -10, deltaMode: 0, ctrlKey: true }, Math.exp(-0.1)],
  ])("wheel factor %o", (event, factor) => {
    expect(wheelFactor(event)).toBeCloseTo(factor, 10);
  });
});
