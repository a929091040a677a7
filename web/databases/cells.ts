// Reading, checking, showing and parsing cell values by property type.
import { endsBeforeStart, formatDateEnd, isDateEnd } from "./dates";
import { formatNumber, parseNumberText } from "./numbers";
import { taskTimes } from "./task-stage";
import { foldText, joinLines } from "./text";
import {
  DatabaseError,
  isReadOnlyType,
  TEXT_LIMIT,
  type CellValue,
  type DateValue,
  type Property,
  type SnapshotRow,
} from "./types";

const iso = (ms: number): string => new Date(ms).toISOString();
const nonEmptyText = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);

function distinctTexts(v: unknown): string[] {
  if (!Array.isArray(v)) return [];
  const out: string[] = [];
  for (const x of v) if (typeof x === "string" && x !== "" && !out.includes(x)) out.push(x);
  return out;
}

/** {start, end?} when the start is a valid day or instant; an invalid end is dropped. */
export function readDate(v: unknown): DateValue | null {
  if (!v || typeof v !== "object") return null;
  const r = v as Record<string, unknown>;
  if (!isDateEnd(r.start)) return null;
  return isDateEnd(r.end) ? { start: r.start, end: r.end } : { start: r.start };
}

const hasOption = (p: Property, id: unknown): id is string =>
  typeof id === "string" && p.options.some((o) => o.id === id);

/** The row's checked value for the property, or null; computed types are derived from the row. */
export function readCell(p: Property, row: SnapshotRow): CellValue | null {
  switch (p.type) {
    case "created_time":
      return row.createdAt > 0 ? { start: iso(row.createdAt) } : null;
    case "edited_time":
      return row.editedAt > 0 ? { start: iso(row.editedAt) } : null;
    case "started_time":
    case "completed_time": {
      const t = taskTimes(p.task, row);
      const at = p.type === "started_time" ? t.startedAt : t.doneAt;
      return at !== undefined ? { start: iso(at) } : null;
    }
    case "unique_id":
      return row.number ?? null;
    case "created_by":
      return row.createdBy ? [row.createdBy] : null;
    case "edited_by":
      return row.editedBy ? [row.editedBy] : null;
    default:
      return readStored(p, row.cells[p.id]);
  }
}

/** A stored value read as the property's type (for stored types), or null. */
export function readStored(p: Property, v: unknown): CellValue | null {
  switch (p.type) {
    case "title":
    case "text":
    case "url":
      return nonEmptyText(v);
    case "number":
      return typeof v === "number" && Number.isFinite(v) ? v : null;
    case "select":
    case "status":
      return hasOption(p, v) ? v : null;
    case "multi_select": {
      const ids = distinctTexts(v).filter((id) => hasOption(p, id));
      return ids.length ? ids : null;
    }
    case "person": {
      const ids = distinctTexts(v);
      return ids.length ? ids : null;
    }
    case "date":
      return readDate(v);
    case "checkbox":
      return v === true;
    default:
      return null;
  }
}

/** Whether a read value counts as a value (null, false, "" and [] do not). */
export function hasValue(v: unknown): boolean {
  if (v === null || v === undefined || v === false || v === "") return false;
  return !(Array.isArray(v) && v.length === 0);
}

function invalid(p: Property): DatabaseError {
  return new DatabaseError(`Invalid ${p.type} value`);
}

function checkLength(text: string): void {
  if (text.length > TEXT_LIMIT) throw new RangeError(`Text is over ${TEXT_LIMIT} characters`);
}

/**
 * The value as it is stored, or null for no value; throws a DatabaseError for a
 * value that does not fit and a RangeError for a text over the limit.
 */
export function validateCell(p: Property, value: unknown): CellValue | null {
  if (isReadOnlyType(p.type)) throw new DatabaseError(`${p.type} cells are read-only`);
  if (value === null || value === undefined) return null;
  switch (p.type) {
    case "title":
    case "text":
      if (typeof value !== "string") throw invalid(p);
      checkLength(value);
      return value === "" ? null : value;
    case "url": {
      if (typeof value !== "string") throw invalid(p);
      checkLength(value);
      const t = value.trim();
      return t === "" ? null : t;
    }
    case "number":
      if (typeof value !== "number" || !Number.isFinite(value)) throw invalid(p);
      return value;
    case "select":
    case "status":
      if (!hasOption(p, value)) throw invalid(p);
      return value;
    case "multi_select": {
      if (!Array.isArray(value)) throw invalid(p);
      const ids = distinctTexts(value);
      if (!ids.every((id) => hasOption(p, id))) throw invalid(p);
      return ids.length ? ids : null;
    }
    case "person": {
      if (!Array.isArray(value)) throw invalid(p);
      const ids = distinctTexts(value);
      return ids.length ? ids : null;
    }
    case "date": {
      if (!value || typeof value !== "object") throw invalid(p);
      const r = value as Record<string, unknown>;
      if (!isDateEnd(r.start)) throw invalid(p);
      if (r.end === undefined || r.end === null) return { start: r.start };
      if (!isDateEnd(r.end) || endsBeforeStart(r.start, r.end)) throw invalid(p);
      return { start: r.start, end: r.end };
    }
    case "checkbox":
      if (typeof value !== "boolean") throw invalid(p);
      return value ? true : null;
    default:
      throw invalid(p);
  }
}

export interface FormatOptions {
  locale?: string;
  timeZone?: string;
  userName?: (id: string) => string | undefined;
}

const optionName = (p: Property, id: string): string => p.options.find((o) => o.id === id)?.name ?? "";

/** The unique id key: prefix, "-" and the number, or the number alone. */
export function formatRowKey(prefix: string | undefined, n: number): string {
  return prefix ? `${prefix}-${n}` : String(n);
}

/** The display text of a read value. */
export function formatCell(p: Property, value: CellValue | null, opts: FormatOptions = {}): string {
  const locale = opts.locale ?? "en-US";
  if (p.type === "checkbox") return value === true ? "Yes" : "No";
  if (value === null || value === undefined) return "";
  switch (p.type) {
    case "unique_id":
      return typeof value === "number" ? formatRowKey(p.prefix, value) : "";
    case "number":
      return typeof value === "number" ? formatNumber(value, p.number, locale) : "";
    case "select":
    case "status":
      return typeof value === "string" ? optionName(p, value) : "";
    case "multi_select":
      return Array.isArray(value)
        ? value
            .filter((id) => p.options.some((o) => o.id === id))
            .map((id) => optionName(p, id))
            .join(", ")
        : "";
    case "date":
    case "created_time":
    case "edited_time":
    case "started_time":
    case "completed_time":
      return typeof value === "object" && !Array.isArray(value) ? formatDateValue(value, locale, opts.timeZone) : "";
    case "person":
    case "created_by":
    case "edited_by":
      return Array.isArray(value) ? value.map((id) => opts.userName?.(id) ?? id).join(", ") : "";
    default:
      return typeof value === "string" ? value : String(value);
  }
}

export function formatDateValue(v: DateValue, locale = "en-US", timeZone = "UTC"): string {
  const start = formatDateEnd(v.start, locale, timeZone);
  return v.end ? `${start} → ${formatDateEnd(v.end, locale, timeZone)}` : start;
}

export type ParseResult =
  | { ok: true; value: CellValue | null; truncated?: true }
  | { ok: false; reason: ParseFailure; unknown?: string[] };

export type ParseFailure =
  | "read-only"
  | "invalid-number"
  | "unknown-option"
  | "invalid-date"
  | "invalid-checkbox"
  | "unknown-user";

export interface ParseOptions {
  locale?: string;
  userByName?: (name: string) => string | undefined;
}

const TRUE_WORDS = new Set(["true", "yes", "y", "1", "checked", "x", "✓"]);
const FALSE_WORDS = new Set(["false", "no", "n", "0", "unchecked", ""]);

/** true, false, or null when the text is not a checkbox word. */
export function checkboxWord(text: string): boolean | null {
  const t = text.trim().toLowerCase();
  if (TRUE_WORDS.has(t)) return true;
  if (FALSE_WORDS.has(t)) return false;
  return null;
}

/** The comma-separated parts of a text, trimmed, empty ones dropped. */
export function splitList(text: string): string[] {
  return text
    .split(",")
    .map((s) => s.trim())
    .filter((s) => s !== "");
}

export function findOptionByName(p: Property, name: string): string | undefined {
  const f = foldText(name.trim());
  return p.options.find((o) => foldText(o.name) === f)?.id;
}

const RANGE_SPLIT = /\s*(?:→|->)\s*/;

/** The value a typed or pasted text stands for in the property, or why it is refused. */
export function parseCellText(p: Property, text: string, opts: ParseOptions = {}): ParseResult {
  if (isReadOnlyType(p.type)) return { ok: false, reason: "read-only" };
  switch (p.type) {
    case "title":
    case "url":
    case "text": {
      let t = p.type === "text" ? text : joinLines(text);
      if (p.type === "url") t = t.trim();
      if (t.length > TEXT_LIMIT) return { ok: true, value: t.slice(0, TEXT_LIMIT), truncated: true };
      return { ok: true, value: t === "" ? null : t };
    }
    case "number": {
      if (text.trim() === "") return { ok: true, value: null };
      const n = parseNumberText(text, opts.locale);
      return n === null ? { ok: false, reason: "invalid-number" } : { ok: true, value: n };
    }
    case "select":
    case "status": {
      const t = text.trim();
      if (t === "") return { ok: true, value: null };
      const id = findOptionByName(p, t);
      return id ? { ok: true, value: id } : { ok: false, reason: "unknown-option", unknown: [t] };
    }
    case "multi_select": {
      const parts = splitList(text);
      const ids: string[] = [];
      const unknown: string[] = [];
      for (const part of parts) {
        const id = findOptionByName(p, part);
        if (id === undefined) unknown.push(part);
        else if (!ids.includes(id)) ids.push(id);
      }
      if (unknown.length) return { ok: false, reason: "unknown-option", unknown };
      return { ok: true, value: ids.length ? ids : null };
    }
    case "date": {
      const t = text.trim();
      if (t === "") return { ok: true, value: null };
      const parts = t.split(RANGE_SPLIT);
      if (parts.length > 2 || !parts.every(isDateEnd)) return { ok: false, reason: "invalid-date" };
      if (parts.length === 1) return { ok: true, value: { start: parts[0] } };
      if (endsBeforeStart(parts[0], parts[1])) return { ok: false, reason: "invalid-date" };
      return { ok: true, value: { start: parts[0], end: parts[1] } };
    }
    case "checkbox": {
      const b = checkboxWord(text);
      return b === null ? { ok: false, reason: "invalid-checkbox" } : { ok: true, value: b };
    }
    case "person": {
      const ids: string[] = [];
      const unknown: string[] = [];
      for (const part of splitList(text)) {
        const id = opts.userByName?.(part);
        if (id === undefined) unknown.push(part);
        else if (!ids.includes(id)) ids.push(id);
      }
      if (unknown.length) return { ok: false, reason: "unknown-user", unknown };
      return { ok: true, value: ids.length ? ids : null };
    }
    default:
      return { ok: false, reason: "read-only" };
  }
}
