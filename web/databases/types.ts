// Shapes of the database document as every reader sees it: property types,
// options, colours, status groups, snapshot rows and the snapshot.
import type { Cover } from "@/content/index-doc";

export const PROPERTY_TYPES = [
  "title",
  "text",
  "number",
  "select",
  "multi_select",
  "status",
  "date",
  "checkbox",
  "person",
  "url",
  "created_time",
  "created_by",
  "edited_time",
  "edited_by",
  "started_time",
  "completed_time",
  "unique_id",
] as const;

export type PropertyType = (typeof PROPERTY_TYPES)[number];

export const TYPE_LABELS: Record<PropertyType, string> = {
  title: "Title",
  text: "Text",
  number: "Number",
  select: "Select",
  multi_select: "Multi-select",
  status: "Status",
  date: "Date",
  checkbox: "Checkbox",
  person: "Person",
  url: "URL",
  created_time: "Created time",
  created_by: "Created by",
  edited_time: "Last edited time",
  edited_by: "Last edited by",
  started_time: "Started on",
  completed_time: "Completed on",
  unique_id: "Unique ID",
};

/** The types a "Property type" menu offers (every type but the title). */
export const MENU_TYPES: readonly PropertyType[] = PROPERTY_TYPES.filter((t) => t !== "title");

export const READ_ONLY_TYPES: ReadonlySet<PropertyType> = new Set<PropertyType>([
  "created_time",
  "created_by",
  "edited_time",
  "edited_by",
  "started_time",
  "completed_time",
  "unique_id",
]);

export const OPTION_TYPES: ReadonlySet<PropertyType> = new Set<PropertyType>(["select", "multi_select", "status"]);
export const TEXT_TYPES: ReadonlySet<PropertyType> = new Set<PropertyType>(["title", "text", "url"]);
export const DATE_TYPES: ReadonlySet<PropertyType> = new Set<PropertyType>([
  "date",
  "created_time",
  "edited_time",
  "started_time",
  "completed_time",
]);
export const PERSON_TYPES: ReadonlySet<PropertyType> = new Set<PropertyType>(["person", "created_by", "edited_by"]);

export const isPropertyType = (v: unknown): v is PropertyType =>
  typeof v === "string" && (PROPERTY_TYPES as readonly string[]).includes(v);
export const isReadOnlyType = (t: PropertyType): boolean => READ_ONLY_TYPES.has(t);
export const isOptionType = (t: PropertyType): boolean => OPTION_TYPES.has(t);

export const COLORS = ["default", "gray", "brown", "orange", "yellow", "green", "blue", "purple", "pink", "red"] as const;
export type Color = (typeof COLORS)[number];
export const isColor = (v: unknown): v is Color => typeof v === "string" && (COLORS as readonly string[]).includes(v);

export const STATUS_GROUPS = ["todo", "in_progress", "done"] as const;
export type StatusGroup = (typeof STATUS_GROUPS)[number];
export const STATUS_GROUP_LABELS: Record<StatusGroup, string> = {
  todo: "To-do",
  in_progress: "In progress",
  done: "Complete",
};
export const isStatusGroup = (v: unknown): v is StatusGroup =>
  typeof v === "string" && (STATUS_GROUPS as readonly string[]).includes(v);

export const NUMBER_FORMATS = ["plain", "commas", "percent", "currency"] as const;
export type NumberFormat = (typeof NUMBER_FORMATS)[number];
export const isNumberFormat = (v: unknown): v is NumberFormat =>
  typeof v === "string" && (NUMBER_FORMATS as readonly string[]).includes(v);

export interface NumberSettings {
  format: NumberFormat;
  currency?: string;
}

export interface PropertyOption {
  id: string;
  name: string;
  color: Color;
  order: string;
  group?: StatusGroup;
}

export interface Property {
  id: string;
  name: string;
  type: PropertyType;
  order: string;
  number?: NumberSettings;
  /** Options sorted by order, then id; empty for types without options. */
  options: PropertyOption[];
  prefix?: string;
  /** On "Started on" and "Completed on": the current task property. */
  task?: Property;
}

/** A date cell: each end a day (YYYY-MM-DD) or a UTC instant. */
export interface DateValue {
  start: string;
  end?: string;
}

export type CellValue = string | number | boolean | string[] | DateValue;

export interface SnapshotRow {
  id: string;
  order: string;
  icon?: string;
  cover?: Cover;
  createdAt: number;
  createdBy: string;
  editedAt: number;
  editedBy: string;
  trashedAt?: number;
  trashedBy?: string;
  startedAt?: number;
  doneAt?: number;
  number?: number;
  /** Stored cell values by property id, the title included; not yet checked. */
  cells: Record<string, unknown>;
}

/** A database failure with a message written for the user. */
export class DatabaseError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "DatabaseError";
  }
}

/** Longest text a text, title or URL cell holds. */
export const TEXT_LIMIT = 10000;
/** Highest unique number a row can have. */
export const MAX_ROW_NUMBER = 2147483647;
