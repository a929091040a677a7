// Turning a cell value the assistant wrote into the exact stored value,
// planning the options that must be created for it.
import * as Y from "yjs";
import { newId } from "@/content/ids";
import { checkboxWord, parseCellText, splitList, validateCell } from "../cells";
import { transactDb } from "../doc";
import { requireProperty, writeOption, autoColor } from "../schema";
import { foldText } from "../text";
import type { CellValue, Color, Property, PropertyOption, StatusGroup } from "../types";
import { readAgentDate } from "./dates";
import { AgentInputError, invalidCell, NAME_LIMIT, OPTION_LIMIT, optionNames, quote } from "./errors";
import { peopleFromText, resolvePeople, type Member } from "./people";

export interface PlannedOption {
  propertyId: string;
  property: string;
  name: string;
}

export interface CellPlan {
  prop: Property;
  creates: PlannedOption[];
  /** The value, given the ids of the created options in the order of `creates`. */
  build: (ids: readonly string[]) => unknown;
}

export interface PlanOptions {
  createMissingOptions?: boolean;
  members?: readonly Member[];
  timeZone?: string;
}

/** A planned option stands in the value as this marker until its id is known. */
class Planned {
  constructor(readonly index: number) {}
}

function resolveOption(p: Property, ref: string, creates: PlannedOption[], opts: PlanOptions): string | Planned {
  const byId = p.options.find((o) => o.id === ref);
  if (byId) return byId.id;
  const folded = foldText(ref.trim());
  const byName = p.options.find((o) => foldText(o.name) === folded);
  if (byName) return byName.id;
  if (!opts.createMissingOptions) {
    if (p.type === "multi_select") {
      throw new AgentInputError(
        "INVALID_CELL",
        `Invalid option ${quote(ref)} for ${p.name} (multi_select). Valid options: ${optionNames(p)}`,
      );
    }
    throw invalidCell(p, ref, `Valid options: ${optionNames(p)}`);
  }
  const name = ref.trim();
  if (name.length < 1 || name.length > NAME_LIMIT) {
    throw new AgentInputError("INVALID_CELL", `Option names are 1-${NAME_LIMIT} characters.`);
  }
  const again = creates.findIndex((c) => foldText(c.name) === folded);
  if (again >= 0) return new Planned(again);
  if (p.options.length + creates.length >= OPTION_LIMIT) {
    throw new AgentInputError("INVALID_CELL", `A property has at most ${OPTION_LIMIT} options.`);
  }
  creates.push({ propertyId: p.id, property: p.name, name });
  return new Planned(creates.length - 1);
}

function fill(v: unknown, ids: readonly string[]): unknown {
  if (v instanceof Planned) return ids[v.index];
  if (Array.isArray(v)) return v.map((x) => fill(x, ids));
  return v;
}

/** The property with the planned options added under the given ids. */
function withOptions(p: Property, creates: readonly PlannedOption[], ids: readonly string[]): Property {
  const last = p.options[p.options.length - 1]?.order ?? "a0";
  const added: PropertyOption[] = creates.map((c, i) => {
    const o: PropertyOption = { id: ids[i], name: c.name, color: "default", order: `${last}~${i}` };
    if (p.type === "status") o.group = "todo";
    return o;
  });
  return { ...p, options: [...p.options, ...added] };
}

function check(p: Property, value: unknown): CellValue | null {
  try {
    return validateCell(p, value);
  } catch (e) {
    throw new AgentInputError("INVALID_CELL", e instanceof Error ? e.message : String(e));
  }
}

export function planCell(p: Property, value: unknown, opts: PlanOptions = {}): CellPlan {
  const creates: PlannedOption[] = [];
  let template: unknown = value;
  if (value === null || value === undefined) {
    template = null;
  } else {
    switch (p.type) {
      case "select":
      case "status":
        if (typeof value === "string") template = value.trim() === "" ? null : resolveOption(p, value, creates, opts);
        break;
      case "multi_select": {
        const list = typeof value === "string" ? splitList(value) : Array.isArray(value) ? value : null;
        if (list) template = list.map((x) => (typeof x === "string" ? resolveOption(p, x, creates, opts) : x));
        break;
      }
      case "number":
        if (typeof value === "string") {
          if (value.trim() === "") template = null;
          else {
            const r = parseCellText(p, value);
            if (!r.ok) throw invalidCell(p, value, "Expected a number.");
            template = r.value;
          }
        }
        break;
      case "checkbox":
        if (typeof value === "string") {
          const b = checkboxWord(value);
          if (b === null) throw invalidCell(p, value, "Expected true or false.");
          template = b;
        }
        break;
      case "date":
        if (typeof value === "string") template = readAgentDate(p, value, opts.timeZone);
        break;
      case "person":
        if (typeof value === "string") template = peopleFromText(value, opts.members ?? []);
        else if (Array.isArray(value) && opts.members && value.every((x) => typeof x === "string")) {
          template = resolvePeople(value as string[], opts.members);
        }
        break;
      default:
        break;
    }
  }
  const build = (ids: readonly string[]): unknown => fill(template, ids);
  const tempIds = creates.map((_, i) => `__planned_${i}`);
  check(withOptions(p, creates, tempIds), build(tempIds));
  return { prop: p, creates, build };
}

export interface CreatedOption {
  property: string;
  propertyId: string;
  option: { id: string; name: string; color: Color; group?: StatusGroup };
}

/** Adds the planned options and returns the value checked against the property as it now is. */
export function applyCellPlan(db: Y.Doc, plan: CellPlan): { value: CellValue | null; created: CreatedOption[] } {
  const current = requireProperty(db, plan.prop.id);
  const ids = plan.creates.map(() => newId());
  const value = check(withOptions(current, plan.creates, ids), plan.build(ids));
  const created: CreatedOption[] = [];
  transactDb(db, () => {
    plan.creates.forEach((c, i) => {
      const count = current.options.length + i;
      const color = autoColor(count);
      const group: StatusGroup | undefined = current.type === "status" ? "todo" : undefined;
      writeOption(db, current.id, { name: c.name, color, group }, ids[i]);
      const option: CreatedOption["option"] = { id: ids[i], name: c.name, color };
      if (group) option.group = group;
      created.push({ property: current.name, propertyId: current.id, option });
    });
  });
  return { value, created };
}
