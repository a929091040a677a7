// The color names blocks, table parts, marks and callouts may carry.

export const COLOR_NAMES = [
  "default",
  "gray",
  "brown",
  "orange",
  "yellow",
  "green",
  "blue",
  "purple",
  "pink",
  "red",
] as const;

export type ColorName = (typeof COLOR_NAMES)[number];

const COLOR_SET: ReadonlySet<string> = new Set(COLOR_NAMES);

export function isColorName(value: unknown): value is ColorName {
  return typeof value === "string" && COLOR_SET.has(value);
}

/** The value as a color name, or null for anything else. */
export function colorOrNull(value: unknown): ColorName | null {
  return isColorName(value) ? value : null;
}
