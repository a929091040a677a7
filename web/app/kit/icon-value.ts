// Icon values: the text stored as the icon of a page, folder or template.
//   "lucide:<name>" or "lucide:<name>:<colour>"  an icon of the icon set
//   "blob:<hash>"                               an uploaded picture
//   anything else                               an emoji

export const BLOCK_COLORS = ["gray", "brown", "orange", "yellow", "green", "blue", "purple", "pink", "red"] as const;
export type BlockColor = (typeof BLOCK_COLORS)[number];
export type IconColor = "default" | BlockColor | `#${string}`;

export type IconValue =
  | { kind: "none" }
  | { kind: "emoji"; emoji: string }
  | { kind: "lucide"; name: string; color: IconColor }
  | { kind: "blob"; hash: string };

const HEX = /^#[0-9a-fA-F]{6}$/;

export function isBlockColor(value: string): value is BlockColor {
  return (BLOCK_COLORS as readonly string[]).includes(value);
}

export function isHexColor(value: string): boolean {
  return HEX.test(value);
}

/** A block colour or a hex colour in lower case; anything else is "default". */
export function normalizeIconColor(value: string | null | undefined): IconColor {
  if (!value) return "default";
  if (isBlockColor(value)) return value;
  if (HEX.test(value)) return value.toLowerCase() as IconColor;
  return "default";
}

export function parseIconValue(value: string | null | undefined): IconValue {
  if (!value) return { kind: "none" };
  if (value.startsWith("lucide:")) {
    const rest = value.slice("lucide:".length);
    const colon = rest.indexOf(":");
    const name = colon < 0 ? rest : rest.slice(0, colon);
    return { kind: "lucide", name, color: normalizeIconColor(colon < 0 ? null : rest.slice(colon + 1)) };
  }
  if (value.startsWith("blob:")) return { kind: "blob", hash: value.slice("blob:".length) };
  return { kind: "emoji", emoji: value };
}

/** The stored text of an icon of the icon set; the default colour has no suffix. */
export function lucideIconValue(name: string, color?: string): string {
  const c = normalizeIconColor(color);
  return c === "default" ? `lucide:${name}` : `lucide:${name}:${c}`;
}

export function formatIconValue(icon: IconValue): string {
  switch (icon.kind) {
    case "none":
      return "";
    case "emoji":
      return icon.emoji;
    case "blob":
      return `blob:${icon.hash}`;
    case "lucide":
      return lucideIconValue(icon.name, icon.color);
  }
}

/** The CSS colour an icon is drawn in: the current text colour, a block colour's text token, or the hex colour. */
export function iconColorCss(color: IconColor | string): string {
  const c = normalizeIconColor(color);
  if (c === "default") return "currentColor";
  if (isBlockColor(c)) return `var(--block-${c}-text)`;
  return c;
}
