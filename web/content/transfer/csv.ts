// CSV as spreadsheets read and write it: comma-separated, quoted fields,
// CRLF between records.

// The text's first field is also quoted when it starts with U+FEFF, which
// readers would otherwise take for a byte-order mark and drop.
function quoteField(field: string, first: boolean): string {
  const needs = /[",\r\n]/.test(field) || (first && field.charCodeAt(0) === 0xfeff);
  return needs ? `"${field.replace(/"/g, '""')}"` : field;
}

/** The CSV text of a header row (when given) and data rows; every row is padded to the widest of header and row. */
export function writeCsv(headers: readonly string[] | null, rows: readonly (readonly string[])[]): string {
  const width = headers?.length ?? 0;
  const lines: string[] = [];
  const line = (cells: readonly string[]) => cells.map((c, i) => quoteField(c, lines.length === 0 && i === 0)).join(",");
  if (headers && headers.length > 0) lines.push(line(headers));
  for (const row of rows) {
    lines.push(line(row.length < width ? [...row, ...Array<string>(width - row.length).fill("")] : row));
  }
  return lines.length === 0 ? "" : lines.join("\r\n") + "\r\n";
}

/** All records of a CSV text, each a list of fields. */
export function parseCsvRecords(text: string): string[][] {
  const src = text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
  const records: string[][] = [];
  let record: string[] = [];
  let field = "";
  let pending = false; // something was read since the last record ended
  let i = 0;
  const n = src.length;
  while (i < n) {
    const c = src[i];
    if (c === '"' && field === "") {
      // Quoted field: runs to the closing quote; "" inside stands for one quote.
      i++;
      pending = true;
      while (i < n) {
        if (src[i] === '"') {
          if (src[i + 1] === '"') (field += '"'), (i += 2);
          else {
            i++;
            break;
          }
        } else field += src[i++];
      }
      continue;
    }
    if (c === ",") {
      record.push(field);
      field = "";
      pending = true;
      i++;
      continue;
    }
    if (c === "\r" || c === "\n") {
      record.push(field);
      records.push(record);
      record = [];
      field = "";
      pending = false;
      i += c === "\r" && src[i + 1] === "\n" ? 2 : 1;
      continue;
    }
    field += c;
    pending = true;
    i++;
  }
  if (pending) {
    record.push(field);
    records.push(record);
  }
  return records;
}

export interface CsvTable {
  headers: string[];
  rows: string[][];
}

/** The first record as the header and the rest as rows, shorter rows padded with empty fields. */
export function readCsv(text: string): CsvTable {
  const [headers = [], ...rest] = parseCsvRecords(text);
  const rows = rest.map((row) => (row.length < headers.length ? [...row, ...Array<string>(headers.length - row.length).fill("")] : row));
  return { headers, rows };
}
