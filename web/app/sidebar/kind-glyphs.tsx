// A kind's icon (folder, database, canvas, journal day, page) for the many rows
// of the sidebar tree, drawn from one set of symbols that the tree holds: a
// row then holds a two-element <svg><use/></svg> instead of building the whole
// icon again.
import { CalendarDays, FileText, Folder, PenTool, Table, type LucideIcon } from "lucide-react";
import type { IndexNode } from "@/content/index-doc";
import { strokeFor } from "./node-icon";

const GLYPHS: [string, LucideIcon][] = [
  ["folder", Folder],
  ["database", Table],
  ["canvas", PenTool],
  ["journal", CalendarDays],
  ["page", FileText],
];

const SIZE = 16;

type GlyphNode = Pick<IndexNode, "kind" | "mode" | "journalDate">;

/** The symbol a node without an icon of its own shows (as the node icon's fallback does). */
export function kindGlyph(node: GlyphNode): string {
  return node.kind === "folder" ? "folder" : node.kind === "database" ? "database" : node.mode === "canvas" ? "canvas" : node.journalDate ? "journal" : "page";
}

/** The symbols, under ids starting with `prefix`; kept out of the layout. */
export function KindGlyphs({ prefix }: { prefix: string }) {
  return (
    <svg aria-hidden width={0} height={0} style={{ position: "absolute" }}>
      {GLYPHS.map(([name, Icon]) => (
        <symbol key={name} id={`${prefix}-${name}`} viewBox="0 0 24 24">
          <Icon strokeWidth={strokeFor(SIZE)} />
        </symbol>
      ))}
    </svg>
  );
}

export function KindGlyph({ prefix, node }: { prefix: string; node: GlyphNode }) {
  return (
    <svg aria-hidden width={SIZE} height={SIZE} className="shrink-0 text-muted-foreground">
      <use href={`#${prefix}-${kindGlyph(node)}`} />
    </svg>
  );
}
