// An option drawn as a coloured tag.
import type { Color } from "../types";

export function tagStyle(color: Color | undefined) {
  const c = !color || color === "default" ? "gray" : color;
  return { background: `var(--block-${c}-bg)`, color: `var(--block-${c}-text)` };
}

export function Tag({ name, color }: { name: string; color?: Color }) {
  return (
    <span className="inline-flex max-w-full items-center truncate rounded px-1.5 py-px text-[13px] leading-5" style={tagStyle(color)} data-db-tag="">
      {name || "Untitled"}
    </span>
  );
}
