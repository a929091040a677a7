// A CSV table as a database plan: the first column is the title, and every
// other column gets the first type that fits all of its values.

import type { Color, StatusGroup } from "@/databases";
import { TEXT_LIMIT } from "@/databases";
import { parseCsvNumber, type CurrencySymbol } from "@/content/transfer/csv-number";
import type { CellPlan, ImportWarning, PropertyPlan } from "./types";

export const CSV_MAX_COLUMNS = 100;
export const CSV_MAX_ROWS = 5000;

const OPTION_COLORS: Color[] = ["gray", "brown", "orange", "yellow", "green", "blue", "purple", "pink", "red"];
const CURRENCIES: Record<CurrencySymbol, string> = { $: "USD", "€": "EUR", "£": "GBP", "¥": "JPY" };
const TRUE_WORDS = new Set(["true", "yes", "checked", "✓", "☑"]);
const FALSE_WORDS = new Set(["false", "no", "unchecked", "☐"]);

const STAGES: Record<StatusGroup, string[]> = {
  todo: ["not started", "to do", "todo", "backlog", "open", "new", "planned", "queued", "pending", "draft", "unstarted", "triage"],
  in_progress: ["in progress", "doing", "working", "active", "in review", "review", "blocked", "started", "ongoing", "wip", "testing", "qa"],
  done: ["done", "complete", "completed", "finished", "closed", "shipped", "resolved", "archived", "cancelled", "canceled", "won't do"],
};
const STAGE_COLORS: Record<StatusGroup, Color> = { todo: "gray", in_progress: "blue", done: "green" };

function stageOf(value: string): StatusGroup | null {
  const key = value.toLowerCase().replace(/[_-]/g, " ").replace(/\s+/g, " ").trim();
  for (const group of Object.keys(STAGES) as StatusGroup[]) if (STAGES[group].includes(key)) return group;
  return null;
}

const MONTHS = "jan(?:uary)?|feb(?:ruary)?|mar(?:ch)?|apr(?:il)?|may|june?|july?|aug(?:ust)?|sep(?:t(?:ember)?)?|oct(?:ober)?|nov(?:ember)?|dec(?:ember)?";
const MONTH_DATE = new RegExp(`^(${MONTHS})\\.?\\s+(\\d{1,2}),\\s*(\\d{4})(?:\\s+\\d{1,2}:\\d{2}(?::\\d{2})?\\s*(?:[AaPp][Mm])?)?(?:\\s*\\([^)]*\\))?$`, "i");
const MONTH_INDEX = ["jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"];

const pad = (n: number) => String(n).padStart(2, "0");

function validDay(y: number, m: number, d: number): string | null {
  const date = new Date(Date.UTC(y, m - 1, d));
  if (date.getUTCFullYear() !== y || date.getUTCMonth() !== m - 1 || date.getUTCDate() !== d) return null;
  return `${String(y).padStart(4, "0")}-${pad(m)}-${pad(d)}`;
}

/** A single date as YYYY-MM-DD, or null. */
function parseDay(text: string): string | null {
  const t = text.trim();
  let m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(t);
  if (m) return validDay(+m[1], +m[2], +m[3]);
  m = /^(\d{4})-(\d{2})-(\d{2})T\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?(?:Z|[+-]\d{2}:?\d{2})?$/.exec(t);
  if (m) return validDay(+m[1], +m[2], +m[3]);
  m = MONTH_DATE.exec(t);
  if (m) return validDay(+m[3], MONTH_INDEX.indexOf(m[1].slice(0, 3).toLowerCase()) + 1, +m[2]);
  return null;
}

/** A date cell: one date, or a range joined by → or -> whose end is not before its start. */
export function parseDateCell(text: string): { start: string; end?: string } | null {
  const parts = text.split(/\s*(?:→|->)\s*/);
  if (parts.length === 1) {
    const start = parseDay(text);
    return start ? { start } : null;
  }
  if (parts.length !== 2) return null;
  const start = parseDay(parts[0]);
  const end = parseDay(parts[1]);
  return start && end && end >= start ? { start, end } : null;
}

const isUrl = (text: string) => /^https?:\/\/\S+$/i.test(text.trim());

interface Distinct {
  names: string[];
}

function distinct(values: readonly string[]): Distinct {
  const seen = new Map<string, string>();
  for (const v of values) if (!seen.has(v.toLowerCase())) seen.set(v.toLowerCase(), v);
  return { names: [...seen.values()] };
}

const colorOptions = (names: string[]) => names.map((name, i) => ({ name, color: OPTION_COLORS[i % OPTION_COLORS.length] }));

/** The property of one column, from its non-empty values. */
export function inferProperty(name: string, values: readonly string[]): PropertyPlan {
  const filled = values.map((v) => v.trim()).filter((v) => v !== "");
  if (filled.length === 0) return { name, type: "text" };
  if (filled.every((v) => TRUE_WORDS.has(v.toLowerCase()) || FALSE_WORDS.has(v.toLowerCase()))) return { name, type: "checkbox" };
  const numbers = filled.map(parseCsvNumber);
  if (numbers.every((n) => n !== null)) {
    const ns = numbers as NonNullable<(typeof numbers)[number]>[];
    const symbol = ns[0].symbol;
    if (ns.every((n) => n.percent)) return { name, type: "number", numberConfig: { format: "percent" } };
    if (symbol && ns.every((n) => n.symbol === symbol)) {
      return { name, type: "number", numberConfig: { format: "currency", currency: CURRENCIES[symbol] } };
    }
    if (ns.every((n) => !n.symbol && !n.percent) && ns.some((n) => n.commas)) return { name, type: "number", numberConfig: { format: "commas" } };
    return { name, type: "number", numberConfig: { format: "plain" } };
  }
  if (filled.every((v) => parseDateCell(v) !== null)) return { name, type: "date" };
  if (filled.every(isUrl)) return { name, type: "url" };
  const noBreaks = filled.every((v) => !/[\r\n]/.test(v));
  if (noBreaks && filled.some((v) => v.includes(","))) {
    const parts = filled.flatMap((v) => v.split(",").map((p) => p.trim()).filter(Boolean));
    const { names } = distinct(parts);
    const lengths = names.map((n) => n.length);
    const average = lengths.reduce((a, b) => a + b, 0) / Math.max(1, lengths.length);
    if (names.length >= 1 && names.length <= 20 && average <= 32 && Math.max(...lengths) <= 64) {
      return { name, type: "multi_select", options: colorOptions(names) };
    }
  }
  if (noBreaks) {
    const { names } = distinct(filled);
    const short = names.length >= 1 && names.length <= 15 && names.every((n) => n.length <= 40);
    if (short && name.trim().toLowerCase() === "status" && names.every((n) => stageOf(n) !== null)) {
      return {
        name,
        type: "status",
        options: names.map((n) => {
          const group = stageOf(n)!;
          return { name: n, color: STAGE_COLORS[group], group };
        }),
      };
    }
    if (short && filled.length >= 4) return { name, type: "select", options: colorOptions(names) };
  }
  return { name, type: "text" };
}

const cut = (text: string) => text.slice(0, TEXT_LIMIT);

/** A cell's text as the value of its property; null leaves the cell empty. */
export function cellValue(p: PropertyPlan, text: string): CellPlan | null {
  const t = text.trim();
  if (t === "") return null;
  switch (p.type) {
    case "checkbox":
      return TRUE_WORDS.has(t.toLowerCase());
    case "number":
      return parseCsvNumber(t)?.value ?? null;
    case "date":
      return parseDateCell(t);
    case "multi_select":
      return t.split(",").map((s) => s.trim()).filter(Boolean);
    case "select":
    case "status":
    case "url":
      return cut(t);
    default:
      return cut(text);
  }
}

export interface CsvDatabase {
  properties: PropertyPlan[];
  rows: { title: string; cells: Record<number, CellPlan>; source: string[] }[];
  warnings: ImportWarning[];
}

/** A database from a CSV table; `skipColumn` names a column left out (the export's "File" column). */
export function csvToDatabase(headers: readonly string[], records: readonly string[][], path: string, skipColumn = -1): CsvDatabase {
  const warnings: ImportWarning[] = [];
  if (headers.length === 0) return { properties: [{ name: "Name", type: "title" }], rows: [], warnings };
  let columns = headers.map((_, i) => i).filter((i) => i !== skipColumn);
  if (columns.length > CSV_MAX_COLUMNS) {
    warnings.push({
      code: "truncated-database",
      message: `CSV has more than ${CSV_MAX_COLUMNS} columns; omitted ${columns.length - CSV_MAX_COLUMNS} trailing column(s).`,
      path,
    });
    columns = columns.slice(0, CSV_MAX_COLUMNS);
  }
  let rows = records.filter((r) => r.some((c) => c.trim() !== ""));
  if (rows.length > CSV_MAX_ROWS) {
    warnings.push({
      code: "truncated-database",
      message: `CSV has more than ${CSV_MAX_ROWS} rows; omitted ${rows.length - CSV_MAX_ROWS} trailing row(s).`,
      path,
    });
    rows = rows.slice(0, CSV_MAX_ROWS);
  }
  const properties: PropertyPlan[] = columns.map((col, at) => {
    const header = (headers[col] ?? "").trim();
    if (at === 0) return { name: header || "Name", type: "title" };
    return inferProperty(header || `Column ${at}`, rows.map((r) => r[col] ?? ""));
  });
  return {
    properties,
    rows: rows.map((r) => {
      const cells: Record<number, CellPlan> = {};
      properties.forEach((p, at) => {
        if (at === 0) return;
        const v = cellValue(p, r[columns[at]] ?? "");
        if (v !== null) cells[at] = v;
      });
      return { title: cut((r[columns[0]] ?? "").trim()) || "Untitled", cells, source: r };
    }),
    warnings,
  };
}
