// Markdown tables (with their extras comment) and HTML tables to table blocks.
import type { Table } from "mdast";
import { writeColumnColors } from "@/content/blocks/columnColors";
import { normalizeTable } from "@/content/blocks/normalizeTable";
import { isTextAlign, type JsonNode, type TextAlign } from "@/content/blocks/types";
import { InlineReader, trimInline, type ConvertContext } from "./inline";
import type { ColorEntry, Span, TableExtras } from "./tableExtras";

/** What an HTML table knows about itself, carried on the Markdown table. */
export interface HtmlTableData {
  headerRow: boolean;
  headerColumn: boolean;
  spans: Span[];
  aligns: Record<string, TextAlign>;
}

export function htmlTableData(table: Table): HtmlTableData | undefined {
  return (table.data as { qvHtml?: HtmlTableData } | undefined)?.qvHtml;
}

const colorAttrs = (e: ColorEntry | undefined) => ({ textColor: e?.text ?? null, backgroundColor: e?.background ?? null });

export function readTable(node: Table, extras: TableExtras | null, ctx: ConvertContext): JsonNode {
  const html = htmlTableData(node);
  const rows = node.children;
  const height = rows.length;
  const width = Math.max(1, ...rows.map((r) => r.children.length));

  // Merged cells: clamped to the table; single-cell and overlapping spans are ignored.
  const origin = new Map<string, [number, number]>();
  const covered = new Set<string>();
  for (const [r, c, rs0, cs0] of [...(extras?.spans ?? []), ...(html?.spans ?? [])]) {
    if (r >= height || c >= width) continue;
    const rs = Math.min(rs0, height - r);
    const cs = Math.min(cs0, width - c);
    if (rs * cs <= 1) continue;
    let overlaps = false;
    for (let y = r; y < r + rs && !overlaps; y++)
      for (let x = c; x < c + cs; x++) if (covered.has(`${y},${x}`) || origin.has(`${y},${x}`)) overlaps = true;
    if (overlaps) continue;
    origin.set(`${r},${c}`, [rs, cs]);
    for (let y = r; y < r + rs; y++) for (let x = c; x < c + cs; x++) if (y !== r || x !== c) covered.add(`${y},${x}`);
  }

  const aligns = { ...(extras?.aligns ?? {}), ...(html?.aligns ?? {}) };
  const colors = extras?.colors;
  const content: JsonNode[] = rows.map((row, r) => {
    const cells: JsonNode[] = [];
    row.children.forEach((cell, c) => {
      const key = `${r},${c}`;
      if (covered.has(key)) return;
      const [rowspan, colspan] = origin.get(key) ?? [1, 1];
      const columnAlign = node.align?.[c];
      const textAlign = aligns[key] ?? (isTextAlign(columnAlign) ? columnAlign : "left");
      const inline = trimInline(new InlineReader(ctx, true).read(cell.children));
      const out: JsonNode = {
        type: "tableCell",
        attrs: { colspan, rowspan, colwidth: null, textAlign, ...colorAttrs(colors?.cells?.[key]) },
      };
      if (inline.length) out.content = inline;
      cells.push(out);
    });
    return { type: "tableRow", attrs: colorAttrs(colors?.rows?.[String(r)]), content: cells };
  });

  const table: JsonNode = {
    type: "table",
    attrs: {
      headerRow: html?.headerRow ?? extras?.headerRow ?? true,
      headerColumn: html?.headerColumn ?? extras?.headerColumn ?? false,
      columnColors: writeColumnColors(
        (colors?.columns ?? []).map((e) => ({ text: e.text ?? null, background: e.background ?? null })),
      ),
    },
    content,
  };
  const fitted = normalizeTable(table);
  if (fitted.cutRows > 0 || fitted.cutColumns > 0) {
    ctx.options.onTableClamped?.({ cutRows: fitted.cutRows, cutColumns: fitted.cutColumns });
  }
  return fitted.table;
}
