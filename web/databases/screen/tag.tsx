// An option drawn as a coloured tag.
import type { Color } from "../types";

export function tagStyle(color: Color | undefined) {
  const c = !color || color === "default" ? "gray" : color;
  return { background: `var(--block-${c}-bg)`, color: `var(--block-${c}-text)` };
}

// The long name is cut inside, by a plain box: a clip with the rounded corners
// is a masked clip for the engine to paint, and a table shows two tags a row.
export function Tag({ name, color }: { name: string; color?: Color }) {
  return (
    <span className="inline-flex max-w-full items-center rounded px-1.5 py-px text-[13px] leading-5" style={tagStyle(color)} data-db-tag="">
      <span className="min-w-0 truncate">{name || "Untitled"}</span>
    </span>
  );
}
