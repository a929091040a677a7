// The action layer every database screen edits through: each action is one
// undo step under one action id, refused with the read-only hint when the
// container may not write, and shown as a notice when the model refuses it.
import type * as Y from "yjs";
import { newId } from "@/content/ids";
import { LOCAL } from "@/content/origins";
import { getNode, restoreNode } from "@/content/index-doc";
import type { Cover } from "@/content/index-doc";
import { propertiesMap } from "../doc";
import { databaseNotice } from "../notices";
import { chosenTemplate, createRowFromTemplate, duplicateTemplateWithBody, applyTemplateToRow, saveRowAsTemplate, savedTemplateNotice, type BodyDocuments } from "../template-bodies";
import { addTemplate, deleteTemplate, duplicateTemplate, rowFromTemplate, setDefaultTemplate, setTemplateCell, updateTemplate, type TemplateChanges } from "../templates";
import { readSnapshot } from "../snapshot";
import { findTaskProperty, taskTimes } from "../task-stage";
import { templateDate } from "@/content/templates/body";
import { addRow, duplicateRow, moveRows, setCell, setRowCover, setRowIcon, trashRows, moveCard, type RowContext, type MoveCardInput } from "../rows";
import {
  addOption,
  addProperty,
  deleteOption,
  deleteProperty,
  recolorOption,
  renameOption,
  renameProperty,
  reorderOption,
  reorderProperty,
  setNumberFormat,
  setOptionGroup,
  setPropertyPrefix,
  writeOption,
  type AddPropertyInput,
  type OptionInput,
} from "../schema";
import { readPropertyList } from "../schema-read";
import { addDateColumns, addStatusProperty, keptCheckboxNotice, missingDateColumns, setTaskProperty, type StatusPropertyResult } from "../tasks";
import { changePropertyType } from "../change-type";
import { transactDb } from "../doc";
import { autoColor } from "../schema";
import type { Anchor } from "../order-keys";
import type { CombinedUndo } from "../undo";
import { DatabaseError, type NumberSettings, type PropertyType } from "../types";
import {
  addView,
  deleteView,
  duplicateView,
  isGroupable,
  renameView,
  reorderColumn,
  setColumn,
  setFilter,
  setGroupBy,
  setSorts,
  setViewType,
  setWrap,
} from "../views/ops";
import { readViewList, type Filter, type GroupBy, type Sort, type ViewType } from "../views/record";
import { viewColumns } from "../views/columns";
import type { ViewOverrides } from "../views/overrides";

export interface Notice {
  message: string;
  undo?: () => void;
  /** A button other than "Undo". */
  action?: { label: string; run: () => void };
  error?: boolean;
}

export interface ActionDeps {
  /** Page documents for template bodies; without it rows from templates get no body. */
  bodies?: BodyDocuments;
  /** Deletes a template's body document from the store. */
  deleteBody?: (templateId: string) => Promise<void>;
  index: Y.Doc;
  db: Y.Doc;
  dbId: string;
  userId: string;
  undo: CombinedUndo;
  readOnly: () => boolean;
  readOnlyHint: () => string;
  notify: (n: Notice) => void;
  locale: string;
  timeZone: string;
  localNumbering: boolean;
  /** In-memory view settings of readers who may not write. */
  overrides?: ViewOverrides;
  /** Told after a reader's own view settings changed. */
  onOverride?: () => void;
}

export interface InsertPropertyInput {
  type: PropertyType;
  name: string;
  viewId: string;
  afterPropId?: string;
  beforePropId?: string;
  first?: boolean;
}

const STATUS_NAME = "Status";

export function createDatabaseActions(deps: ActionDeps) {
  const { index, db, dbId, userId, undo, notify } = deps;

  /** Runs one user action as one undo step; undefined when it was refused or failed. */
  const act = <T>(fn: (ctx: RowContext) => T): T | undefined => {
    if (deps.readOnly()) {
      notify({ message: deps.readOnlyHint(), error: true });
      return undefined;
    }
    undo.stopCapturing();
    const ctx: RowContext = { index, db, dbId, userId, actionId: newId(), localNumbering: deps.localNumbering };
    try {
      return inOneStep(ctx, () => fn(ctx));
    } catch (err) {
      const message = databaseNotice(err, deps.locale);
      if (message === null) throw err;
      notify({ message, error: true });
      return undefined;
    } finally {
      undo.stopCapturing();
    }
  };

  /**
   * Both documents' transactions of one action carry its id; the schema and
   * view writes run nested in it, so they are tagged as well.
   */
  const inOneStep = <T>(ctx: RowContext, fn: () => T): T => {
    let out!: T;
    index.transact((ti) => {
      ti.meta.set("actionId", ctx.actionId);
      db.transact((td) => {
        td.meta.set("actionId", ctx.actionId);
        out = fn();
      }, LOCAL);
    }, LOCAL);
    return out;
  };

  const statusNotice = (r: StatusPropertyResult): void => {
    if (r.keptCheckbox) notify({ message: keptCheckboxNotice(r.keptCheckbox) });
  };

  const newStatus = (placement: { after?: string; visibleIn?: string } = {}): string => {
    const r = addStatusProperty(db, () => addProperty(db, { name: STATUS_NAME, type: "status", ...(placement.after ? { after: placement.after } : {}) }), {
      index,
      ...(placement.visibleIn ? { visibleIn: placement.visibleIn } : {}),
    });
    statusNotice(r);
    return r.id;
  };

  const hasGroupable = (): boolean => readPropertyList(db).some((p) => isGroupable(p.type));

  /** A reader's own view settings stay on this device; writers store them. */
  const viewSetting = (viewId: string, change: { filter?: Filter | null; sorts?: Sort[] | null; groupBy?: GroupBy | null }, write: () => void): void => {
    if (deps.readOnly() && deps.overrides) {
      deps.overrides.set(viewId, change);
      deps.onOverride?.();
      return;
    }
    act(write);
  };

  /** Runs an asynchronous action as one undo step; its failure is shown, and undefined returned. */
  const actAsync = async <T>(fn: (ctx: RowContext) => Promise<T>): Promise<T | undefined> => {
    if (deps.readOnly()) {
      notify({ message: deps.readOnlyHint(), error: true });
      return undefined;
    }
    undo.stopCapturing();
    const ctx: RowContext = { index, db, dbId, userId, actionId: newId(), localNumbering: deps.localNumbering };
    try {
      return await fn(ctx);
    } catch (err) {
      notify({ message: databaseNotice(err, deps.locale) ?? (err instanceof Error && err.message ? err.message : String(err)), error: true });
      return undefined;
    } finally {
      undo.stopCapturing();
    }
  };

  const actions = {
    /** A new row from the chosen template, else the default, else blank; resolves with its id once it exists. */
    addRowFrom: (templateId: string | null | undefined, cells?: Record<string, unknown>): Promise<string | undefined> =>
      actAsync(async (ctx) => {
        const chosen = chosenTemplate(db, templateId === undefined ? {} : { templateId });
        const t = chosen === null ? undefined : readSnapshot(db).templates.find((x) => x.id === chosen);
        if (chosen !== null && !t) throw new Error(`Unknown database template: ${chosen}`);
        if (t && deps.bodies) return createRowFromTemplate(ctx, deps.bodies, { templateId: t.id, ...(cells ? { cells } : {}) });
        // Without page documents the row is made at once and gets no body.
        return inOneStep(ctx, () => {
          if (!t) return addRow(ctx, cells ? { cells } : {});
          const made = rowFromTemplate(readSnapshot(db), t, { today: templateDate(), userId }, cells);
          const id = addRow(ctx, { ...(made.title ? { title: made.title } : {}), ...(made.icon ? { icon: made.icon } : {}), cells: made.cells });
          if (made.cover) setRowCover(ctx, id, made.cover);
          return id;
        });
      }),

    applyTemplate: (rowId: string, templateId: string): Promise<boolean | undefined> =>
      actAsync(async (ctx) => (deps.bodies ? applyTemplateToRow(ctx, deps.bodies, rowId, templateId) : false)),

    saveAsTemplate: async (rowId: string, onEdit?: (templateId: string) => void): Promise<string | undefined> => {
      const docs = deps.bodies;
      if (!docs) return undefined;
      const saved = await actAsync((ctx) => saveRowAsTemplate(ctx, docs, rowId));
      if (saved) notify({ message: savedTemplateNotice(saved.strippedDatabases), ...(onEdit ? { action: { label: "Edit", run: () => onEdit(saved.templateId) } } : {}) });
      return saved?.templateId;
    },

    /** A copy of a property right after it, with its options and every row's value; returns the new id. */
    duplicateProperty: (id: string, viewId: string): string | undefined =>
      act((ctx) => {
        const props = readPropertyList(db);
        const p = props.find((q) => q.id === id);
        if (!p || p.type === "title") return undefined;
        if (p.type === "unique_id") throw new DatabaseError("A Unique ID cannot be duplicated");
        const copyId = addProperty(db, { name: `${p.name} copy`, type: p.type, after: id, ...(p.number ? { number: p.number } : {}) });
        // A new status property starts with the default options; the copy takes the source's instead.
        for (const o of readPropertyList(db).find((q) => q.id === copyId)?.options ?? []) deleteOption(db, copyId, o.id);
        const map = new Map<string, string>();
        for (const o of p.options) map.set(o.id, addOption(db, copyId, { name: o.name, color: o.color, ...(o.group ? { group: o.group } : {}) }));
        if (readViewList(db).some((v) => v.id === viewId)) reorderColumn(db, viewId, copyId, { after: id });
        const snap = readSnapshot(db, index, dbId);
        for (const row of snap.rows.values()) {
          const v = row.cells[id];
          if (v === undefined || v === null) continue;
          const mapped = Array.isArray(v) ? v.map((x) => map.get(x as string) ?? x) : typeof v === "string" && map.has(v) ? map.get(v) : structuredClone(v);
          try {
            setCell(ctx, row.id, copyId, mapped);
          } catch {
            // a value the copy cannot hold (a deleted option) is left out
          }
        }
        return copyId;
      }),

    /** Resolves with the copy's id once its body is copied ("Template duplicated"). */
    duplicateTemplate: async (id: string): Promise<string | undefined> => {
      const docs = deps.bodies;
      const copy = await actAsync(async () => (docs ? duplicateTemplateWithBody(db, docs, id, userId) : duplicateTemplate(db, id, userId)));
      if (copy) notify({ message: "Template duplicated" });
      return copy;
    },
    deleteTemplate: async (id: string): Promise<boolean> => {
      const done = await actAsync(async () => {
        deleteTemplate(db, id);
        await deps.deleteBody?.(id);
        return true;
      });
      if (done) notify({ message: "Template deleted" });
      return !!done;
    },

    addTemplate: (): string | undefined => act(() => addTemplate(db, { name: "", userId })),
    setDefaultTemplate: (id: string | null) => act(() => (setDefaultTemplate(db, id), true)) ?? false,
    updateTemplate: (id: string, changes: TemplateChanges) => act(() => (updateTemplate(db, id, changes), true)) ?? false,
    setTemplateCell: (id: string, propId: string, value: unknown) => act(() => (setTemplateCell(db, id, propId, value), true)) ?? false,

    /** Ticks a task done or open again through its task property. */
    toggleTask(rowId: string, done: boolean): boolean {
      const snap = readSnapshot(db, index, dbId);
      const task = findTaskProperty(snap.properties, snap.taskPropId);
      if (!task) return false;
      if (task.type === "checkbox") return actions.setCell(rowId, task.id, done ? true : null);
      const first = (g: string) => task.options.find((o) => (o.group ?? "todo") === g)?.id;
      if (done) {
        const id = first("done");
        if (!id) {
          notify({ message: `${task.name} has no Done option`, error: true });
          return false;
        }
        return actions.setCell(rowId, task.id, id);
      }
      const row = snap.rows.get(rowId);
      const started = row ? taskTimes(task, row).startedAt !== undefined && typeof row.startedAt === "number" : false;
      return actions.setCell(rowId, task.id, (started ? first("in_progress") : undefined) ?? first("todo") ?? null);
    },
    /** Sets a status task's option directly. */
    setTaskStatus(rowId: string, optionId: string): boolean {
      const snap = readSnapshot(db, index, dbId);
      const task = findTaskProperty(snap.properties, snap.taskPropId);
      if (!task || task.type !== "status") return false;
      return actions.setCell(rowId, task.id, optionId);
    },
    /** Which status or checkbox property holds this database's tasks. */
    setTaskProperty: (propId: string) => act(() => (setTaskProperty(db, propId), true)) ?? false,
    /** Whether the database lacks "Started on" or "Completed on". */
    lacksDateColumns: (): boolean => missingDateColumns(db).length > 0,
    addDateColumns: () => act(() => addDateColumns(db)) ?? [],
    /** A task with that title; nothing for an empty one. */
    addTask(title: string): string | undefined {
      const t = title.trim();
      const titleId = readSnapshot(db).titlePropId;
      if (!t || !titleId) return undefined;
      return actions.addRow({ [titleId]: t });
    },

    addRow: (cells?: Record<string, unknown>, at?: { after?: string; before?: string }): string | undefined =>
      act((ctx) => addRow(ctx, { ...(cells ? { cells } : {}), ...(at ?? {}) })),

    setCell: (rowId: string, propId: string, value: unknown): boolean => act((ctx) => (setCell(ctx, rowId, propId, value), true)) ?? false,

    trashRows(rowIds: readonly string[]): boolean {
      const ids = [...rowIds];
      const done = act((ctx) => (trashRows(ctx, ids), true)) ?? false;
      if (done) {
        notify({
          message: ids.length === 1 ? "Row deleted" : `${ids.length} rows deleted`,
          undo: () => act(() => { for (const id of ids) if (getNode(index, id)) restoreNode(index, id); }),
        });
      }
      return done;
    },

    setRowIcon: (rowId: string, icon: string | null) => act((ctx) => (setRowIcon(ctx, rowId, icon), true)) ?? false,

    setRowCover(rowId: string, cover: Cover | null): boolean {
      const previous = getNode(index, rowId)?.cover;
      const done = act((ctx) => (setRowCover(ctx, rowId, cover), true)) ?? false;
      if (done && cover === null && previous) {
        notify({ message: "Cover removed", undo: () => act((ctx) => setRowCover(ctx, rowId, previous)) });
      }
      return done;
    },

    duplicateRows: (rowIds: readonly string[]): string[] => act((ctx) => rowIds.map((id) => duplicateRow(ctx, id))) ?? [],

    moveRow: (rowId: string, at: Anchor) => act((ctx) => (moveRows(ctx, [rowId], at), true)) ?? false,

    addProperty: (input: AddPropertyInput): string | undefined =>
      act(() => (input.type === "status" ? newStatus(input.after ? { after: input.after } : {}) : addProperty(db, input))),

    insertProperty: (input: InsertPropertyInput): string | undefined =>
      act(() => {
        const id =
          input.type === "status"
            ? (() => {
                const r = addStatusProperty(db, () => addProperty(db, { name: input.name, type: "status" }), { index, visibleIn: input.viewId });
                statusNotice(r);
                return r.id;
              })()
            : addProperty(db, { name: input.name, type: input.type });
        const props = readPropertyList(db);
        const view = readViewList(db).find((v) => v.id === input.viewId);
        if (!view) throw new DatabaseError(`Unknown view: ${input.viewId}`);
        if (input.afterPropId !== undefined) reorderColumn(db, input.viewId, id, { after: input.afterPropId });
        else if (input.beforePropId !== undefined) reorderColumn(db, input.viewId, id, { before: input.beforePropId });
        else if (input.first) {
          const cols = viewColumns(props, view).filter((c) => c.propId !== id);
          const title = props.find((p) => p.type === "title")?.id;
          const firstOther = cols.find((c) => c.propId !== title);
          if (firstOther) reorderColumn(db, input.viewId, id, { before: firstOther.propId });
        }
        return id;
      }),

    renameProperty: (id: string, name: string) => act(() => (renameProperty(db, id, name.trim() === "" ? "Untitled" : name), true)) ?? false,

    changePropertyType: (id: string, type: PropertyType, opts: { viewId?: string } = {}) =>
      act(() => {
        const from = readPropertyList(db).find((p) => p.id === id);
        if (type === "status" && from && from.type !== "status") {
          const r = addStatusProperty(db, () => (changePropertyType(db, id, "status", { locale: deps.locale, timeZone: deps.timeZone }), id), {
            index,
            converting: id,
            ...(opts.viewId ? { visibleIn: opts.viewId } : {}),
          });
          statusNotice(r);
          return true;
        }
        changePropertyType(db, id, type, { locale: deps.locale, timeZone: deps.timeZone });
        return true;
      }) ?? false,

    setNumberFormat: (id: string, format: NumberSettings["format"], currency?: string) => act(() => (setNumberFormat(db, id, format, currency), true)) ?? false,
    deleteProperty: (id: string) => act(() => (deleteProperty(db, id), true)) ?? false,
    setPropertyPrefix: (id: string, prefix: string) => act(() => (setPropertyPrefix(db, id, prefix), true)) ?? false,
    reorderProperty: (id: string, at: Anchor) => act(() => (reorderProperty(db, id, at), true)) ?? false,

    addOption: (propId: string, input: OptionInput) => act(() => addOption(db, propId, input)),
    renameOption: (propId: string, optionId: string, name: string) => act(() => (renameOption(db, propId, optionId, name), true)) ?? false,
    recolorOption: (propId: string, optionId: string, color: string) => act(() => (recolorOption(db, propId, optionId, color), true)) ?? false,
    setOptionGroup: (propId: string, optionId: string, group: string) => act(() => (setOptionGroup(db, propId, optionId, group), true)) ?? false,
    reorderOption: (propId: string, optionId: string, at: Anchor) => act(() => (reorderOption(db, propId, optionId, at), true)) ?? false,
    deleteOption: (propId: string, optionId: string) => act(() => (deleteOption(db, propId, optionId), true)) ?? false,

    /** Adds the option and puts it into the row's cell, in one step; returns the option id. */
    createOptionFor: (rowId: string, propId: string, name: string, multiple: boolean): string | undefined =>
      act((ctx) => {
        const p = readPropertyList(db).find((q) => q.id === propId);
        if (!p) throw new DatabaseError(`Unknown property: ${propId}`);
        const optionId = transactDb(db, () => writeOption(db, propId, { name: name.trim(), color: autoColor(p.options.length) }));
        const current = ctx.db.getMap("rows").get(rowId);
        let value: unknown = optionId;
        if (multiple) {
          const cell = current && typeof (current as Y.Map<unknown>).get === "function" ? (current as Y.Map<unknown>).get(propId) : undefined;
          const list = Array.isArray(cell) ? cell.filter((x): x is string => typeof x === "string") : [];
          value = [...list, optionId];
        }
        setCell(ctx, rowId, propId, value);
        return optionId;
      }),

    addView: (input: { name: string; type: ViewType; after?: string }): string | undefined =>
      act(() => {
        if (input.type === "kanban" && !hasGroupable()) {
          const statusId = newStatus();
          return addView(db, { ...input, groupBy: { propId: statusId } });
        }
        return addView(db, input);
      }),
    renameView: (id: string, name: string) => act(() => (renameView(db, id, name.trim() === "" ? "View" : name), true)) ?? false,
    duplicateView: (id: string) => act(() => duplicateView(db, id)),
    deleteView: (id: string) => act(() => (deleteView(db, id), true)) ?? false,
    setViewType: (id: string, type: ViewType) =>
      act(() => {
        if (type === "kanban" && !hasGroupable()) {
          const statusId = newStatus();
          setColumn(db, id, statusId, { visible: true });
          setViewType(db, id, type);
          setGroupBy(db, id, { propId: statusId });
          return true;
        }
        setViewType(db, id, type);
        return true;
      }) ?? false,
    createGroupProperty: (viewId: string) =>
      act(() => {
        const id = newStatus({ visibleIn: viewId });
        setGroupBy(db, viewId, { propId: id });
        return id;
      }),

    setFilter: (viewId: string, filter: Filter | null) => viewSetting(viewId, { filter }, () => setFilter(db, viewId, filter)),
    setSorts: (viewId: string, sorts: Sort[] | null) => viewSetting(viewId, { sorts }, () => setSorts(db, viewId, sorts)),
    setGroupBy: (viewId: string, groupBy: GroupBy | null) => viewSetting(viewId, { groupBy }, () => setGroupBy(db, viewId, groupBy)),
    setWrap: (viewId: string, wrap: boolean) => act(() => (setWrap(db, viewId, wrap), true)) ?? false,
    setColumn: (viewId: string, propId: string, change: { visible?: boolean; width?: number }) => act(() => (setColumn(db, viewId, propId, change), true)) ?? false,
    reorderColumn: (viewId: string, propId: string, at: Anchor) => act(() => (reorderColumn(db, viewId, propId, at), true)) ?? false,
    moveCard: (rowId: string, viewId: string, input: MoveCardInput) => act((ctx) => (moveCard(ctx, rowId, viewId, input), true)) ?? false,

    undo(): boolean {
      if (deps.readOnly()) return false;
      undo.stopCapturing();
      return undo.undo();
    },
    redo(): boolean {
      if (deps.readOnly()) return false;
      undo.stopCapturing();
      return undo.redo();
    },
  };
  return actions;
}

export type DatabaseActions = ReturnType<typeof createDatabaseActions>;

/** Whether a property id still names a property of the document. */
export const propertyExists = (db: Y.Doc, id: string): boolean => propertiesMap(db).has(id);
