// The table extras comment written before a Markdown table:
// "<!-- qv:table {json} -->" with header flags, merged cells, colors and alignments.
import { colorOrNull, type ColorName } from "@/content/blocks/colors";
import { isTextAlign, type TextAlign } from "@/content/blocks/types";

export interface ColorEntry {
  text?: ColorName;
  background?: ColorName;
}

export type Span = [row: number, column: number, rowspan: number, colspan: number];

export interface TableExtras {
  headerRow?: boolean;
  headerColumn?: boolean;
  spans?: Span[];
  colors?: {
    columns?: ColorEntry[];
    rows?: Record<string, ColorEntry>;
    cells?: Record<string, ColorEntry>;
  };
  aligns?: Record<string, TextAlign>;
}

const COMMENT = /^<!--\s*qv:table\s+([\s\S]*?)\s*-->\s*$/;

export function isTableExtrasComment(html: string): boolean {
  return COMMENT.test(html.trim());
}

const isRecord = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === "object" && !Array.isArray(v);
const whole = (v: unknown): number | null => (typeof v === "number" && Number.isInteger(v) && v >= 0 ? v : null);

export function readColorEntry(v: unknown): ColorEntry {
  const out: ColorEntry = {};
  if (!isRecord(v)) return out;
  const text = colorOrNull(v.text);
  const background = colorOrNull(v.background);
  if (text) out.text = text;
  if (background) out.background = background;
  return out;
}

function readColorRecord(v: unknown): Record<string, ColorEntry> | undefined {
  if (!isRecord(v)) return undefined;
  return Object.fromEntries(Object.entries(v).map(([k, e]) => [k, readColorEntry(e)]));
}

/** The extras a comment holds, or null when it is not a readable extras comment. */
export function readTableExtras(html: string): TableExtras | null {
  const m = COMMENT.exec(html.trim());
  if (!m) return null;
  let json: unknown;
  try {
    json = JSON.parse(m[1]);
  } catch {
    return null;
  }
  if (!isRecord(json)) return null;
  const out: TableExtras = {};
  if (typeof json.headerRow === "boolean") out.headerRow = json.headerRow;
  if (typeof json.headerColumn === "boolean") out.headerColumn = json.headerColumn;
  if (Array.isArray(json.spans)) {
    out.spans = json.spans.flatMap((s): Span[] => {
      if (!Array.isArray(s) || s.length !== 4) return [];
      const [r, c, rs, cs] = s.map(whole);
      return r !== null && c !== null && rs !== null && cs !== null && rs >= 1 && cs >= 1 ? [[r, c, rs, cs]] : [];
    });
  }
  if (isRecord(json.colors)) {
    const colors = json.colors;
    out.colors = {
      columns: Array.isArray(colors.columns) ? colors.columns.map(readColorEntry) : undefined,
      rows: readColorRecord(colors.rows),
      cells: readColorRecord(colors.cells),
    };
  }
  if (isRecord(json.aligns)) {
    out.aligns = Object.fromEntries(Object.entries(json.aligns).filter(([, a]) => isTextAlign(a))) as Record<string, TextAlign>;
  }
  return out;
}

/** The comment for the extras, or null when none is needed. */
export function writeTableExtras(extras: TableExtras): string | null {
  const out: Record<string, unknown> = {};
  if (extras.headerRow === false) out.headerRow = false;
  if (extras.headerColumn === true) out.headerColumn = true;
  if (extras.spans?.length) out.spans = extras.spans;
  const colors: Record<string, unknown> = {};
  if (extras.colors?.columns?.some((e) => e.text || e.background)) colors.columns = extras.colors.columns;
  if (extras.colors?.rows && Object.keys(extras.colors.rows).length) colors.rows = extras.colors.rows;
  if (extras.colors?.cells && Object.keys(extras.colors.cells).length) colors.cells = extras.colors.cells;
  if (Object.keys(colors).length) out.colors = colors;
  if (extras.aligns && Object.keys(extras.aligns).length) out.aligns = extras.aligns;
  if (Object.keys(out).length === 0) return null;
  // "--" would end the comment early; JSON never needs it outside strings.
  return `<!-- qv:table ${JSON.stringify(out).replace(/--/g, "-\\u002d")} -->`;
}
