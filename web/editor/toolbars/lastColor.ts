// The colour last chosen in the colour panel, kept in local storage; its
// highlight is also Mod-Shift-h's colour.
import { isColorName, type ColorName } from "@/content/blocks/colors";

export const LAST_COLOR_KEY = "qv.color.last";

export interface LastColor {
  kind: "text" | "highlight";
  color: ColorName;
}

export function readLastColor(): LastColor | null {
  try {
    const v = JSON.parse(localStorage.getItem(LAST_COLOR_KEY) ?? "null") as Partial<LastColor> | null;
    if (!v || (v.kind !== "text" && v.kind !== "highlight") || !isColorName(v.color) || v.color === "default") return null;
    return { kind: v.kind, color: v.color };
  } catch {
    return null;
  }
}

export function writeLastColor(value: LastColor): void {
  try {
    localStorage.setItem(LAST_COLOR_KEY, JSON.stringify(value));
  } catch {
    // Storage refused: the choice lives on in memory.
  }
}
