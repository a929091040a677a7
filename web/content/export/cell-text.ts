// A database cell as exported text, and as a front-matter value of a row.
import { readCell, formatRowKey, type Property, type SnapshotRow } from "@/databases";
import type { DateValue } from "@/databases";
import type { FrontMatterValue } from "@/content/transfer/front-matter";

const optionName = (p: Property, id: string): string => p.options.find((o) => o.id === id)?.name ?? "";

/** The display text of a cell: checkboxes as true or false, options by name, dates as start or "start -> end". */
export function cellDisplayText(p: Property, row: SnapshotRow): string {
  const value = readCell(p, row);
  if (p.type === "checkbox") return value === true ? "true" : "false";
  if (value === null || value === undefined) return "";
  switch (p.type) {
    case "unique_id":
      return typeof value === "number" ? formatRowKey(p.prefix, value) : "";
    case "select":
    case "status":
      return typeof value === "string" ? optionName(p, value) : "";
    case "multi_select":
      return Array.isArray(value) ? value.map((id) => optionName(p, id)).filter(Boolean).join(", ") : "";
    case "date":
    case "created_time":
    case "edited_time":
    case "started_time":
    case "completed_time": {
      const d = value as DateValue;
      if (typeof d !== "object" || typeof d.start !== "string") return "";
      return p.type === "date" && d.end ? `${d.start} -> ${d.end}` : d.start;
    }
    case "person":
    case "created_by":
    case "edited_by":
      return Array.isArray(value) ? value.join(", ") : "";
    default:
      return typeof value === "string" ? value : String(value);
  }
}

/** A row's cell in its page's front matter; undefined leaves the key out. */
export function cellFrontMatter(p: Property, row: SnapshotRow): FrontMatterValue | undefined {
  const value = readCell(p, row);
  if (p.type === "checkbox") return value === true;
  if (p.type === "number") return typeof value === "number" ? value : undefined;
  if (p.type === "multi_select") {
    const names = Array.isArray(value) ? value.map((id) => optionName(p, id)).filter(Boolean) : [];
    return names.length ? names : undefined;
  }
  const text = cellDisplayText(p, row);
  return text === "" ? undefined : text;
}
