// Schema edits from the assistant: checked and counted first (a type change
// is tried on a scratch copy), then applied in one transaction.
import * as Y from "yjs";
import { newId } from "@/content/ids";
import { hasValue, readCell } from "../cells";
import { changePropertyType, scratchCopy } from "../change-type";
import { transactDb } from "../doc";
import type { CreatedDatabase } from "../create";
import {
  addProperty,
  autoColor,
  deleteProperty,
  optionsOf,
  propertyRecord,
  removeOption,
  renameOption,
  renameProperty,
  recolorOption,
  reorderOption,
  setNumberFormat,
  setOptionGroup,
  setPropertyPrefix,
  writeOption,
} from "../schema";
import { getProperty } from "../schema-read";
import { readSnapshot } from "../snapshot";
import { addStatusProperty } from "../tasks";
import { foldText } from "../text";
import {
  COLORS,
  DatabaseError,
  isColor,
  isNumberFormat,
  isOptionType,
  isPropertyType,
  isReadOnlyType,
  isStatusGroup,
  NUMBER_FORMATS,
  PROPERTY_TYPES,
  STATUS_GROUPS,
  type Color,
  type NumberSettings,
  type Property,
  type PropertyType,
  type SnapshotRow,
  type StatusGroup,
} from "../types";
import { normalizePrefix } from "../unique-key";
import { setGroupBy } from "../views/ops";
import { readPropertyList } from "../schema-read";
import type { CreatedOption } from "./cell-plan";
import { AgentInputError, findProperty, NAME_LIMIT, OPTION_LIMIT, PROPERTY_LIMIT, quote } from "./errors";

export type SchemaEdit = Record<string, unknown> & { op: string };

export interface SchemaContext {
  index?: Y.Doc;
  dbId?: string;
  timeZone?: string;
}

interface OptionSpec {
  id: string;
  name: string;
  color?: Color;
  group?: StatusGroup;
}

interface OptionUpdate {
  id: string;
  name?: string;
  color?: Color;
  group?: StatusGroup;
}

interface OptionMove {
  id: string;
  before?: string;
  after?: string;
  position?: "first" | "last";
}

type Resolved =
  | {
      op: "add";
      name: string;
      type: PropertyType;
      after?: string;
      number?: NumberSettings;
      prefix?: string;
      options: OptionSpec[];
    }
  | { op: "delete"; id: string }
  | {
      op: "update";
      id: string;
      name?: string;
      type?: PropertyType;
      number?: NumberSettings;
      prefix?: string;
      remove: string[];
      updates: OptionUpdate[];
      adds: OptionSpec[];
      moves: OptionMove[];
    };

export interface SchemaEditPlan {
  edit: SchemaEdit;
  propertyId?: string;
  propertyName: string;
  converted: number;
  cleared: number;
  needsConfirm: boolean;
  addedOptions: string[];
  resolved: Resolved;
}

const fail = (message: string): AgentInputError => new AgentInputError("INVALID_INPUT", message);

function checkName(v: unknown, what: "Property name" | "Option name"): string {
  if (typeof v !== "string") throw fail(`${what} must be text`);
  const t = v.trim();
  if (t.length < 1 || t.length > NAME_LIMIT) throw fail(`${what} must be 1-${NAME_LIMIT} characters`);
  return t;
}

function checkUniqueName(props: readonly Property[], name: string, except?: string): void {
  const n = name.toLowerCase();
  if (props.some((p) => p.id !== except && p.name.trim().toLowerCase() === n)) {
    throw fail(`A property named ${quote(name)} already exists`);
  }
}

function checkType(v: unknown): PropertyType {
  if (!isPropertyType(v)) throw fail(`Unknown type ${quote(v)}. Types: ${PROPERTY_TYPES.join(", ")}`);
  return v;
}

function checkNumber(
  edit: Record<string, unknown>,
  type: PropertyType,
  current?: NumberSettings,
): NumberSettings | undefined {
  const { numberFormat, currency } = edit;
  if (numberFormat === undefined && currency === undefined) return undefined;
  if (numberFormat !== undefined && !isNumberFormat(numberFormat)) {
    throw fail(`Unknown number format ${quote(numberFormat)}. Use ${NUMBER_FORMATS.join(", ")}`);
  }
  if (type !== "number") throw fail("numberFormat is only for number properties");
  const format = (numberFormat as NumberSettings["format"] | undefined) ?? current?.format ?? "plain";
  const out: NumberSettings = { format };
  if (currency !== undefined) {
    if (format !== "currency") throw fail(`currency needs the number format ${quote("currency")}`);
    if (typeof currency !== "string" || !/^[A-Za-z]{3}$/.test(currency)) {
      throw fail("currency must be a 3-letter code such as EUR");
    }
    out.currency = currency.toUpperCase();
  }
  return out;
}

function checkPrefix(v: unknown, type: PropertyType): string | undefined {
  if (v === undefined) return undefined;
  if (type !== "unique_id") throw fail("prefix is only for unique_id properties");
  try {
    return normalizePrefix(typeof v === "string" ? v : String(v));
  } catch (e) {
    throw fail((e as Error).message);
  }
}

function checkColor(v: unknown): Color | undefined {
  if (v === undefined) return undefined;
  if (!isColor(v)) throw fail(`Unknown color ${quote(v)}. Use ${COLORS.join(", ")}`);
  return v;
}

function checkGroup(v: unknown, type: PropertyType): StatusGroup | undefined {
  if (v === undefined) return undefined;
  if (type !== "status") throw fail("group is only for status options");
  if (!isStatusGroup(v)) throw fail(`Unknown group ${quote(v)}. Use ${STATUS_GROUPS.join(", ")}`);
  return v;
}

function checkOptionSpec(v: unknown, type: PropertyType): OptionSpec {
  const r = (v && typeof v === "object" ? v : { name: v }) as Record<string, unknown>;
  const spec: OptionSpec = { id: newId(), name: checkName(r.name, "Option name") };
  const color = checkColor(r.color);
  if (color) spec.color = color;
  const group = checkGroup(r.group, type);
  if (group) spec.group = group;
  return spec;
}

function checkDistinct(names: readonly string[]): void {
  const seen = new Set<string>();
  for (const n of names) {
    const f = foldText(n);
    if (seen.has(f)) throw fail(`Option name ${quote(n)} would appear twice`);
    seen.add(f);
  }
  if (names.length > OPTION_LIMIT) throw fail(`A property has at most ${OPTION_LIMIT} options`);
}

const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : v === undefined ? [] : [v]);

function liveRows(db: Y.Doc, ctx: SchemaContext): SnapshotRow[] {
  const snap = ctx.index && ctx.dbId !== undefined ? readSnapshot(db, ctx.index, ctx.dbId) : readSnapshot(db);
  return [...snap.rows.values()].filter((r) => r.trashedAt === undefined);
}

function hadValue(p: Property, row: SnapshotRow): boolean {
  return p.type === "unique_id" ? row.number !== undefined : hasValue(readCell(p, row));
}

function planAdd(db: Y.Doc, props: Property[], edit: Record<string, unknown>): Resolved {
  if (props.length >= PROPERTY_LIMIT) throw fail(`A database has at most ${PROPERTY_LIMIT} properties`);
  const name = checkName(edit.name, "Property name");
  checkUniqueName(props, name);
  const type = checkType(edit.type);
  if (type === "title") throw fail("A database has exactly one title property");
  if (type === "unique_id" && props.some((p) => p.type === "unique_id")) throw fail("A database has one Unique ID property");
  const specs = list(edit.options);
  if (specs.length && !isOptionType(type)) throw fail(`${type} properties have no options`);
  const options = specs.map((s) => checkOptionSpec(s, type));
  checkDistinct(options.map((o) => o.name));
  const out: Resolved = { op: "add", name, type, options };
  const number = checkNumber(edit, type);
  if (number) out.number = number;
  const prefix = checkPrefix(edit.prefix, type);
  if (prefix) out.prefix = prefix;
  if (edit.after !== undefined) out.after = findProperty(props, edit.after, "INVALID_INPUT").id;
  void db;
  return out;
}

function optionRef(p: Property, names: { id: string; name: string }[], ref: unknown, suffix = ""): string {
  const byId = typeof ref === "string" ? names.find((o) => o.id === ref) : undefined;
  const f = typeof ref === "string" ? foldText(ref.trim()) : null;
  const hit = byId ?? (f === null ? undefined : names.find((o) => foldText(o.name) === f));
  if (!hit) {
    const known = names.length ? names.map((o) => o.name).join(", ") : "(none)";
    throw fail(`Unknown option ${quote(ref)} for ${p.name}${suffix}. Options: ${known}`);
  }
  return hit.id;
}

function planUpdate(
  db: Y.Doc,
  props: Property[],
  edit: Record<string, unknown>,
  ctx: SchemaContext,
): { resolved: Resolved; converted: number; cleared: number; confirm: boolean } {
  const p = findProperty(props, edit.property, "INVALID_INPUT");
  const out: Extract<Resolved, { op: "update" }> = { op: "update", id: p.id, remove: [], updates: [], adds: [], moves: [] };
  let changes = 0;
  let targetType = p.type;
  if (edit.type !== undefined) {
    const type = checkType(edit.type);
    if (type !== p.type) {
      if (p.type === "title" || type === "title") throw fail("The title property cannot change type");
      if (isReadOnlyType(type)) throw fail(`Add a new ${type} property instead of changing the type`);
      out.type = type;
      targetType = type;
      changes++;
    }
  }
  if (edit.name !== undefined) {
    const name = checkName(edit.name, "Property name");
    checkUniqueName(props, name, p.id);
    if (name !== p.name) {
      out.name = name;
      changes++;
    }
  }
  const number = checkNumber(edit, targetType, targetType === p.type ? p.number : undefined);
  if (number) {
    out.number = number;
    changes++;
  }
  const prefix = checkPrefix(edit.prefix, targetType);
  if (prefix !== undefined) {
    out.prefix = prefix;
    changes++;
  }
  const removes = list(edit.removeOptions);
  const updates = list(edit.updateOptions);
  const adds = list(edit.addOptions);
  const moves = list(edit.moveOptions);
  if (removes.length + updates.length + adds.length + moves.length > 0) {
    if (!isOptionType(targetType)) throw fail(`${targetType} properties have no options`);
    const current = p.options.map((o) => ({ id: o.id, name: o.name }));
    const seen = new Set<string>();
    const once = (key: string, shown: unknown): void => {
      if (seen.has(key)) throw fail(`Option ${quote(shown)} appears twice in one update`);
      seen.add(key);
    };
    for (const ref of removes) {
      const id = optionRef(p, current, ref);
      once(id, ref);
      out.remove.push(id);
    }
    for (const u of updates) {
      const r = (u && typeof u === "object" ? u : { name: u }) as Record<string, unknown>;
      const id = optionRef(p, current, r.name);
      once(id, r.name);
      const upd: OptionUpdate = { id };
      if (r.newName !== undefined) upd.name = checkName(r.newName, "Option name");
      const color = checkColor(r.color);
      if (color) upd.color = color;
      const group = checkGroup(r.group, targetType);
      if (group) upd.group = group;
      out.updates.push(upd);
    }
    for (const a of adds) {
      const spec = checkOptionSpec(a, targetType);
      once(`name:${foldText(spec.name)}`, spec.name);
      out.adds.push(spec);
    }
    const removed = new Set(out.remove);
    const renamed = new Map(out.updates.filter((u) => u.name).map((u) => [u.id, u.name!]));
    const after = [
      ...current.filter((o) => !removed.has(o.id)).map((o) => ({ id: o.id, name: renamed.get(o.id) ?? o.name })),
      ...out.adds.map((a) => ({ id: a.id, name: a.name })),
    ];
    checkDistinct(after.map((o) => o.name));
    for (const m of moves) {
      const r = (m && typeof m === "object" ? m : { name: m }) as Record<string, unknown>;
      const given = ["before", "after", "position"].filter((k) => r[k] !== undefined);
      if (given.length !== 1) {
        throw fail(`Move ${quote(r.name)}: give exactly one of before, after or position (first, last)`);
      }
      const id = optionRef(p, after, r.name, " in moveOptions");
      const move: OptionMove = { id };
      if (r.position !== undefined) {
        if (r.position !== "first" && r.position !== "last") throw fail(`Move ${quote(r.name)}: position must be first or last`);
        move.position = r.position;
      } else {
        const key = r.before !== undefined ? "before" : "after";
        const anchor = optionRef(p, after, r[key], " in moveOptions");
        if (anchor === id) throw fail(`Move ${quote(r.name)}: cannot be placed next to itself`);
        move[key] = anchor;
      }
      out.moves.push(move);
    }
    changes += removes.length + updates.length + adds.length + moves.length;
  }
  if (changes === 0) throw fail("Nothing to change: give a name, type, number format, prefix or option changes");

  let converted = 0;
  let cleared = 0;
  const rows = out.type !== undefined || out.remove.length ? liveRows(db, ctx) : [];
  if (out.type !== undefined) {
    const scratch = scratchCopy(db);
    try {
      changePropertyType(scratch, p.id, out.type, { timeZone: ctx.timeZone ?? "UTC" });
      const next = getProperty(scratch, p.id)!;
      const after = ctx.index && ctx.dbId !== undefined ? readSnapshot(scratch, ctx.index, ctx.dbId) : readSnapshot(scratch);
      for (const row of rows) {
        if (!hadValue(p, row)) continue;
        const now = after.rows.get(row.id);
        if (now && hadValue(next, now)) converted++;
        else cleared++;
      }
    } finally {
      scratch.destroy();
    }
  }
  if (out.remove.length) {
    const gone = new Set(out.remove);
    for (const row of rows) {
      const v = readCell(p, row);
      if ((typeof v === "string" && gone.has(v)) || (Array.isArray(v) && v.some((x) => gone.has(x)))) cleared++;
    }
  }
  const confirm = out.remove.length > 0 || (out.type !== undefined && cleared > 0);
  return { resolved: out, converted, cleared, confirm };
}

export function planSchemaEdit(db: Y.Doc, edit: SchemaEdit, ctx: SchemaContext = {}): SchemaEditPlan {
  const props = readPropertyList(db);
  const e = (edit ?? {}) as Record<string, unknown>;
  switch (e.op) {
    case "addProperty": {
      const resolved = planAdd(db, props, e) as Extract<Resolved, { op: "add" }>;
      return {
        edit,
        propertyName: resolved.name,
        converted: 0,
        cleared: 0,
        needsConfirm: false,
        addedOptions: resolved.options.map((o) => o.name),
        resolved,
      };
    }
    case "deleteProperty": {
      const p = findProperty(props, e.property, "INVALID_INPUT");
      if (p.type === "title") throw fail("The title property cannot be deleted");
      const cleared = liveRows(db, ctx).filter((r) => hadValue(p, r)).length;
      return {
        edit,
        propertyId: p.id,
        propertyName: p.name,
        converted: 0,
        cleared,
        needsConfirm: true,
        addedOptions: [],
        resolved: { op: "delete", id: p.id },
      };
    }
    case "updateProperty": {
      const p = findProperty(props, e.property, "INVALID_INPUT");
      const { resolved, converted, cleared, confirm } = planUpdate(db, props, e, ctx);
      return {
        edit,
        propertyId: p.id,
        propertyName: p.name,
        converted,
        cleared,
        needsConfirm: confirm,
        addedOptions: resolved.op === "update" ? resolved.adds.map((a) => a.name) : [],
        resolved,
      };
    }
    default:
      throw fail("Unknown schema edit");
  }
}

function report(db: Y.Doc, propId: string, optionIds: readonly string[]): CreatedOption[] {
  const p = getProperty(db, propId)!;
  return optionIds.flatMap((id) => {
    const o = p.options.find((x) => x.id === id);
    if (!o) return [];
    const option: CreatedOption["option"] = { id: o.id, name: o.name, color: o.color };
    if (o.group) option.group = o.group;
    return [{ property: p.name, propertyId: p.id, option }];
  });
}

function writeSpecs(db: Y.Doc, propId: string, specs: readonly OptionSpec[]): void {
  for (const s of specs) {
    const count = getProperty(db, propId)!.options.length;
    writeOption(db, propId, { name: s.name, color: s.color ?? autoColor(count), group: s.group }, s.id);
  }
}

export interface SchemaEditResult {
  propertyId: string;
  converted: number;
  cleared: number;
  createdOptions: CreatedOption[];
}

export function applySchemaEdit(db: Y.Doc, ctx: SchemaContext, edit: SchemaEdit): SchemaEditResult {
  const plan = planSchemaEdit(db, edit, ctx);
  const r = plan.resolved;
  let propertyId = plan.propertyId ?? "";
  let createdOptions: CreatedOption[] = [];
  try {
    transactDb(db, () => {
      if (r.op === "add") {
        const create = (): string => {
          const id = addProperty(db, { name: r.name, type: r.type, after: r.after, number: r.number, prefix: r.prefix });
          if (r.type === "status" && r.options.length) {
            const opts = optionsOf(propertyRecord(db, id));
            for (const k of [...opts.keys()]) opts.delete(k);
          }
          writeSpecs(db, id, r.options);
          return id;
        };
        propertyId = r.type === "status" ? addStatusProperty(db, create, { index: ctx.index }).id : create();
        createdOptions = report(db, propertyId, r.options.map((o) => o.id));
      } else if (r.op === "delete") {
        deleteProperty(db, r.id);
      } else {
        const opts = { timeZone: ctx.timeZone ?? "UTC" };
        if (r.type === "status") {
          addStatusProperty(db, () => (changePropertyType(db, r.id, "status", opts), r.id), {
            converting: r.id,
            index: ctx.index,
          });
        } else if (r.type !== undefined) changePropertyType(db, r.id, r.type, opts);
        if (r.number) setNumberFormat(db, r.id, r.number.format, r.number.currency);
        if (r.prefix !== undefined) setPropertyPrefix(db, r.id, r.prefix);
        for (const id of r.remove) removeOption(db, r.id, id);
        for (const u of r.updates) {
          if (u.name !== undefined) renameOption(db, r.id, u.id, u.name);
          if (u.color !== undefined) recolorOption(db, r.id, u.id, u.color);
          if (u.group !== undefined) setOptionGroup(db, r.id, u.id, u.group);
        }
        writeSpecs(db, r.id, r.adds);
        for (const m of r.moves) {
          const others = getProperty(db, r.id)!.options.filter((o) => o.id !== m.id);
          if (m.position === "first") {
            if (others.length) reorderOption(db, r.id, m.id, { before: others[0].id });
          } else if (m.position === "last") reorderOption(db, r.id, m.id, {});
          else reorderOption(db, r.id, m.id, m.before !== undefined ? { before: m.before } : { after: m.after });
        }
        if (r.name !== undefined) renameProperty(db, r.id, r.name);
        createdOptions = report(db, r.id, r.adds.map((a) => a.id));
      }
    });
  } catch (e) {
    if (e instanceof DatabaseError) throw fail(e.message);
    throw e;
  }
  return { propertyId, converted: plan.converted, cleared: plan.cleared, createdOptions };
}

/** Sets up a new database with the properties the assistant asked for. */
export function applyInitialSchema(
  db: Y.Doc,
  created: CreatedDatabase,
  firstView: "table" | "kanban",
  edits: readonly Record<string, unknown>[],
): CreatedOption[] {
  if (edits.length === 0) return [];
  // Tried on a copy first, so that a refused edit leaves the new database as it was.
  const trial = scratchCopy(db);
  try {
    setUp(trial, created, firstView, edits);
  } finally {
    trial.destroy();
  }
  return setUp(db, created, firstView, edits);
}

function setUp(
  db: Y.Doc,
  created: CreatedDatabase,
  firstView: "table" | "kanban",
  edits: readonly Record<string, unknown>[],
): CreatedOption[] {
  const adds = edits.map((e) => ({ ...e, op: "addProperty" }) as SchemaEdit);
  const grouped = firstView === "kanban" && adds.some((e) => e.type === "select" || e.type === "status");
  transactDb(db, () => {
    if (firstView === "table" || grouped) {
      for (const id of [created.secondId, ...(grouped ? created.dateColumns : [])]) {
        if (getProperty(db, id)) deleteProperty(db, id);
      }
    }
  });
  const out: CreatedOption[] = [];
  let groupBy: string | undefined;
  for (const edit of adds) {
    const r = applySchemaEdit(db, {}, edit);
    out.push(...r.createdOptions);
    if (grouped && groupBy === undefined && (edit.type === "select" || edit.type === "status")) groupBy = r.propertyId;
  }
  if (groupBy) setGroupBy(db, created.viewId, { propId: groupBy });
  return out;
}
