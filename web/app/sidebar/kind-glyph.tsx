// A node kind's icon (folder, database, canvas, journal day, page) as one
// element painted through a CSS mask, for the sidebar tree: a long tree mounts
// and redraws many rows at once, and an SVG with its shapes is several
// elements per row. The masks are the icon set's own shapes, made once.
import * as folderIcon from "lucide-react/icons/folder";
import * as tableIcon from "lucide-react/icons/table";
import * as penToolIcon from "lucide-react/icons/pen-tool";
import * as calendarDaysIcon from "lucide-react/icons/calendar-days";
import * as fileTextIcon from "lucide-react/icons/file-text";
import { cn } from "@/app/kit/cn";
import { fallbackIconOf, strokeFor, type FallbackIcon, type IconNode } from "./node-icon";

type Shapes = readonly (readonly [string, Record<string, string>])[];

/** The icon set's modules carry their shapes beside the component. */
const shapesOf = (module: unknown): Shapes => (module as { __iconData?: { node?: Shapes } }).__iconData?.node ?? [];

const SHAPES: Record<FallbackIcon, Shapes> = {
  folder: shapesOf(folderIcon),
  database: shapesOf(tableIcon),
  canvas: shapesOf(penToolIcon),
  journal: shapesOf(calendarDaysIcon),
  page: shapesOf(fileTextIcon),
};

const escapeAttr = (v: string) => v.replace(/&/g, "&amp;").replace(/"/g, "&quot;").replace(/</g, "&lt;");

/** The icon as an SVG document of the icon set's 24-unit grid, stroked in black (the mask's opaque part). */
export function glyphSvg(icon: FallbackIcon, stroke: number): string {
  const body = SHAPES[icon]
    .map(([tag, attrs]) => {
      const list = Object.entries(attrs)
        .filter(([name]) => name !== "key")
        .map(([name, value]) => `${name}="${escapeAttr(String(value))}"`);
      return `<${tag} ${list.join(" ")}/>`;
    })
    .join("");
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#000" stroke-width="${stroke}" ` +
    `stroke-linecap="round" stroke-linejoin="round">${body}</svg>`
  );
}

const SIZE = 16;
let installed = false;

/** The masks, one rule per icon, in one style sheet added on first use. */
function install(): void {
  if (installed || typeof document === "undefined") return;
  installed = true;
  const style = document.createElement("style");
  style.dataset.kindGlyphs = "";
  style.textContent = (Object.keys(SHAPES) as FallbackIcon[])
    .map((icon) => {
      const url = `url("data:image/svg+xml,${encodeURIComponent(glyphSvg(icon, strokeFor(SIZE)))}")`;
      return `[data-glyph="${icon}"]{-webkit-mask:${url} center/100% 100% no-repeat;mask:${url} center/100% 100% no-repeat}`;
    })
    .join("\n");
  document.head.append(style);
}

/** The kind's icon of a node without an icon of its own, 16 px, in the muted text colour. */
export function KindGlyph({ node, className }: { node: IconNode; className?: string }) {
  install();
  return <span aria-hidden data-glyph={fallbackIconOf(node)} className={cn("inline-block size-4 shrink-0 bg-current text-muted-foreground", className)} />;
}
