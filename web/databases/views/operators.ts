// Filter operators by property type, their labels, value kinds and periods.
import type { PropertyType } from "../types";

export const OPERATOR_LABELS: Record<string, string> = {
  is: "is",
  is_not: "is not",
  contains: "contains",
  not_contains: "does not contain",
  starts_with: "starts with",
  ends_with: "ends with",
  is_empty: "is empty",
  is_not_empty: "is not empty",
  eq: "=",
  neq: "≠",
  gt: ">",
  lt: "<",
  gte: "≥",
  lte: "≤",
  is_any_of: "is any of",
  in_group: "is in group",
  before: "is before",
  after: "is after",
  on_or_before: "is on or before",
  on_or_after: "is on or after",
  within: "is within",
  checked: "is checked",
  not_checked: "is not checked",
};

const TEXT_OPS = ["contains", "not_contains", "is", "is_not", "starts_with", "ends_with", "is_empty", "is_not_empty"];
const NUMBER_OPS = ["eq", "neq", "gt", "lt", "gte", "lte", "is_empty", "is_not_empty"];
const SELECT_OPS = ["is", "is_not", "is_any_of", "is_empty", "is_not_empty"];
const STATUS_OPS = ["is", "is_not", "is_any_of", "in_group", "is_empty", "is_not_empty"];
const LIST_OPS = ["contains", "not_contains", "is_empty", "is_not_empty"];
const DATE_OPS = ["is", "before", "after", "on_or_before", "on_or_after", "within", "is_empty", "is_not_empty"];
const CHECKBOX_OPS = ["checked", "not_checked"];

/** The operators of a type; the first is the one a new condition starts with. */
export function operatorsFor(type: PropertyType): readonly string[] {
  switch (type) {
    case "title":
    case "text":
    case "url":
      return TEXT_OPS;
    case "number":
    case "unique_id":
      return NUMBER_OPS;
    case "select":
      return SELECT_OPS;
    case "status":
      return STATUS_OPS;
    case "multi_select":
    case "person":
    case "created_by":
    case "edited_by":
      return LIST_OPS;
    case "checkbox":
      return CHECKBOX_OPS;
    default:
      return DATE_OPS;
  }
}

export type ValueKind = "none" | "text" | "number" | "option" | "options" | "group" | "person" | "period" | "date";

/** What kind of value a condition takes; decides whether a value survives an operator change. */
export function valueKind(type: PropertyType, operator: string): ValueKind {
  if (["is_empty", "is_not_empty", "checked", "not_checked"].includes(operator)) return "none";
  switch (type) {
    case "title":
    case "text":
    case "url":
      return "text";
    case "number":
    case "unique_id":
      return "number";
    case "select":
    case "status":
      return operator === "is_any_of" ? "options" : operator === "in_group" ? "group" : "option";
    case "multi_select":
      return "option";
    case "person":
    case "created_by":
    case "edited_by":
      return "person";
    case "checkbox":
      return "none";
    default:
      return operator === "within" ? "period" : "date";
  }
}

export const PERIODS = ["today", "past_week", "past_month", "next_week", "next_month"] as const;
export type Period = (typeof PERIODS)[number];
export const PERIOD_LABELS: Record<Period, string> = {
  today: "Today",
  past_week: "Past week",
  past_month: "Past month",
  next_week: "Next week",
  next_month: "Next month",
};
export const isPeriod = (v: unknown): v is Period => typeof v === "string" && (PERIODS as readonly string[]).includes(v);

export interface ConditionLike {
  propId: string;
  operator: string;
  value?: unknown;
}

/** A condition after its operator changes: the value stays only when its kind does. */
export function withOperator<C extends ConditionLike>(cond: C, type: PropertyType, operator: string): C {
  const keep = valueKind(type, cond.operator) === valueKind(type, operator);
  const next = { ...cond, operator };
  if (!keep) delete next.value;
  return next;
}

/** A condition after its property changes: the property's first operator and no value. */
export function withProperty<C extends ConditionLike>(cond: C, propId: string, type: PropertyType): C {
  const next = { ...cond, propId, operator: operatorsFor(type)[0] };
  delete next.value;
  return next;
}
