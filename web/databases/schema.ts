// Property and option operations. Each checks before it writes and runs in one
// transaction of the database document with origin "local".
import * as Y from "yjs";
import { newId } from "@/content/ids";
import { keysBetween } from "@/content/order";
import { propertiesMap, recordOf, rowsMap, transactDb, viewsMap, type YRecord } from "./doc";
import { anchorKey, type Anchor } from "./order-keys";
import { getProperty, readPropertyList } from "./schema-read";
import { normalizePrefix } from "./unique-key";
import {
  COLORS,
  DatabaseError,
  isColor,
  isOptionType,
  isStatusGroup,
  type Color,
  type NumberSettings,
  type Property,
  type PropertyType,
  type StatusGroup,
} from "./types";
import { viewColumns } from "./views/columns";
import { readView } from "./views/record";

export function requireProperty(doc: Y.Doc, id: string): Property {
  const p = getProperty(doc, id);
  if (!p) throw new DatabaseError(`Unknown property: ${id}`);
  return p;
}

export function propertyRecord(doc: Y.Doc, id: string): YRecord {
  const m = recordOf(propertiesMap(doc), id);
  if (!m) throw new DatabaseError(`Unknown property: ${id}`);
  return m;
}

/** The automatic colour of the option added after `count` others: gray, brown, …, red, then gray again. */
export function autoColor(count: number): Color {
  return COLORS[1 + (count % 9)];
}

export const DEFAULT_STATUS_OPTIONS: ReadonlyArray<{ name: string; color: Color; group: StatusGroup }> = [
  { name: "Not started", color: "default", group: "todo" },
  { name: "In progress", color: "blue", group: "in_progress" },
  { name: "Done", color: "green", group: "done" },
];

export function optionRecord(fields: { name: string; color: Color; order: string; group?: StatusGroup }): YRecord {
  const o = new Y.Map<unknown>();
  o.set("name", fields.name);
  o.set("color", fields.color);
  o.set("order", fields.order);
  if (fields.group) o.set("group", fields.group);
  return o;
}

/** Writes the three default status options into an option map (inside a transaction). */
export function writeDefaultStatusOptions(options: Y.Map<unknown>, after: string | null = null): string[] {
  const keys = keysBetween(after, null, DEFAULT_STATUS_OPTIONS.length);
  return DEFAULT_STATUS_OPTIONS.map((o, i) => {
    const id = newId();
    options.set(id, optionRecord({ ...o, order: keys[i] }));
    return id;
  });
}

export interface AddPropertyInput {
  name: string;
  type: PropertyType;
  after?: string;
  number?: NumberSettings;
  prefix?: string;
}

export function addProperty(doc: Y.Doc, input: AddPropertyInput): string {
  const props = readPropertyList(doc);
  if (input.type === "title") throw new DatabaseError("A database has one title property");
  let prefix: string | undefined;
  if (input.prefix !== undefined && input.prefix !== "") {
    if (input.type !== "unique_id") throw new DatabaseError("Only a Unique ID property has a prefix");
    prefix = normalizePrefix(input.prefix);
  }
  if (input.type === "unique_id" && props.some((p) => p.type === "unique_id")) {
    throw new DatabaseError("A database has one Unique ID property");
  }
  if (input.after !== undefined && !props.some((p) => p.id === input.after)) {
    throw new DatabaseError(`Unknown anchor: ${input.after}`);
  }
  const order = anchorKey(props, null, input.after !== undefined ? { after: input.after } : {});
  const id = newId();
  transactDb(doc, () => {
    const m = new Y.Map<unknown>();
    m.set("name", input.name.trim());
    m.set("type", input.type);
    m.set("order", order);
    const options = new Y.Map<unknown>();
    m.set("options", options);
    if (input.type === "number") {
      const settings: NumberSettings = input.number ? { format: input.number.format } : { format: "plain" };
      if (input.number?.currency !== undefined) settings.currency = input.number.currency;
      m.set("number", settings);
    }
    if (prefix) m.set("prefix", prefix);
    propertiesMap(doc).set(id, m);
    if (input.type === "status") writeDefaultStatusOptions(options);
    viewsMap(doc).forEach((vm, viewId) => {
      if (!(vm instanceof Y.Map)) return;
      const view = readView(viewId, vm);
      const cols = viewColumns(props, view).map((c) => ({ id: c.propId, order: c.order }));
      const colOrder = anchorKey(cols, null, input.after !== undefined ? { after: input.after } : {});
      columnsOf(vm).set(id, columnRecord(view.type === "table", colOrder));
    });
  });
  return id;
}

export function columnsOf(vm: YRecord): Y.Map<unknown> {
  let cols = vm.get("columns");
  if (!(cols instanceof Y.Map)) {
    cols = new Y.Map<unknown>();
    vm.set("columns", cols);
  }
  return cols as Y.Map<unknown>;
}

export function columnRecord(visible: boolean, order: string, width?: number): YRecord {
  const c = new Y.Map<unknown>();
  c.set("visible", visible);
  c.set("order", order);
  if (width !== undefined) c.set("width", width);
  return c;
}

export function renameProperty(doc: Y.Doc, id: string, name: string): void {
  const m = propertyRecord(doc, id);
  transactDb(doc, () => m.set("name", name.trim()));
}

export function reorderProperty(doc: Y.Doc, id: string, at: Anchor): void {
  const m = propertyRecord(doc, id);
  const key = anchorKey(readPropertyList(doc), id, at);
  transactDb(doc, () => m.set("order", key));
}

export function setNumberFormat(doc: Y.Doc, id: string, format: NumberSettings["format"], currency?: string): void {
  const p = requireProperty(doc, id);
  if (p.type !== "number") throw new DatabaseError("Not a number property");
  const settings: NumberSettings = { format };
  if (format === "currency" && currency) settings.currency = currency;
  transactDb(doc, () => propertyRecord(doc, id).set("number", settings));
}

export function setPropertyPrefix(doc: Y.Doc, id: string, prefix: string): void {
  const p = requireProperty(doc, id);
  if (p.type !== "unique_id") throw new DatabaseError("Not a Unique ID property");
  const value = normalizePrefix(prefix);
  const m = propertyRecord(doc, id);
  transactDb(doc, () => {
    if (value === "") m.delete("prefix");
    else m.set("prefix", value);
  });
}

export function deleteProperty(doc: Y.Doc, id: string): void {
  const p = requireProperty(doc, id);
  if (p.type === "title") throw new DatabaseError("The title property cannot be deleted");
  transactDb(doc, () => {
    propertiesMap(doc).delete(id);
    rowsMap(doc).forEach((r) => {
      if (r instanceof Y.Map && r.has(id)) r.delete(id);
    });
    viewsMap(doc).forEach((vm) => {
      const cols = vm instanceof Y.Map ? vm.get("columns") : null;
      if (cols instanceof Y.Map && cols.has(id)) cols.delete(id);
    });
  });
}

export function optionsOf(m: YRecord): Y.Map<YRecord> {
  let opts = m.get("options");
  if (!(opts instanceof Y.Map)) {
    opts = new Y.Map<unknown>();
    m.set("options", opts);
  }
  return opts as Y.Map<YRecord>;
}

function requireOptionType(p: Property): void {
  if (!isOptionType(p.type)) throw new DatabaseError("This property has no options");
}

function requireOption(p: Property, optionId: string): void {
  if (!p.options.some((o) => o.id === optionId)) throw new DatabaseError(`Unknown option: ${optionId}`);
}

export interface OptionInput {
  name: string;
  color?: Color;
  group?: StatusGroup;
}

/** Adds an option inside the caller's transaction; the property is read as it stands. */
export function writeOption(doc: Y.Doc, propId: string, input: OptionInput, id: string = newId()): string {
  const p = requireProperty(doc, propId);
  requireOptionType(p);
  if (input.color !== undefined && !isColor(input.color)) throw new DatabaseError(`Unknown color: ${String(input.color)}`);
  if (input.group !== undefined && !isStatusGroup(input.group)) {
    throw new DatabaseError(`Unknown status group: ${String(input.group)}`);
  }
  const order = anchorKey(p.options, null);
  const group = p.type === "status" ? (input.group ?? "todo") : undefined;
  optionsOf(propertyRecord(doc, propId)).set(
    id,
    optionRecord({ name: input.name.trim(), color: input.color ?? autoColor(p.options.length), order, group }),
  );
  return id;
}

export function addOption(doc: Y.Doc, propId: string, input: OptionInput): string {
  const p = requireProperty(doc, propId);
  requireOptionType(p);
  if (input.color !== undefined && !isColor(input.color)) throw new DatabaseError(`Unknown color: ${String(input.color)}`);
  if (input.group !== undefined && !isStatusGroup(input.group)) {
    throw new DatabaseError(`Unknown status group: ${String(input.group)}`);
  }
  return transactDb(doc, () => writeOption(doc, propId, input));
}

function optionEntry(doc: Y.Doc, propId: string, optionId: string): YRecord {
  const p = requireProperty(doc, propId);
  requireOptionType(p);
  requireOption(p, optionId);
  return optionsOf(propertyRecord(doc, propId)).get(optionId) as YRecord;
}

export function renameOption(doc: Y.Doc, propId: string, optionId: string, name: string): void {
  const o = optionEntry(doc, propId, optionId);
  transactDb(doc, () => o.set("name", name.trim()));
}

export function recolorOption(doc: Y.Doc, propId: string, optionId: string, color: string): void {
  if (!isColor(color)) throw new DatabaseError(`Unknown color: ${color}`);
  const o = optionEntry(doc, propId, optionId);
  transactDb(doc, () => o.set("color", color));
}

export function setOptionGroup(doc: Y.Doc, propId: string, optionId: string, group: string): void {
  if (!isStatusGroup(group)) throw new DatabaseError(`Unknown status group: ${group}`);
  const p = requireProperty(doc, propId);
  if (p.type !== "status") throw new DatabaseError("Only status options have a group");
  const o = optionEntry(doc, propId, optionId);
  transactDb(doc, () => o.set("group", group));
}

export function reorderOption(doc: Y.Doc, propId: string, optionId: string, at: Anchor): void {
  const o = optionEntry(doc, propId, optionId);
  const key = anchorKey(requireProperty(doc, propId).options, optionId, at);
  transactDb(doc, () => o.set("order", key));
}

/** Removes an option from the property, every row and the grouping of views (inside the caller's transaction). */
export function removeOption(doc: Y.Doc, propId: string, optionId: string): void {
  optionsOf(propertyRecord(doc, propId)).delete(optionId);
  rowsMap(doc).forEach((r) => {
    if (!(r instanceof Y.Map)) return;
    const v = r.get(propId);
    if (v === optionId) r.delete(propId);
    else if (Array.isArray(v) && v.includes(optionId)) {
      const rest = v.filter((x) => x !== optionId);
      if (rest.length) r.set(propId, rest);
      else r.delete(propId);
    }
  });
  viewsMap(doc).forEach((vm) => {
    if (!(vm instanceof Y.Map)) return;
    const g = vm.get("groupBy") as Record<string, unknown> | undefined;
    if (!g || typeof g !== "object" || g.propId !== propId) return;
    const drop = (l: unknown): unknown => (Array.isArray(l) ? l.filter((x) => x !== optionId) : l);
    const next: Record<string, unknown> = { ...g };
    if (Array.isArray(g.order)) next.order = drop(g.order);
    if (Array.isArray(g.hidden)) next.hidden = drop(g.hidden);
    vm.set("groupBy", next);
  });
}

export function deleteOption(doc: Y.Doc, propId: string, optionId: string): void {
  optionEntry(doc, propId, optionId);
  transactDb(doc, () => removeOption(doc, propId, optionId));
}
