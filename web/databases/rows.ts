// Row operations: every change to a row writes the index document (the row's
// page node) and the database document (its cells and row fields) as one
// combined change under one action id.
import * as Y from "yjs";
import { newId } from "@/content/ids";
import { LOCAL } from "@/content/origins";
import {
  childIdsOf,
  createNode,
  getNode,
  moveNode,
  renameNode,
  setEncrypted,
  setNodeCover,
  setNodeIcon,
  trashNode,
  type Cover,
  type IndexNode,
} from "@/content/index-doc";
import { validateCell } from "./cells";
import { ACTION_META, plain, rowsMap, viewsMap, type YRecord } from "./doc";
import { runLocalNumbering } from "./numbering";
import { anchorKey, type Anchor } from "./order-keys";
import { readProperties } from "./snapshot";
import { findTaskProperty, stageTransition, taskStage, type TaskStage } from "./task-stage";
import { DatabaseError, type CellValue, type Property } from "./types";
import { stopCapturing } from "./undo";
import { viewRecord } from "./views/ops";

export interface RowContext {
  index: Y.Doc;
  db: Y.Doc;
  dbId: string;
  userId: string;
  actionId?: string;
  undoManagers?: readonly Y.UndoManager[];
  /** The workspace is not on a server, so this device numbers rows. */
  localNumbering?: boolean;
  /** Whether this tab leads the store; only the leader numbers rows. */
  isLeader?: () => boolean;
  now?: number;
}

const nowOf = (ctx: RowContext): number => ctx.now ?? Date.now();

/**
 * Runs `fn` inside one transaction of each document, both tagged with the
 * action id, so that their undo steps are undone together.
 */
export function combinedChange<T>(ctx: RowContext, fn: (actionId: string) => T, origin: unknown = LOCAL): T {
  const actionId = ctx.actionId ?? newId();
  let result!: T;
  ctx.index.transact((ti) => {
    if (!ti.meta.has(ACTION_META)) ti.meta.set(ACTION_META, actionId);
    ctx.db.transact((td) => {
      if (!td.meta.has(ACTION_META)) td.meta.set(ACTION_META, actionId);
      result = fn(actionId);
    }, origin);
  }, origin);
  return result;
}

function requireDatabase(ctx: RowContext): IndexNode {
  const node = getNode(ctx.index, ctx.dbId);
  if (!node || node.kind !== "database") throw new DatabaseError(`Not a database: ${ctx.dbId}`);
  return node;
}

export function requireRow(ctx: RowContext, rowId: string): IndexNode {
  const node = getNode(ctx.index, rowId);
  if (!node || node.kind !== "page" || node.parentId !== ctx.dbId) throw new DatabaseError(`Unknown row: ${rowId}`);
  return node;
}

/** The row record, created when missing (inside a transaction). */
export function ensureRecord(db: Y.Doc, rowId: string): YRecord {
  const rows = rowsMap(db);
  let r = rows.get(rowId);
  if (!(r instanceof Y.Map)) {
    r = new Y.Map<unknown>();
    rows.set(rowId, r);
  }
  return r;
}

function touch(ctx: RowContext, record: YRecord): void {
  record.set("editedAt", nowOf(ctx));
  record.set("editedBy", ctx.userId);
}

function applyStage(record: YRecord, from: TaskStage, to: TaskStage, now: number): void {
  if (from === to) return;
  const fields = stageTransition(
    from,
    to,
    {
      startedAt: typeof record.get("startedAt") === "number" ? (record.get("startedAt") as number) : undefined,
      doneAt: typeof record.get("doneAt") === "number" ? (record.get("doneAt") as number) : undefined,
    },
    now,
  );
  for (const k of ["startedAt", "doneAt"] as const) {
    if (fields[k] === undefined) {
      if (record.has(k)) record.delete(k);
    } else if (record.get(k) !== fields[k]) record.set(k, fields[k]);
  }
}

function schema(ctx: RowContext): { props: Property[]; byId: Map<string, Property>; task?: Property } {
  const { properties, taskPropId } = readProperties(ctx.db);
  return { props: properties, byId: new Map(properties.map((p) => [p.id, p])), task: findTaskProperty(properties, taskPropId) };
}

function numberAfter(ctx: RowContext): void {
  if (ctx.localNumbering) runLocalNumbering(ctx.db, ctx.index, ctx.dbId, ctx.isLeader);
}

export interface AddRowInput {
  title?: string;
  cells?: Record<string, unknown>;
  id?: string;
  icon?: string;
  after?: string;
  before?: string;
}

export function addRow(ctx: RowContext, input: AddRowInput = {}): string {
  const db = requireDatabase(ctx);
  const { byId, task } = schema(ctx);
  const cells = new Map<string, CellValue>();
  let title = input.title;
  for (const [propId, value] of Object.entries(input.cells ?? {})) {
    const p = byId.get(propId);
    if (!p) throw new DatabaseError(`Unknown property: ${propId}`);
    const v = validateCell(p, value);
    if (p.type === "title") {
      if (title === undefined && typeof v === "string") title = v;
      continue;
    }
    if (v !== null) cells.set(propId, v);
  }
  const target = task ? taskStage(task, cells.get(task.id)) : "todo";
  const withCells = input.cells !== undefined && Object.keys(input.cells).length > 0;
  if (withCells) stopCapturing(ctx.undoManagers);
  const id = input.id ?? newId();
  const now = nowOf(ctx);
  combinedChange(ctx, () => {
    createNode(ctx.index, {
      kind: "page",
      parentId: ctx.dbId,
      id,
      title,
      icon: input.icon,
      after: input.after,
      userId: ctx.userId,
      createdAt: now,
      movedAt: now,
    });
    if (db.encrypted) setEncrypted(ctx.index, [id], true);
    if (input.before !== undefined) moveNode(ctx.index, id, ctx.dbId, { before: input.before });
    const record = ensureRecord(ctx.db, id);
    for (const [propId, v] of cells) record.set(propId, v);
    applyStage(record, "todo", target, now);
    touch(ctx, record);
  });
  if (withCells) stopCapturing(ctx.undoManagers);
  numberAfter(ctx);
  return id;
}

export function renameRow(ctx: RowContext, rowId: string, title: string): void {
  const node = requireRow(ctx, rowId);
  if (title.trim() === node.title) return;
  combinedChange(ctx, () => {
    renameNode(ctx.index, rowId, title);
    touch(ctx, ensureRecord(ctx.db, rowId));
  });
}

export function setRowIcon(ctx: RowContext, rowId: string, icon: string | null | undefined): void {
  requireRow(ctx, rowId);
  combinedChange(ctx, () => {
    setNodeIcon(ctx.index, rowId, icon);
    touch(ctx, ensureRecord(ctx.db, rowId));
  });
}

export function setRowCover(ctx: RowContext, rowId: string, cover: Cover | null | undefined): void {
  requireRow(ctx, rowId);
  combinedChange(ctx, () => {
    setNodeCover(ctx.index, rowId, cover);
    touch(ctx, ensureRecord(ctx.db, rowId));
  });
}

const serialised = (v: unknown): string => (v === undefined || v === null ? "null" : JSON.stringify(v));

export function setCell(ctx: RowContext, rowId: string, propId: string, value: unknown): void {
  requireRow(ctx, rowId);
  const { byId, task } = schema(ctx);
  const p = byId.get(propId);
  if (!p) throw new DatabaseError(`Unknown property: ${propId}`);
  if (p.type === "title") {
    const v = validateCell(p, value);
    renameRow(ctx, rowId, typeof v === "string" ? v : "");
    return;
  }
  const next = validateCell(p, value);
  const existing = rowsMap(ctx.db).get(rowId);
  const old = existing instanceof Y.Map ? plain(existing.get(propId)) : undefined;
  if (serialised(next) === serialised(old)) return;
  const now = nowOf(ctx);
  combinedChange(ctx, () => {
    const record = ensureRecord(ctx.db, rowId);
    if (next === null) record.delete(propId);
    else record.set(propId, next);
    if (task && task.id === propId) applyStage(record, taskStage(task, old), taskStage(task, next), now);
    touch(ctx, record);
  });
}

export function moveRows(ctx: RowContext, rowIds: readonly string[], at: Anchor): void {
  for (const id of rowIds) requireRow(ctx, id);
  const anchor = at.before ?? at.after;
  if (anchor !== undefined) requireRow(ctx, anchor);
  if (rowIds.length === 0) return;
  combinedChange(ctx, () => {
    let prev: string | undefined;
    for (const id of rowIds) {
      if (prev === undefined) moveNode(ctx.index, id, ctx.dbId, at);
      else moveNode(ctx.index, id, ctx.dbId, { after: prev });
      prev = id;
    }
  });
}

export function trashRows(ctx: RowContext, rowIds: readonly string[]): void {
  for (const id of rowIds) requireRow(ctx, id);
  combinedChange(ctx, () => {
    for (const id of rowIds) trashNode(ctx.index, id);
  });
}

export function duplicateRow(ctx: RowContext, rowId: string): string {
  const node = requireRow(ctx, rowId);
  const { byId } = schema(ctx);
  const src = rowsMap(ctx.db).get(rowId);
  const cells: [string, unknown][] = [];
  if (src instanceof Y.Map) {
    src.forEach((v, k) => {
      const p = byId.get(k);
      if (p && p.type !== "title") cells.push([k, structuredClone(plain(v))]);
    });
  }
  const db = requireDatabase(ctx);
  const id = newId();
  const now = nowOf(ctx);
  stopCapturing(ctx.undoManagers);
  combinedChange(ctx, () => {
    createNode(ctx.index, {
      kind: "page",
      parentId: ctx.dbId,
      id,
      title: node.title,
      icon: node.icon,
      cover: node.cover,
      after: rowId,
      userId: ctx.userId,
      createdAt: now,
      movedAt: now,
    });
    if (db.encrypted) setEncrypted(ctx.index, [id], true);
    const record = ensureRecord(ctx.db, id);
    for (const [k, v] of cells) record.set(k, v);
    touch(ctx, record);
  });
  stopCapturing(ctx.undoManagers);
  numberAfter(ctx);
  return id;
}

export interface MoveCardInput extends Anchor {
  set?: { propId: string; value: unknown };
}

export function moveCard(ctx: RowContext, rowId: string, viewId: string, input: MoveCardInput = {}): void {
  const vm = viewRecord(ctx.db, viewId);
  requireRow(ctx, rowId);
  const actionId = ctx.actionId ?? newId();
  const inner = { ...ctx, actionId };
  if (input.set) setCell(inner, rowId, input.set.propId, input.set.value);
  const cardOrder = vm.get("cardOrder");
  const keys = cardOrder instanceof Y.Map ? (cardOrder as Y.Map<unknown>) : null;
  const siblings = childIdsOf(ctx.index, ctx.dbId)
    .map((id) => getNode(ctx.index, id))
    .filter((n): n is IndexNode => !!n && n.trashedAt === undefined)
    .map((n) => {
      const k = keys?.get(n.id);
      return { id: n.id, order: typeof k === "string" && k !== "" ? k : n.order };
    });
  const anchor: Anchor = input.before !== undefined ? { before: input.before } : input.after !== undefined ? { after: input.after } : {};
  const key = anchorKey(siblings, rowId, anchor);
  combinedChange(inner, () => {
    let map = vm.get("cardOrder");
    if (!(map instanceof Y.Map)) {
      map = new Y.Map<unknown>();
      vm.set("cardOrder", map);
    }
    (map as Y.Map<unknown>).set(rowId, key);
  });
}

/** Removes the records of rows deleted for good and their card positions. */
export function purgeRowRecords(db: Y.Doc, rowIds: readonly string[]): void {
  db.transact(() => {
    const rows = rowsMap(db);
    for (const id of rowIds) if (rows.has(id)) rows.delete(id);
    viewsMap(db).forEach((vm) => {
      const co = vm instanceof Y.Map ? vm.get("cardOrder") : null;
      if (co instanceof Y.Map) for (const id of rowIds) if (co.has(id)) co.delete(id);
    });
  }, LOCAL);
}
