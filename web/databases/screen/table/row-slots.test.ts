import { describe, expect, it } from "vitest";
import { assignSlots } from "./row-slots";

const slots = (prev: Record<string, number>, keys: string[]) => Object.fromEntries(assignSlots(new Map(Object.entries(prev)), keys));

describe("assignSlots", () => {
  it.each([
    ["a first window takes slots in order", {}, ["a", "b", "c"], { a: 0, b: 1, c: 2 }],
    ["rows that stay keep their slots; entering rows take the ones left behind", { a: 0, b: 1, c: 2 }, ["b", "c", "d"], { b: 1, c: 2, d: 0 }],
    ["a scroll back up reuses the slots the bottom rows left", { b: 1, c: 2, d: 0 }, ["z", "b", "c"], { z: 0, b: 1, c: 2 }],
    ["a larger window adds slots after the used ones", { a: 0, b: 1 }, ["a", "b", "c", "d"], { a: 0, b: 1, c: 2, d: 3 }],
    ["a gap left by a row that went (it became active) is filled first", { a: 0, b: 1, c: 2 }, ["a", "c", "x", "y"], { a: 0, c: 2, x: 1, y: 3 }],
  ])("%s", (_, prev, keys, want) => {
    expect(slots(prev, keys)).toEqual(want);
  });
});
