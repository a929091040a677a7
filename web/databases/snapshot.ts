// Reading a consistent snapshot of a database: properties, views, rows (each
// merged from its index node and its row record), templates and settings.
import * as Y from "yjs";
import { isId } from "@/content/ids";
import { compareByOrder } from "@/content/order";
import { childIdsOf, getNode, type IndexNode } from "@/content/index-doc";
import { readCover } from "@/content/index-doc/maps";
import { layoutVersion, metaMap, plain, rowsMap, type YRecord } from "./doc";
import { readPropertyList, titleProperty } from "./schema-read";
import { findTaskProperty } from "./task-stage";
import { readDefaultTemplateId, readTemplates, type RowTemplate } from "./templates-read";
import { isValidNumber } from "./unique-key";
import type { Property, SnapshotRow } from "./types";
import { readViewList, type View } from "./views/record";

export const RESERVED_ROW_KEYS: ReadonlySet<string> = new Set([
  "order",
  "icon",
  "cover",
  "createdAt",
  "createdBy",
  "editedAt",
  "editedBy",
  "trashedAt",
  "trashedBy",
  "startedAt",
  "doneAt",
  "number",
]);

export interface DatabaseSnapshot {
  properties: Property[];
  views: View[];
  /** Rows in display order: the database's pages by order, then id. */
  rows: Map<string, SnapshotRow>;
  templates: RowTemplate[];
  defaultTemplateId: string | null;
  taskPropId?: string;
  titlePropId?: string;
}

const finite = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) ? v : undefined);
const text = (v: unknown): string => (typeof v === "string" ? v : "");

// Whether a record key can be a cell; record keys repeat across rows, so the
// answer is kept per key.
const cellKeyCache = new Map<string, boolean>();
function isCellKey(key: string): boolean {
  let ok = cellKeyCache.get(key);
  if (ok === undefined) {
    ok = !RESERVED_ROW_KEYS.has(key) && isId(key);
    if (cellKeyCache.size > 50000) cellKeyCache.clear();
    cellKeyCache.set(key, ok);
  }
  return ok;
}

interface RecordFields {
  editedAt?: number;
  editedBy: string;
  startedAt?: number;
  doneAt?: number;
  number?: number;
}

/** Cells of a record (identifiers that are not reserved and not the title's) and its row fields, in one pass. */
function readRecord(record: YRecord | null, titleId: string | undefined, cells: Record<string, unknown>): RecordFields {
  const f: RecordFields = { editedBy: "" };
  if (!record) return f;
  record.forEach((v, key) => {
    switch (key) {
      case "editedAt":
        f.editedAt = finite(v);
        return;
      case "editedBy":
        f.editedBy = text(v);
        return;
      case "startedAt":
        f.startedAt = finite(v);
        return;
      case "doneAt":
        f.doneAt = finite(v);
        return;
      case "number":
        if (isValidNumber(v)) f.number = v;
        return;
    }
    if (key !== titleId && isCellKey(key)) cells[key] = plain(v);
  });
  return f;
}

function setTaskFields(row: SnapshotRow, f: RecordFields): void {
  if (f.startedAt !== undefined) row.startedAt = f.startedAt;
  if (f.doneAt !== undefined) row.doneAt = f.doneAt;
  if (f.number !== undefined) row.number = f.number;
}

/** A row of the version 2 layout: identity from the node, cells from the record. */
export function readRowFromNode(node: IndexNode, record: YRecord | null, titleId: string | undefined): SnapshotRow {
  const cells: Record<string, unknown> = {};
  const f = readRecord(record, titleId, cells);
  if (titleId && node.title) cells[titleId] = node.title;
  const row: SnapshotRow = {
    id: node.id,
    order: node.order,
    createdAt: node.createdAt,
    createdBy: node.createdBy,
    editedAt: Math.max(f.editedAt ?? 0, node.updatedAt),
    editedBy: f.editedBy || node.createdBy,
    cells,
  };
  if (node.icon) row.icon = node.icon;
  if (node.cover) row.cover = node.cover;
  if (node.trashedAt !== undefined) row.trashedAt = node.trashedAt;
  setTaskFields(row, f);
  return row;
}

/** A row of the version 1 layout, read from its record alone. */
export function readRowFromRecord(id: string, record: YRecord, titleId: string | undefined): SnapshotRow {
  const cells: Record<string, unknown> = {};
  const f = readRecord(record, titleId, cells);
  const title = titleId ? record.get(titleId) : undefined;
  if (titleId && typeof title === "string" && title !== "") cells[titleId] = title;
  const row: SnapshotRow = {
    id,
    order: text(record.get("order")),
    createdAt: finite(record.get("createdAt")) ?? 0,
    createdBy: text(record.get("createdBy")),
    editedAt: f.editedAt ?? 0,
    editedBy: f.editedBy,
    cells,
  };
  const icon = text(record.get("icon"));
  if (icon) row.icon = icon;
  const cover = readCover(plain(record.get("cover")));
  if (cover) row.cover = cover;
  const trashedAt = finite(record.get("trashedAt"));
  if (trashedAt !== undefined) row.trashedAt = trashedAt;
  const trashedBy = text(record.get("trashedBy"));
  if (trashedBy) row.trashedBy = trashedBy;
  setTaskFields(row, f);
  return row;
}

/** Properties with the task link on "Started on" and "Completed on". */
export function readProperties(doc: Y.Doc): { properties: Property[]; taskPropId?: string } {
  const props = readPropertyList(doc);
  const raw = metaMap(doc).get("taskProp");
  const taskPropId = typeof raw === "string" ? raw : undefined;
  const task = findTaskProperty(props, taskPropId);
  if (task) {
    for (const p of props) if (p.type === "started_time" || p.type === "completed_time") p.task = task;
  }
  return taskPropId !== undefined ? { properties: props, taskPropId } : { properties: props };
}

const record = (doc: Y.Doc, id: string): YRecord | null => {
  const r = rowsMap(doc).get(id);
  return r instanceof Y.Map ? r : null;
};

/** The database's page children in order, trashed ones included. */
export function rowNodeIds(index: Y.Doc, dbId: string): string[] {
  return childIdsOf(index, dbId);
}

/** Reads every row; without an index the records alone in the version 1 layout. */
export function readRows(
  doc: Y.Doc,
  titleId: string | undefined,
  index?: Y.Doc,
  dbId?: string,
): Map<string, SnapshotRow> {
  const rows = new Map<string, SnapshotRow>();
  if (index && dbId !== undefined) {
    for (const id of rowNodeIds(index, dbId)) {
      const node = getNode(index, id);
      if (!node || node.kind !== "page" || node.trashedAt !== undefined) continue;
      rows.set(id, readRowFromNode(node, record(doc, id), titleId));
    }
    if (layoutVersion(doc) >= 2) return rows;
  }
  const v1: SnapshotRow[] = [];
  rowsMap(doc).forEach((r, id) => {
    if (!(r instanceof Y.Map)) return;
    if (index && getNode(index, id)) return;
    v1.push(readRowFromRecord(id, r, titleId));
  });
  v1.sort(compareByOrder);
  for (const row of v1) rows.set(row.id, row);
  return rows;
}

export function readSnapshot(doc: Y.Doc, index?: Y.Doc, dbId?: string): DatabaseSnapshot {
  if (index && dbId === undefined) throw new Error("readSnapshot: dbId is required with an index doc");
  const { properties, taskPropId } = readProperties(doc);
  const titlePropId = titleProperty(properties)?.id;
  const snap: DatabaseSnapshot = {
    properties,
    views: readViewList(doc),
    rows: readRows(doc, titlePropId, index, dbId),
    templates: readTemplates(doc, properties),
    defaultTemplateId: readDefaultTemplateId(doc),
  };
  if (taskPropId !== undefined) snap.taskPropId = taskPropId;
  if (titlePropId !== undefined) snap.titlePropId = titlePropId;
  return snap;
}
