// Callouts written as alert block quotes: "[!TYPE]" or "[!NOTE|color]" and the icon.
import { isColorName, type ColorName } from "@/content/blocks/colors";

export const ALERT_PATTERN = /^\[!([A-Za-z]+)(?:\|([a-z]+))?\][ \t]*([^\n]*)\n?/;

const TYPE_BY_COLOR: Partial<Record<ColorName, string>> = {
  blue: "NOTE",
  green: "TIP",
  yellow: "WARNING",
  red: "CAUTION",
  purple: "IMPORTANT",
};

const COLOR_BY_TYPE: Record<string, ColorName> = {
  NOTE: "blue",
  INFO: "blue",
  TIP: "green",
  SUCCESS: "green",
  WARNING: "yellow",
  CAUTION: "red",
  DANGER: "red",
  IMPORTANT: "purple",
};

const ICON_BY_TYPE: Record<string, string> = {
  WARNING: "\u26A0\uFE0F",
  CAUTION: "\u{1F6A8}",
  IMPORTANT: "\u2757",
};

export const LIGHT_BULB = "\u{1F4A1}";

/** The alert marker for a callout color: "[!WARNING]", or "[!NOTE|gray]". */
export function alertMarker(color: unknown): string {
  const c = isColorName(color) ? color : "blue";
  const type = TYPE_BY_COLOR[c];
  return type ? `[!${type}]` : `[!NOTE|${c}]`;
}

export function alertColor(type: string, explicit: string | undefined): ColorName {
  if (explicit && isColorName(explicit)) return explicit;
  return COLOR_BY_TYPE[type.toUpperCase()] ?? "blue";
}

export function alertIcon(type: string): string {
  return ICON_BY_TYPE[type.toUpperCase()] ?? LIGHT_BULB;
}
