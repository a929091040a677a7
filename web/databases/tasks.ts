// The task property, status properties that keep the task role where it
// belongs, and the "Started on" / "Completed on" columns.
import * as Y from "yjs";
import { isInTrash } from "@/content/index-doc";
import { metaMap, rowsMap, transactDb, viewsMap } from "./doc";
import { addProperty, columnsOf, requireProperty } from "./schema";
import { readPropertyList } from "./schema-read";
import { findTaskProperty } from "./task-stage";
import { DatabaseError, type Property, type PropertyType } from "./types";
import { readView, readViewList } from "./views/record";

export { findTaskProperty, taskStage, taskTimes, stageTransition, type TaskStage, type TaskTimes } from "./task-stage";

/** The database's current task property. */
export function taskProperty(doc: Y.Doc): Property | undefined {
  const raw = metaMap(doc).get("taskProp");
  return findTaskProperty(readPropertyList(doc), typeof raw === "string" ? raw : null);
}

export function setTaskProperty(doc: Y.Doc, propId: string | null): void {
  const meta = metaMap(doc);
  if (propId === null) {
    if (meta.has("taskProp")) transactDb(doc, () => meta.delete("taskProp"));
    return;
  }
  const p = requireProperty(doc, propId);
  if (p.type !== "status" && p.type !== "checkbox") throw new DatabaseError(`Not a status or checkbox property: ${propId}`);
  if (meta.get("taskProp") !== propId) transactDb(doc, () => meta.set("taskProp", propId));
}

export interface ColumnPlacement {
  after?: string;
  /** The table view that shows the new columns; null for none; absent for the first table view. */
  visibleIn?: string | null;
  notIn?: string;
}

const DATE_COLUMNS: ReadonlyArray<{ name: string; type: PropertyType }> = [
  { name: "Started on", type: "started_time" },
  { name: "Completed on", type: "completed_time" },
];

/** Which of "Started on" and "Completed on" the database lacks. */
export function missingDateColumns(doc: Y.Doc): { name: string; type: PropertyType }[] {
  const props = readPropertyList(doc);
  const names = new Set(props.map((p) => p.name.trim().toLowerCase()));
  return DATE_COLUMNS.filter((c) => !props.some((p) => p.type === c.type) && !names.has(c.name.toLowerCase()));
}

/** Adds the missing date columns; returns their ids. */
export function addDateColumns(doc: Y.Doc, at: ColumnPlacement = {}): string[] {
  const missing = missingDateColumns(doc);
  if (missing.length === 0) return [];
  const props = readPropertyList(doc);
  let after = at.after ?? props.find((p) => p.type === "status")?.id;
  const tables = readViewList(doc).filter((v) => v.type === "table");
  const shown =
    at.visibleIn === null
      ? undefined
      : (tables.find((v) => v.id === at.visibleIn) ?? tables.find((v) => v.id !== at.notIn));
  const ids: string[] = [];
  transactDb(doc, () => {
    for (const c of missing) {
      const id = addProperty(doc, { name: c.name, type: c.type, after });
      ids.push(id);
      after = id;
    }
    viewsMap(doc).forEach((vm, viewId) => {
      if (!(vm instanceof Y.Map) || viewId === shown?.id || readView(viewId, vm).type !== "table") return;
      const cols = columnsOf(vm);
      for (const id of ids) {
        const entry = cols.get(id);
        if (entry instanceof Y.Map) entry.set("visible", false);
      }
    });
  });
  return ids;
}

export interface StatusPropertyOptions extends ColumnPlacement {
  /** The property being converted to status, when that is how the status property comes about. */
  converting?: string;
  /** With an index document, rows in the trash do not count. */
  index?: Y.Doc;
}

export interface StatusPropertyResult {
  id: string;
  dateColumns: string[];
  keptCheckbox?: string;
}

function hasCompletedCheck(doc: Y.Doc, propId: string, index?: Y.Doc): boolean {
  let found = false;
  rowsMap(doc).forEach((r, rowId) => {
    if (found || !(r instanceof Y.Map)) return;
    const done = r.get("doneAt");
    if (r.get(propId) !== true || typeof done !== "number" || !(done > 0)) return;
    if (index && isInTrash(index, rowId)) return;
    found = true;
  });
  return found;
}

/**
 * Wraps every creation of a status property: the current implicit task
 * property is pinned first when a new status property would otherwise take
 * its place, and a database's first status property brings the date columns.
 */
export function addStatusProperty(
  doc: Y.Doc,
  create: () => string,
  opts: StatusPropertyOptions = {},
): StatusPropertyResult {
  const props = readPropertyList(doc);
  const raw = metaMap(doc).get("taskProp");
  const explicit = typeof raw === "string" ? props.find((p) => p.id === raw) : undefined;
  const explicitValid = explicit && (explicit.type === "status" || explicit.type === "checkbox");
  let pinned: Property | undefined;
  if (!explicitValid) {
    const implicit = findTaskProperty(props, null);
    if (implicit && implicit.id !== opts.converting) {
      if (implicit.type === "status" || hasCompletedCheck(doc, implicit.id, opts.index)) pinned = implicit;
    }
  }
  const hadStatus = props.some((p) => p.type === "status" && p.id !== opts.converting);
  let result!: StatusPropertyResult;
  transactDb(doc, () => {
    if (pinned) metaMap(doc).set("taskProp", pinned.id);
    const id = create();
    const dateColumns = hadStatus ? [] : addDateColumns(doc, { ...opts, after: id });
    result = { id, dateColumns };
    if (pinned?.type === "checkbox") result.keptCheckbox = pinned.name;
  });
  return result;
}

/** The notice shown when a checkbox keeps driving the dates. */
export const keptCheckboxNotice = (name: string): string =>
  `Dates still follow ${name}. Change it in Daily tasks → Sources`;
