// Palette colours through the theme's block colour tokens.
import type { PaletteColor } from "../types";

export const fillOf = (c: PaletteColor | "none", card = true): string =>
  c === "none" ? "none" : c === "default" ? (card ? "var(--card)" : "transparent") : `var(--block-${c}-bg)`;

export const inkOf = (c: PaletteColor): string => (c === "default" ? "var(--foreground)" : `var(--block-${c}-text)`);

export function dashOf(style: "solid" | "dashed" | "dotted", s: number): { dasharray?: string; linecap?: "round" } {
  if (style === "dashed") return { dasharray: `${4 * s} ${3 * s}` };
  if (style === "dotted") return { dasharray: `0.01 ${2.5 * s}`, linecap: "round" };
  return {};
}
