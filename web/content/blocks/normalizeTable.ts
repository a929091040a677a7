// Fitting a table that arrives from outside the editor into the table limits
// and a regular grid.
import type { JsonNode } from "./types";

export const MAX_TABLE_ROWS = 1000;
export const MAX_TABLE_COLUMNS = 100;

export interface NormalizedTable {
  table: JsonNode;
  cutRows: number;
  cutColumns: number;
}

export function emptyTableCell(): JsonNode {
  return {
    type: "tableCell",
    attrs: { colspan: 1, rowspan: 1, colwidth: null, textAlign: "left", textColor: null, backgroundColor: null },
  };
}

function spanOf(value: unknown): number {
  const n = typeof value === "number" ? Math.floor(value) : Number.parseInt(String(value ?? ""), 10);
  return Number.isFinite(n) && n >= 1 ? n : 1;
}

interface Placed {
  col: number;
  cell: JsonNode;
}

export function normalizeTable(
  table: JsonNode,
  rowLimit = MAX_TABLE_ROWS,
  columnLimit = MAX_TABLE_COLUMNS,
): NormalizedTable {
  const allRows = (table.content ?? []).filter((r) => r.type === "tableRow");
  const rows = allRows.slice(0, rowLimit);
  const cutRows = allRows.length - rows.length;

  // occupied[r][c]: a grid place taken by a cell placed earlier.
  const occupied: Uint8Array[] = rows.map(() => new Uint8Array(columnLimit));
  const placed: Placed[][] = rows.map(() => []);
  let fullWidth = 0;
  let placedWidth = 0;

  rows.forEach((row, r) => {
    let col = 0;
    for (const cell of row.content ?? []) {
      if (cell.type !== "tableCell") continue;
      while (col < columnLimit && occupied[r][col]) col++;
      const attrs = cell.attrs ?? {};
      const wantCols = spanOf(attrs.colspan);
      fullWidth = Math.max(fullWidth, col + wantCols);
      if (col >= columnLimit) {
        col += wantCols;
        continue;
      }
      let colspan = Math.min(wantCols, columnLimit - col);
      for (let c = col + 1; c < col + colspan; c++) {
        if (occupied[r][c]) {
          colspan = c - col;
          break;
        }
      }
      let rowspan = Math.min(spanOf(attrs.rowspan), rows.length - r);
      for (let rr = r + 1; rr < r + rowspan; rr++) {
        let blocked = false;
        for (let c = col; c < col + colspan; c++) if (occupied[rr][c]) blocked = true;
        if (blocked) {
          rowspan = rr - r;
          break;
        }
      }
      for (let rr = r; rr < r + rowspan; rr++) occupied[rr].fill(1, col, col + colspan);
      const colwidth = Array.isArray(attrs.colwidth) && attrs.colwidth.length === colspan ? attrs.colwidth : null;
      placedWidth = Math.max(placedWidth, col + colspan);
      placed[r].push({ col, cell: { ...cell, attrs: { ...attrs, colspan, rowspan, colwidth } } });
      col += colspan;
    }
  });

  const width = Math.max(1, placedWidth);
  const content = rows.map((row, r) => {
    const cells = [...placed[r]];
    for (let c = 0; c < width; c++) if (!occupied[r][c]) cells.push({ col: c, cell: emptyTableCell() });
    cells.sort((a, b) => a.col - b.col);
    if (cells.length === 0) cells.push({ col: 0, cell: emptyTableCell() });
    return { ...row, content: cells.map((p) => p.cell) };
  });
  if (content.length === 0) content.push({ type: "tableRow", attrs: { textColor: null, backgroundColor: null }, content: [emptyTableCell()] });

  return {
    table: { ...table, content },
    cutRows,
    cutColumns: Math.max(0, fullWidth - columnLimit),
  };
}
