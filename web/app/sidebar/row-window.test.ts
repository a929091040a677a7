import { describe, expect, it } from "vitest";
import { rowRange, scrollFor } from "./row-window";

describe("row window", () => {
  // 100 rows of 29 px in a 290 px scroller (ten in view), the list 58 px down its content, 3 more each side.
  const at = (scrollTop: number, count = 100) => rowRange(count, { scrollTop, viewport: 290, margin: 58 }, 29, 3);
  it.each([
    ["at the top, the list below other content", 0, 100, { first: 0, last: 11 }],
    ["scrolled into the list", 58 + 29 * 40, 100, { first: 37, last: 53 }],
    ["part of a row in view at each end", 58 + 29 * 40 + 10, 100, { first: 37, last: 54 }],
    ["at the end", 58 + 29 * 95, 100, { first: 92, last: 100 }],
    ["a short list", 0, 4, { first: 0, last: 4 }],
    ["no rows", 0, 0, { first: 0, last: 0 }],
  ])("%s", (_name, scrollTop, count, range) => {
    expect(at(scrollTop, count)).toEqual(range);
  });

  it("scrolls a row into view only when it is not fully there", () => {
    const m = { scrollTop: 58 + 29 * 40, viewport: 290, margin: 58 };
    expect([10, 40, 49, 50, 60].map((i) => scrollFor(i, m, 29))).toEqual([58 + 290, null, null, 58 + 29 * 51 - 290, 58 + 29 * 61 - 290]);
  });
});
