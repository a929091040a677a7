// View settings as the assistant reads and writes them: property and option
// names instead of ids.
import { newId } from "@/content/ids";
import { isDateEnd } from "../dates";
import { STATUS_GROUPS, isStatusGroup, type Property } from "../types";
import { viewColumns } from "../views/columns";
import { NONE_GROUP } from "../views/group";
import { GROUPABLE_TYPES, isGroupable, MAX_CONDITIONS, MAX_SORTS } from "../views/ops";
import { isPeriod, operatorsFor, PERIODS } from "../views/operators";
import type { Filter, FilterCondition, GroupBy, Sort, View } from "../views/record";
import { AgentInputError, findProperty, quote } from "./errors";

const fail = (message: string): AgentInputError => new AgentInputError("INVALID_INPUT", message);
const TEXT_OPERATORS = ["is", "is_not", "contains", "not_contains", "starts_with", "ends_with", "is_empty", "is_not_empty"];
const NO_VALUE = new Set(["is_empty", "is_not_empty", "checked", "not_checked"]);
const NONE_NAME = "(none)";

/** The operators the assistant may use on a type, in the order its messages list them. */
export function assistantOperators(p: Property): readonly string[] {
  return p.type === "title" || p.type === "text" || p.type === "url" ? TEXT_OPERATORS : operatorsFor(p.type);
}

function optionId(p: Property, v: unknown): string {
  if (typeof v !== "string" || v.trim() === "") throw fail(`A value for ${p.name} (${p.type}) must be an option name.`);
  const byId = p.options.find((o) => o.id === v);
  if (byId) return byId.id;
  const name = v.trim().toLowerCase();
  const hit = p.options.find((o) => o.name.trim().toLowerCase() === name);
  if (!hit) throw fail(`Unknown option ${quote(v)} for ${p.name}. Valid options: ${p.options.map((o) => o.name).join(", ")}`);
  return hit.id;
}

function conditionValue(p: Property, operator: string, v: unknown): unknown {
  const needs = (what: string): AgentInputError => fail(`${p.name} ${operator} needs ${what} as its value.`);
  switch (p.type) {
    case "title":
    case "text":
    case "url":
      if (typeof v !== "string") throw needs("text");
      return v;
    case "number":
    case "unique_id":
      if (typeof v !== "number" || !Number.isFinite(v)) throw needs("a number");
      return v;
    case "select":
    case "status":
      if (operator === "is_any_of") {
        if (!Array.isArray(v) || v.length === 0) throw needs("a list of option names");
        return v.map((x) => optionId(p, x));
      }
      if (operator === "in_group") {
        if (!isStatusGroup(v)) throw needs(STATUS_GROUPS.join(", "));
        return v;
      }
      return optionId(p, v);
    case "multi_select":
      return optionId(p, v);
    case "person":
    case "created_by":
    case "edited_by":
      if (typeof v !== "string" || v.trim() === "") throw needs(`${quote("me")} or a user ID`);
      return v;
    case "checkbox":
      return undefined;
    default:
      if (operator === "within") {
        if (!isPeriod(v)) throw needs(PERIODS.join(", "));
        return v;
      }
      if (!isDateEnd(v)) throw needs("a date (YYYY-MM-DD)");
      return v;
  }
}

function readCondition(props: readonly Property[], c: unknown, i: number): FilterCondition {
  const r = (c && typeof c === "object" ? c : {}) as Record<string, unknown>;
  const p = findProperty(props, r.property, "INVALID_INPUT");
  const ops = assistantOperators(p);
  const operator = r.operator;
  if (typeof operator !== "string" || !ops.includes(operator)) {
    throw fail(
      `Filter condition ${i}: operator ${quote(operator)} does not fit ${p.name} (${p.type}). Valid operators: ${ops.join(", ")}`,
    );
  }
  const cond: FilterCondition = { id: newId(), propId: p.id, operator };
  if (!NO_VALUE.has(operator)) {
    const value = conditionValue(p, operator, r.value);
    if (value !== undefined) cond.value = value;
  }
  return cond;
}

function readFilterSpec(props: readonly Property[], f: unknown): Filter | null {
  if (f === null) return null;
  const r = (f && typeof f === "object" ? f : {}) as Record<string, unknown>;
  const single = "property" in r;
  const op = single ? "and" : (r.op ?? "and");
  if (op !== "and" && op !== "or") throw fail(`filter.op must be ${quote("and")} or ${quote("or")}.`);
  const raw = single ? [r] : Array.isArray(r.conditions) ? r.conditions : [];
  if (raw.length === 0) return null;
  if (raw.length > MAX_CONDITIONS) throw fail(`A filter has at most ${MAX_CONDITIONS} conditions.`);
  return { op, conditions: raw.map((c, i) => readCondition(props, c, i)) };
}

function readSortSpec(props: readonly Property[], s: unknown): Sort[] | null {
  if (s === null) return null;
  const raw = Array.isArray(s) ? s : [s];
  if (raw.length > MAX_SORTS) throw fail(`A view has at most ${MAX_SORTS} sorts.`);
  return raw.map((x) => {
    const r = (x && typeof x === "object" ? x : {}) as Record<string, unknown>;
    const p = findProperty(props, r.property, "INVALID_INPUT");
    const dir = r.dir ?? "asc";
    if (dir !== "asc" && dir !== "desc") throw fail(`A sort dir must be ${quote("asc")} or ${quote("desc")}.`);
    return { propId: p.id, dir };
  });
}

function readGroupSpec(props: readonly Property[], g: unknown): GroupBy | null {
  if (g === null) return null;
  const r = (g && typeof g === "object" ? g : {}) as Record<string, unknown>;
  const p = findProperty(props, r.property, "INVALID_INPUT");
  if (!isGroupable(p.type)) {
    throw fail(`Cannot group by ${p.name} (${p.type}). Group by a ${GROUPABLE_TYPES.join(", ")} property.`);
  }
  const out: GroupBy = { propId: p.id };
  if (r.hideEmpty === true) out.hideEmpty = true;
  if (r.order !== undefined) {
    if (p.type !== "select" && p.type !== "status") {
      throw fail(`order only works for a select or status property, not ${p.name} (${p.type}).`);
    }
    const seen = new Set<string>();
    out.order = (Array.isArray(r.order) ? r.order : [r.order]).map((entry) => {
      let key: string | undefined;
      if (entry === NONE_NAME) key = NONE_GROUP;
      else if (typeof entry === "string") {
        const name = entry.trim().toLowerCase();
        key = p.options.find((o) => o.id === entry || o.name.trim().toLowerCase() === name)?.id;
      }
      if (key === undefined) {
        const names = [...p.options.map((o) => o.name), NONE_NAME].join(", ");
        throw fail(`Unknown option ${quote(entry)} in groupBy.order for ${p.name}. Options: ${names}`);
      }
      if (seen.has(key)) throw fail(`${quote(entry)} appears twice in groupBy.order`);
      seen.add(key);
      return key;
    });
  }
  return out;
}

export interface ColumnSpec {
  propId: string;
  visible?: boolean;
  width?: number;
}

function readColumnSpec(props: readonly Property[], cols: unknown): ColumnSpec[] {
  const raw = Array.isArray(cols) ? cols : [cols];
  const seen = new Set<string>();
  return raw.map((c) => {
    const r = (c && typeof c === "object" ? c : {}) as Record<string, unknown>;
    const p = findProperty(props, r.property, "INVALID_INPUT");
    if (seen.has(p.id)) throw fail(`Column ${quote(p.name)} is listed twice.`);
    seen.add(p.id);
    const out: ColumnSpec = { propId: p.id };
    if (typeof r.visible === "boolean") out.visible = r.visible;
    if (r.width !== undefined) {
      if (typeof r.width !== "number" || !Number.isFinite(r.width) || r.width <= 0) {
        throw fail(`Column ${quote(p.name)}: width must be a positive number.`);
      }
      out.width = r.width;
    }
    return out;
  });
}

export interface ViewSpecParts {
  filter?: Filter | null;
  sorts?: Sort[] | null;
  groupBy?: GroupBy | null;
  columns?: ColumnSpec[];
}

/** The parts of a view record the assistant gives (null clears a part). */
export function readViewSpec(props: readonly Property[], spec: Record<string, unknown>): ViewSpecParts {
  const out: ViewSpecParts = {};
  if ("filter" in spec && spec.filter !== undefined) out.filter = readFilterSpec(props, spec.filter);
  if ("sorts" in spec && spec.sorts !== undefined) out.sorts = readSortSpec(props, spec.sorts);
  if ("groupBy" in spec && spec.groupBy !== undefined) out.groupBy = readGroupSpec(props, spec.groupBy);
  if ("columns" in spec && spec.columns !== undefined && spec.columns !== null) out.columns = readColumnSpec(props, spec.columns);
  return out;
}

export interface AssistantView {
  id: string;
  name: string;
  type: View["type"];
  filter?: { op: Filter["op"]; conditions: { property: string; operator: string; value?: unknown }[] };
  sorts?: { property: string; dir: Sort["dir"] }[];
  groupBy?: { property: string; hideEmpty: boolean; order?: string[] };
  columns: { property: string; visible: boolean; width?: number }[];
}

/** The readable form of a view: property and option names in place of ids. */
export function viewForAssistant(view: View, props: readonly Property[]): AssistantView {
  const byId = new Map(props.map((p) => [p.id, p]));
  const propName = (id: string): string => byId.get(id)?.name ?? id;
  const optName = (p: Property | undefined, id: unknown): unknown =>
    typeof id === "string" ? (p?.options.find((o) => o.id === id)?.name ?? id) : id;
  const out: AssistantView = {
    id: view.id,
    name: view.name,
    type: view.type,
    columns: viewColumns(props, view).map((c) => {
      const col: AssistantView["columns"][number] = { property: propName(c.propId), visible: c.visible };
      if (c.width !== undefined) col.width = c.width;
      return col;
    }),
  };
  if (view.filter && view.filter.conditions.length) {
    out.filter = {
      op: view.filter.op,
      conditions: view.filter.conditions.map((c) => {
        const p = byId.get(c.propId);
        const cond: { property: string; operator: string; value?: unknown } = { property: propName(c.propId), operator: c.operator };
        if (c.value !== undefined) {
          const optionValued = p && (p.type === "select" || p.type === "status" || p.type === "multi_select") && c.operator !== "in_group";
          cond.value = optionValued
            ? Array.isArray(c.value)
              ? c.value.map((v) => optName(p, v))
              : optName(p, c.value)
            : c.value;
        }
        return cond;
      }),
    };
  }
  if (view.sorts.length) out.sorts = view.sorts.map((s) => ({ property: propName(s.propId), dir: s.dir }));
  if (view.groupBy) {
    const p = byId.get(view.groupBy.propId);
    const g: NonNullable<AssistantView["groupBy"]> = { property: propName(view.groupBy.propId), hideEmpty: !!view.groupBy.hideEmpty };
    if (view.groupBy.order) g.order = view.groupBy.order.map((k) => (k === NONE_GROUP ? NONE_NAME : (optName(p, k) as string)));
    out.groupBy = g;
  }
  return out;
}
