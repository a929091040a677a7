// View operations. Each runs in one transaction with origin "local" and fails
// with "Unknown view: " for a view that does not exist.
import * as Y from "yjs";
import { newId } from "@/content/ids";
import { recordOf, transactDb, viewsMap, type YRecord } from "../doc";
import { anchorKey, type Anchor } from "../order-keys";
import { columnRecord, columnsOf } from "../schema";
import { readPropertyList } from "../schema-read";
import { DatabaseError, type Property, type PropertyType } from "../types";
import { viewColumns } from "./columns";
import { readView, readViewList, type Filter, type GroupBy, type Sort, type View, type ViewType } from "./record";

export const MAX_CONDITIONS = 20;
export const MAX_SORTS = 5;
export const GROUPABLE_TYPES: readonly PropertyType[] = ["select", "status", "checkbox", "person"];
export const isGroupable = (t: PropertyType): boolean => GROUPABLE_TYPES.includes(t);

export function viewRecord(doc: Y.Doc, id: string): YRecord {
  const m = recordOf(viewsMap(doc), id);
  if (!m) throw new DatabaseError(`Unknown view: ${id}`);
  return m;
}

/** The property a board groups by when none is chosen: the first status, select, checkbox or person. */
export function defaultGroupProperty(props: readonly Property[]): Property | undefined {
  for (const t of ["status", "select", "checkbox", "person"] as const) {
    const p = props.find((q) => q.type === t);
    if (p) return p;
  }
  return undefined;
}

export interface AddViewInput {
  name: string;
  type: ViewType;
  after?: string;
  groupBy?: GroupBy;
}

/** Writes a new view record inside the caller's transaction. */
export function writeView(doc: Y.Doc, props: readonly Property[], input: AddViewInput, id: string = newId()): string {
  const order = anchorKey(readViewList(doc), null, input.after !== undefined ? { after: input.after } : {});
  const m = new Y.Map<unknown>();
  m.set("name", input.name.trim());
  m.set("type", input.type);
  m.set("order", order);
  const cols = new Y.Map<unknown>();
  m.set("columns", cols);
  m.set("cardOrder", new Y.Map<unknown>());
  viewsMap(doc).set(id, m);
  for (const p of props) cols.set(p.id, columnRecord(input.type === "table" || p.type === "title", p.order));
  const group = input.groupBy ?? (input.type === "kanban" ? groupingFor(defaultGroupProperty(props)) : undefined);
  if (group) m.set("groupBy", { ...group });
  return id;
}

const groupingFor = (p: Property | undefined): GroupBy | undefined => (p ? { propId: p.id } : undefined);

export function addView(doc: Y.Doc, input: AddViewInput): string {
  if (input.after !== undefined) viewRecord(doc, input.after);
  const props = readPropertyList(doc);
  return transactDb(doc, () => writeView(doc, props, input));
}

export function renameView(doc: Y.Doc, id: string, name: string): void {
  const m = viewRecord(doc, id);
  transactDb(doc, () => m.set("name", name.trim()));
}

function copyValue(v: unknown): unknown {
  if (v instanceof Y.Map) {
    const out = new Y.Map<unknown>();
    v.forEach((x, k) => out.set(k, copyValue(x)));
    return out;
  }
  if (v instanceof Y.Array) return v.toJSON();
  return v && typeof v === "object" ? structuredClone(v) : v;
}

export function duplicateView(doc: Y.Doc, id: string): string {
  const src = viewRecord(doc, id);
  const view = readView(id, src);
  const order = anchorKey(readViewList(doc), null, { after: id });
  const newIdValue = newId();
  transactDb(doc, () => {
    const m = new Y.Map<unknown>();
    m.set("name", `${view.name} copy`);
    m.set("order", order);
    src.forEach((v, k) => {
      if (k !== "name" && k !== "order") m.set(k, copyValue(v));
    });
    viewsMap(doc).set(newIdValue, m);
  });
  return newIdValue;
}

export function deleteView(doc: Y.Doc, id: string): void {
  viewRecord(doc, id);
  if (viewsMap(doc).size <= 1) throw new DatabaseError("A database needs at least one view");
  transactDb(doc, () => viewsMap(doc).delete(id));
}

export function setViewType(doc: Y.Doc, id: string, type: ViewType): void {
  const m = viewRecord(doc, id);
  const view = readView(id, m);
  const props = readPropertyList(doc);
  transactDb(doc, () => {
    m.set("type", type === "kanban" ? "kanban" : "table");
    if (type === "kanban" && !view.groupBy) {
      const g = groupingFor(defaultGroupProperty(props));
      if (g) m.set("groupBy", g);
    }
  });
}

export function setFilter(doc: Y.Doc, id: string, filter: Filter | null | undefined): void {
  const m = viewRecord(doc, id);
  if (filter && filter.conditions.length > MAX_CONDITIONS) {
    throw new RangeError(`A filter has at most ${MAX_CONDITIONS} conditions`);
  }
  transactDb(doc, () => {
    if (!filter) m.delete("filter");
    else m.set("filter", structuredClone({ op: filter.op === "or" ? "or" : "and", conditions: filter.conditions }));
  });
}

export function setSorts(doc: Y.Doc, id: string, sorts: Sort[] | null | undefined): void {
  const m = viewRecord(doc, id);
  if (sorts && sorts.length > MAX_SORTS) throw new RangeError(`A view has at most ${MAX_SORTS} sorts`);
  transactDb(doc, () => {
    if (!sorts || sorts.length === 0) m.delete("sorts");
    else m.set("sorts", sorts.map((s) => ({ propId: s.propId, dir: s.dir === "desc" ? "desc" : "asc" })));
  });
}

export function setGroupBy(doc: Y.Doc, id: string, groupBy: GroupBy | null | undefined): void {
  const m = viewRecord(doc, id);
  if (groupBy) {
    const p = readPropertyList(doc).find((q) => q.id === groupBy.propId);
    if (!p) throw new DatabaseError(`Unknown property: ${groupBy.propId}`);
    if (!isGroupable(p.type)) throw new DatabaseError(`Cannot group by a ${p.type} property`);
  }
  transactDb(doc, () => {
    if (!groupBy) m.delete("groupBy");
    else m.set("groupBy", structuredClone(groupBy));
  });
}

export function setWrap(doc: Y.Doc, id: string, wrap: boolean): void {
  const m = viewRecord(doc, id);
  transactDb(doc, () => {
    if (wrap) m.set("wrap", true);
    else m.delete("wrap");
  });
}

function columnAt(doc: Y.Doc, viewId: string, propId: string): { m: YRecord; view: View; props: Property[] } {
  const m = viewRecord(doc, viewId);
  const props = readPropertyList(doc);
  if (!props.some((p) => p.id === propId)) throw new DatabaseError(`Unknown property: ${propId}`);
  return { m, view: readView(viewId, m), props };
}

export function setColumn(doc: Y.Doc, viewId: string, propId: string, change: { visible?: boolean; width?: number }): void {
  const { m, view, props } = columnAt(doc, viewId, propId);
  if (change.width !== undefined && !(typeof change.width === "number" && Number.isFinite(change.width) && change.width > 0)) {
    throw new DatabaseError("Invalid column width");
  }
  const current = viewColumns(props, view).find((c) => c.propId === propId)!;
  transactDb(doc, () => {
    const entry = view.columns[propId];
    columnsOf(m).set(
      propId,
      columnRecord(change.visible ?? entry?.visible ?? true, current.order, change.width ?? entry?.width),
    );
  });
}

export function reorderColumn(doc: Y.Doc, viewId: string, propId: string, at: Anchor): void {
  const { m, view, props } = columnAt(doc, viewId, propId);
  const cols = viewColumns(props, view).map((c) => ({ id: c.propId, order: c.order }));
  const key = anchorKey(cols, propId, at);
  const entry = view.columns[propId];
  transactDb(doc, () => columnsOf(m).set(propId, columnRecord(entry?.visible ?? true, key, entry?.width)));
}

