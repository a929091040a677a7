import { describe, expect, it } from "vitest";
import { compareByOrder, keyBetween, keysBetween } from "@/content/order";

describe("order keys", () => {
  it("starts at a0 and keeps keys strictly between neighbours", () => {
    expect(keyBetween()).toBe("a0");
    expect(keyBetween(null, null)).toBe("a0");
    const after = keyBetween("a0");
    expect(after > "a0").toBe(true);
    const before = keyBetween(undefined, "a0");
    expect(before < "a0").toBe(true);
    const mid = keyBetween("a0", "a1");
    expect("a0" < mid && mid < "a1").toBe(true);
  });

  it("goes after the left key alone when the neighbours are equal or inverted", () => {
    expect(keyBetween("a1", "a1")).toBe(keyBetween("a1"));
    expect(keyBetween("a2", "a1")).toBe(keyBetween("a2"));
    expect(keyBetween("a2", "a1") > "a2").toBe(true);
  });

  it("treats empty keys as absent", () => {
    expect(keyBetween("", "")).toBe("a0");
    expect(keyBetween("", "a0") < "a0").toBe(true);
  });

  it("spreads n keys by bisection, ascending and distinct", () => {
    for (const [a, b] of [["a0", "a1"], [null, "a0"], ["a0", null], [null, null]] as const) {
      const keys = keysBetween(a, b, 7);
      expect(keys).toHaveLength(7);
      expect([...keys].sort()).toEqual(keys);
      expect(new Set(keys).size).toBe(7);
      if (a) expect(keys[0] > a).toBe(true);
      if (b) expect(keys[6] < b).toBe(true);
    }
    expect(keysBetween("a0", "a2", 1)).toEqual([keyBetween("a0", "a2")]);
    expect(keysBetween("a0", "a2", 3)[1]).toBe(keyBetween("a0", "a2"));
  });

  it("compares as plain strings, ties by id", () => {
    const items = [
      { order: "a1", id: "b" },
      { order: "Zz", id: "z" },
      { order: "a1", id: "a" },
      { order: "a0", id: "c" },
    ];
    expect([...items].sort(compareByOrder).map((i) => i.id)).toEqual(["z", "c", "a", "b"]);
  });
});
