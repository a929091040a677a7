// The live snapshot of a database: rebuilt incrementally at the end of each
// transaction that touches it, with change records for subscribers, version
// counters for query caching, and one shared, reference-counted facade per
// database document.
import * as Y from "yjs";
import { getNode, nodesMap } from "@/content/index-doc";
import { compareByOrder } from "@/content/order";
import { layoutVersion, metaMap, propertiesMap, rowsMap, templatesMap, viewsMap, type YRecord } from "./doc";
import {
  readProperties,
  readRowFromNode,
  readRowFromRecord,
  readRows,
  rowNodeIds,
  type DatabaseSnapshot,
} from "./snapshot";
import { titleProperty } from "./schema-read";
import { readDefaultTemplateId, readTemplates } from "./templates-read";
import type { Property, PropertyType, SnapshotRow } from "./types";
import { readViewList, type View } from "./views/record";

export interface DatabaseChange {
  properties: boolean;
  views: boolean;
  templates: boolean;
  rowIds: string[];
  structural: boolean;
  changedProps: string[];
}

// ---------------------------------------------------------------------------
// Rows of a database in the index document

export interface IndexRowChange {
  ids: string[];
  structural: boolean;
}

export interface IndexRowObserver {
  readonly index: Y.Doc;
  readonly dbId: string;
  /** The database's pages not in the trash, by order, then id. */
  rowIds(): string[];
  subscribe(cb: (change: IndexRowChange) => void): () => void;
  destroy(): void;
}

interface RowMark {
  order: string;
}

function liveRow(index: Y.Doc, dbId: string, id: string): RowMark | null {
  const n = getNode(index, id);
  return n && n.kind === "page" && n.parentId === dbId && n.trashedAt === undefined ? { order: n.order } : null;
}

export function observeIndexRows(index: Y.Doc, dbId: string): IndexRowObserver {
  const marks = new Map<string, RowMark>();
  for (const id of rowNodeIds(index, dbId)) {
    const m = liveRow(index, dbId, id);
    if (m) marks.set(id, m);
  }
  const subs = new Set<(c: IndexRowChange) => void>();
  const nodes = nodesMap(index);
  const handler = (events: Y.YEvent<any>[]): void => {
    const touched = new Set<string>();
    for (const e of events) {
      if (e.target === nodes) for (const k of e.changes.keys.keys()) touched.add(k);
      else if (typeof e.path[0] === "string") touched.add(e.path[0]);
    }
    const ids: string[] = [];
    let structural = false;
    for (const id of touched) {
      const before = marks.get(id);
      const after = liveRow(index, dbId, id);
      if (!before && !after) continue;
      ids.push(id);
      if (!before || !after || before.order !== after.order) structural = true;
      if (after) marks.set(id, after);
      else marks.delete(id);
    }
    if (ids.length) for (const cb of [...subs]) cb({ ids, structural });
  };
  nodes.observeDeep(handler);
  return {
    index,
    dbId,
    rowIds: () => rowNodeIds(index, dbId).filter((id) => marks.has(id)),
    subscribe(cb) {
      subs.add(cb);
      return () => subs.delete(cb);
    },
    destroy() {
      nodes.unobserveDeep(handler);
      subs.clear();
    },
  };
}

// ---------------------------------------------------------------------------
// The live snapshot

const COMPUTED_FIELDS: ReadonlyArray<[keyof SnapshotRow, PropertyType[]]> = [
  ["editedAt", ["edited_time"]],
  ["editedBy", ["edited_by"]],
  ["createdAt", ["created_time"]],
  ["createdBy", ["created_by"]],
  ["startedAt", ["started_time", "completed_time"]],
  ["doneAt", ["started_time", "completed_time"]],
  ["number", ["unique_id"]],
];

function sameCell(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (Array.isArray(a) && Array.isArray(b)) return a.length === b.length && a.every((x, i) => x === b[i]);
  if (a && b && typeof a === "object" && typeof b === "object" && !Array.isArray(a) && !Array.isArray(b)) {
    const x = a as Record<string, unknown>;
    const y = b as Record<string, unknown>;
    return x.start === y.start && x.end === y.end;
  }
  return false;
}

function changedProperties(props: readonly Property[], a: SnapshotRow, b: SnapshotRow, into: Set<string>): void {
  for (const k of Object.keys(a.cells)) if (!sameCell(a.cells[k], b.cells[k])) into.add(k);
  for (const k of Object.keys(b.cells)) if (!(k in a.cells)) into.add(k);
  for (const [field, types] of COMPUTED_FIELDS) {
    if (a[field] === b[field]) continue;
    for (const p of props) if (types.includes(p.type)) into.add(p.id);
  }
}

export interface LiveDatabase {
  snapshot(): DatabaseSnapshot;
  versionKey(): string;
  queryVersionKey(propIds?: readonly string[]): string;
  subscribe(cb: (snap: DatabaseSnapshot, change: DatabaseChange) => void): () => void;
  destroy(): void;
}

export function observeDatabase(db: Y.Doc, rows?: IndexRowObserver): LiveDatabase {
  const index = rows?.index;
  const dbId = rows?.dbId;
  let snap = readSnapshotWith(db, index, dbId);
  const counters = { properties: 0, views: 0, templates: 0, rows: 0, structural: 0 };
  const perProp = new Map<string, number>();
  const subs = new Set<(s: DatabaseSnapshot, c: DatabaseChange) => void>();

  let dirtyProps = false;
  let dirtyViews = false;
  let dirtyTemplates = false;
  let allRows = false;
  const dirtyRows = new Set<string>();

  const rowKeys = (events: Y.YEvent<any>[], map: Y.AbstractType<any>): void => {
    for (const e of events) {
      if (e.target === map) for (const k of e.changes.keys.keys()) dirtyRows.add(k);
      else if (typeof e.path[0] === "string") dirtyRows.add(e.path[0]);
    }
  };
  const onProps = (): void => {
    dirtyProps = true;
  };
  const onViews = (): void => {
    dirtyViews = true;
  };
  const onTemplates = (): void => {
    dirtyTemplates = true;
  };
  const rowsType = rowsMap(db);
  const onRows = (events: Y.YEvent<any>[]): void => rowKeys(events, rowsType);
  const onMeta = (e: Y.YMapEvent<unknown>): void => {
    if (e.keysChanged.has("taskProp")) dirtyProps = true;
    if (e.keysChanged.has("defaultTemplateId")) dirtyTemplates = true;
    if (e.keysChanged.has("version")) allRows = true;
  };

  const readRow = (id: string, titleId: string | undefined): SnapshotRow | null => {
    const r = rowsType.get(id);
    const record = r instanceof Y.Map ? (r as YRecord) : null;
    if (index && dbId !== undefined) {
      const node = getNode(index, id);
      if (node) {
        return node.kind === "page" && node.parentId === dbId && node.trashedAt === undefined
          ? readRowFromNode(node, record, titleId)
          : null;
      }
      if (layoutVersion(db) >= 2) return null;
    }
    return record ? readRowFromRecord(id, record, titleId) : null;
  };

  const ordered = (byId: Map<string, SnapshotRow>): Map<string, SnapshotRow> => {
    const out = new Map<string, SnapshotRow>();
    if (index && dbId !== undefined) {
      for (const id of rowNodeIds(index, dbId)) {
        const r = byId.get(id);
        if (r) out.set(id, r);
      }
    }
    const rest = [...byId.values()].filter((r) => !out.has(r.id)).sort(compareByOrder);
    for (const r of rest) out.set(r.id, r);
    return out;
  };

  const flush = (): void => {
    if (!dirtyProps && !dirtyViews && !dirtyTemplates && !allRows && dirtyRows.size === 0) return;
    const change: DatabaseChange = {
      properties: dirtyProps,
      views: dirtyViews,
      templates: dirtyTemplates || dirtyProps,
      rowIds: [],
      structural: false,
      changedProps: [],
    };
    const next: DatabaseSnapshot = { ...snap };
    if (dirtyProps) {
      const { properties, taskPropId } = readProperties(db);
      next.properties = properties;
      if (taskPropId !== undefined) next.taskPropId = taskPropId;
      else delete next.taskPropId;
      const titleId = titleProperty(properties)?.id;
      if (titleId !== snap.titlePropId) {
        allRows = true;
        if (titleId !== undefined) next.titlePropId = titleId;
        else delete next.titlePropId;
      }
      counters.properties++;
    }
    if (dirtyViews) {
      const old = new Map(snap.views.map((v) => [v.id, v]));
      next.views = readViewList(db).map((v) => {
        const prev = old.get(v.id);
        return prev && JSON.stringify(prev) === JSON.stringify(v) ? prev : v;
      });
      counters.views++;
    }
    if (change.templates) {
      next.templates = readTemplates(db, next.properties);
      next.defaultTemplateId = readDefaultTemplateId(db);
      counters.templates++;
    }
    if (allRows) {
      const fresh = readRows(db, next.titlePropId, index, dbId);
      const rowsOut = new Map<string, SnapshotRow>();
      for (const [id, r] of fresh) {
        const prev = snap.rows.get(id);
        rowsOut.set(id, prev && JSON.stringify(prev) === JSON.stringify(r) ? prev : r);
      }
      next.rows = rowsOut;
      change.structural = true;
      change.rowIds = [...new Set([...snap.rows.keys(), ...fresh.keys()])];
    } else if (dirtyRows.size) {
      const byId = new Map(snap.rows);
      const changed = new Set<string>();
      for (const id of dirtyRows) {
        const prev = snap.rows.get(id);
        const row = readRow(id, next.titlePropId);
        if (!prev && !row) continue;
        if (prev && row && JSON.stringify(prev) === JSON.stringify(row)) continue;
        change.rowIds.push(id);
        if (!prev || !row || prev.order !== row.order || prev.trashedAt !== row.trashedAt) {
          change.structural = true;
        } else {
          changedProperties(next.properties, prev, row, changed);
        }
        if (row) byId.set(id, row);
        else byId.delete(id);
      }
      next.rows = change.structural ? ordered(byId) : byId;
      if (!change.structural) {
        change.changedProps = [...changed];
        for (const p of changed) perProp.set(p, (perProp.get(p) ?? 0) + 1);
      }
    }
    if (change.rowIds.length) counters.rows++;
    if (change.structural) counters.structural++;
    dirtyProps = dirtyViews = dirtyTemplates = allRows = false;
    dirtyRows.clear();
    snap = next;
    for (const cb of [...subs]) cb(snap, change);
  };

  const props = propertiesMap(db);
  const views = viewsMap(db);
  const templates = templatesMap(db);
  const meta = metaMap(db);
  props.observeDeep(onProps);
  views.observeDeep(onViews);
  templates.observeDeep(onTemplates);
  rowsType.observeDeep(onRows);
  meta.observe(onMeta);
  db.on("afterTransaction", flush);
  const offRows = rows?.subscribe((c) => {
    for (const id of c.ids) dirtyRows.add(id);
    flush();
  });

  return {
    snapshot: () => snap,
    versionKey: () => `${counters.properties}:${counters.views}:${counters.templates}:${counters.rows}`,
    queryVersionKey(propIds) {
      const base = `${counters.properties}:${counters.views}:${counters.structural}`;
      return propIds ? `${base}:${propIds.map((id) => perProp.get(id) ?? 0).join(",")}` : base;
    },
    subscribe(cb) {
      subs.add(cb);
      return () => subs.delete(cb);
    },
    destroy() {
      props.unobserveDeep(onProps);
      views.unobserveDeep(onViews);
      templates.unobserveDeep(onTemplates);
      rowsType.unobserveDeep(onRows);
      meta.unobserve(onMeta);
      db.off("afterTransaction", flush);
      offRows?.();
      subs.clear();
    },
  };
}

function readSnapshotWith(db: Y.Doc, index?: Y.Doc, dbId?: string): DatabaseSnapshot {
  const { properties, taskPropId } = readProperties(db);
  const titlePropId = titleProperty(properties)?.id;
  const snap: DatabaseSnapshot = {
    properties,
    views: readViewList(db),
    rows: readRows(db, titlePropId, index, dbId),
    templates: readTemplates(db, properties),
    defaultTemplateId: readDefaultTemplateId(db),
  };
  if (taskPropId !== undefined) snap.taskPropId = taskPropId;
  if (titlePropId !== undefined) snap.titlePropId = titlePropId;
  return snap;
}

// ---------------------------------------------------------------------------
// The shared facade

export interface DatabaseFacade {
  snapshot(): DatabaseSnapshot;
  versionKey(): string;
  queryVersionKey(propIds?: readonly string[]): string;
  getRow(id: string): SnapshotRow | undefined;
  getView(id: string): View | undefined;
  subscribeAny(cb: (change: DatabaseChange) => void): () => void;
  subscribeRows(cb: (change: DatabaseChange) => void): () => void;
  subscribeRow(rowId: string, cb: () => void): () => void;
  subscribeProperties(cb: () => void): () => void;
  subscribeView(viewId: string, cb: () => void): () => void;
  /** Releases this user's hold; the last release stops observing. */
  destroy(): void;
}

interface Shared {
  live: LiveDatabase;
  rows?: IndexRowObserver;
  users: number;
}

const shared = new WeakMap<Y.Doc, Shared>();

/** The shared live view of a database document; call `destroy` once per call when done. */
export function openDatabase(db: Y.Doc, index?: Y.Doc, dbId?: string): DatabaseFacade {
  let entry = shared.get(db);
  if (!entry) {
    const rows = index && dbId !== undefined ? observeIndexRows(index, dbId) : undefined;
    entry = { live: observeDatabase(db, rows), rows, users: 0 };
    shared.set(db, entry);
  }
  const e = entry;
  e.users++;
  let released = false;
  const local = new Set<() => void>();
  const on = (filter: (c: DatabaseChange, s: DatabaseSnapshot, prev: DatabaseSnapshot) => boolean, cb: () => void) => {
    let prev = e.live.snapshot();
    const off = e.live.subscribe((s, c) => {
      const was = prev;
      prev = s;
      if (filter(c, s, was)) cb();
    });
    local.add(off);
    return () => {
      off();
      local.delete(off);
    };
  };
  return {
    snapshot: () => e.live.snapshot(),
    versionKey: () => e.live.versionKey(),
    queryVersionKey: (ids) => e.live.queryVersionKey(ids),
    getRow: (id) => e.live.snapshot().rows.get(id),
    getView: (id) => e.live.snapshot().views.find((v) => v.id === id),
    subscribeAny(cb) {
      let last: DatabaseChange | null = null;
      return on((c) => ((last = c), true), () => cb(last!));
    },
    subscribeRows(cb) {
      let last: DatabaseChange | null = null;
      return on((c) => ((last = c), c.rowIds.length > 0 || c.structural), () => cb(last!));
    },
    subscribeRow: (rowId, cb) => on((c) => c.rowIds.includes(rowId), cb),
    subscribeProperties: (cb) => on((c) => c.properties, cb),
    subscribeView: (viewId, cb) =>
      on((c, s, prev) => c.views && s.views.find((v) => v.id === viewId) !== prev.views.find((v) => v.id === viewId), cb),
    destroy() {
      if (released) return;
      released = true;
      for (const off of [...local]) off();
      e.users--;
      if (e.users === 0) {
        e.live.destroy();
        e.rows?.destroy();
        shared.delete(db);
      }
    },
  };
}
