// A table's column colors, kept as JSON text in its `columnColors` attribute.
import { colorOrNull, type ColorName } from "./colors";

export interface ColumnColor {
  text: ColorName | null;
  background: ColorName | null;
}

export const MAX_COLUMN_COLORS = 1000;

/** Reads up to the first 1000 entries; anything unreadable gives an empty list or null colors. */
export function readColumnColors(json: unknown): ColumnColor[] {
  if (typeof json !== "string") return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(json);
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  return parsed.slice(0, MAX_COLUMN_COLORS).map((entry) => {
    const record = entry !== null && typeof entry === "object" ? (entry as Record<string, unknown>) : {};
    return { text: colorOrNull(record.text), background: colorOrNull(record.background) };
  });
}

/** Writes each entry with exactly its two keys. */
export function writeColumnColors(colors: readonly ColumnColor[]): string {
  return JSON.stringify(
    colors.map((c) => ({ text: colorOrNull(c.text), background: colorOrNull(c.background) })),
  );
}
