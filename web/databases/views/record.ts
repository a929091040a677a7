// Tolerant reading of view records.
import * as Y from "yjs";
import { compareByOrder } from "@/content/order";
import { viewsMap, type YRecord } from "../doc";

export type ViewType = "table" | "kanban";

export interface FilterCondition {
  id: string;
  propId: string;
  operator: string;
  value?: unknown;
}

export interface Filter {
  op: "and" | "or";
  conditions: FilterCondition[];
}

export interface Sort {
  propId: string;
  dir: "asc" | "desc";
}

export interface GroupBy {
  propId: string;
  hideEmpty?: true;
  order?: string[];
  hidden?: string[];
}

export interface ColumnEntry {
  visible: boolean;
  order?: string;
  width?: number;
}

export interface View {
  id: string;
  name: string;
  type: ViewType;
  order: string;
  filter?: Filter;
  sorts: Sort[];
  groupBy?: GroupBy;
  columns: Record<string, ColumnEntry>;
  cardOrder: Record<string, string>;
  wrap?: true;
}

const json = (v: unknown): unknown => (v instanceof Y.AbstractType ? (v as Y.Map<unknown>).toJSON() : v);
const isRecord = (v: unknown): v is Record<string, unknown> => !!v && typeof v === "object" && !Array.isArray(v);
const texts = (v: unknown): string[] | undefined =>
  Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : undefined;

export function readFilter(v: unknown): Filter | undefined {
  const r = json(v);
  if (!isRecord(r)) return undefined;
  const conditions: FilterCondition[] = [];
  if (Array.isArray(r.conditions)) {
    for (const c of r.conditions) {
      if (!isRecord(c) || typeof c.propId !== "string" || typeof c.operator !== "string") continue;
      const cond: FilterCondition = { id: typeof c.id === "string" ? c.id : "", propId: c.propId, operator: c.operator };
      if (c.value !== undefined) cond.value = c.value;
      conditions.push(cond);
    }
  }
  return { op: r.op === "or" ? "or" : "and", conditions };
}

export function readSorts(v: unknown): Sort[] {
  const r = json(v);
  if (!Array.isArray(r)) return [];
  const out: Sort[] = [];
  for (const s of r) {
    if (isRecord(s) && typeof s.propId === "string") out.push({ propId: s.propId, dir: s.dir === "desc" ? "desc" : "asc" });
  }
  return out;
}

export function readGroupBy(v: unknown): GroupBy | undefined {
  const r = json(v);
  if (!isRecord(r) || typeof r.propId !== "string") return undefined;
  const g: GroupBy = { propId: r.propId };
  if (r.hideEmpty === true) g.hideEmpty = true;
  const order = texts(r.order);
  if (order) g.order = order;
  const hidden = texts(r.hidden);
  if (hidden) g.hidden = hidden;
  return g;
}

function readColumns(v: unknown): Record<string, ColumnEntry> {
  const out: Record<string, ColumnEntry> = {};
  const r = json(v);
  if (!isRecord(r)) return out;
  for (const [id, c] of Object.entries(r)) {
    if (!isRecord(c)) continue;
    const entry: ColumnEntry = { visible: c.visible !== false };
    if (typeof c.order === "string" && c.order !== "") entry.order = c.order;
    if (typeof c.width === "number" && Number.isFinite(c.width)) entry.width = c.width;
    out[id] = entry;
  }
  return out;
}

function readCardOrder(v: unknown): Record<string, string> {
  const out: Record<string, string> = {};
  if (v instanceof Y.Map) {
    v.forEach((k, id) => {
      if (typeof k === "string") out[id] = k;
    });
  } else if (isRecord(v)) {
    for (const [id, k] of Object.entries(v)) if (typeof k === "string") out[id] = k;
  }
  return out;
}

export function readView(id: string, m: YRecord): View {
  const view: View = {
    id,
    name: typeof m.get("name") === "string" ? (m.get("name") as string) : "",
    type: m.get("type") === "kanban" ? "kanban" : "table",
    order: typeof m.get("order") === "string" ? (m.get("order") as string) : "",
    sorts: readSorts(m.get("sorts")),
    columns: readColumns(m.get("columns")),
    cardOrder: readCardOrder(m.get("cardOrder")),
  };
  const filter = m.has("filter") ? readFilter(m.get("filter")) : undefined;
  if (filter) view.filter = filter;
  const groupBy = readGroupBy(m.get("groupBy"));
  if (groupBy) view.groupBy = groupBy;
  if (m.get("wrap") === true) view.wrap = true;
  return view;
}

export function readViewList(doc: Y.Doc): View[] {
  const out: View[] = [];
  viewsMap(doc).forEach((m, id) => {
    if (m instanceof Y.Map) out.push(readView(id, m));
  });
  return out.sort(compareByOrder);
}
