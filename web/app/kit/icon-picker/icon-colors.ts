import { normalizeIconColor, parseIconValue } from "../icon-value";

/** The hex colours most used by these icon values, most used first (at most `limit`). */
export function mostUsedIconColors(values: Iterable<string | null | undefined>, limit = 8): string[] {
  const counts = new Map<string, number>();
  for (const value of values) {
    const icon = parseIconValue(value);
    if (icon.kind !== "lucide" || !icon.color.startsWith("#")) continue;
    counts.set(icon.color, (counts.get(icon.color) ?? 0) + 1);
  }
  return [...counts.entries()]
    .sort((a, b) => b[1] - a[1])
    .slice(0, limit)
    .map(([color]) => color);
}

/** The hex colour typed in the custom colour field, with "#" added when missing; null while invalid. */
export function readHexInput(text: string): string | null {
  const trimmed = text.trim();
  const withHash = trimmed.startsWith("#") ? trimmed : `#${trimmed}`;
  const color = normalizeIconColor(withHash);
  return color === "default" ? null : color;
}
