import { expect, it } from "vitest";
import { hash } from "./hash";

it.each([
  ["", 0, 0.17711428296752274],
  ["a", 1, 0.41027042269706726],
  ["page-1", 2, 0.4251432321034372],
])("hash(%j, %i)", (text, seed, value) => {
  expect(hash(text, seed)).toBe(value);
});
