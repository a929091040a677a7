// Database tools: rows, task stages, properties, views and new databases.
import type * as Y from "yjs";
import { createNode, getNode, inboxTarget, isInTrash, setNodeOrigin } from "@/content/index-doc";
import { LOCAL } from "@/content/origins";
import { todayIn } from "@/databases/views";
import {
  AgentInputError,
  applyCellPlan,
  applyInitialSchema,
  applySchemaEdit,
  findProperty,
  planCell,
  planSchemaEdit,
  readViewSpec,
  type CellPlan,
  type CreatedOption,
  type SchemaEdit,
} from "@/databases/agent";
import { createDatabaseDocument } from "@/databases/create";
import { addRow, renameRow, setCell, setRowCover, setRowIcon, trashRows, type RowContext } from "@/databases/rows";
import { readSnapshot, type DatabaseSnapshot } from "@/databases/snapshot";
import { rowFromTemplate } from "@/databases/templates";
import { templateBody, writeRowBody } from "@/databases/template-bodies";
import { findTaskProperty } from "@/databases/task-stage";
import { addView, deleteView, renameView, setFilter, setGroupBy, setSorts, setViewType, setColumn, reorderColumn, defaultGroupProperty } from "@/databases/views";
import { DatabaseError, type Property } from "@/databases/types";
import { TreeCycleError, TreeKindError } from "@/content/index-doc";
import { bypass, type DoneWithoutAsking } from "./bypass";
import { aiOrigin, cleanTitle, flush, parentPath, str, ToolError, UNTITLED, withDatabase, type LocalToolContext } from "./context";
import { cellForModel, DATABASE_UNTITLED, requireDatabase, requireRowNode, rowTitle } from "./db-read";
import { deleteCardFields } from "./tree-tools";

type Input = Record<string, unknown>;

export const TRASH_ROW_MESSAGE =
  "Awaiting user confirmation in the UI. Do not call trash_database_row again for this row; pause and ask the user to click the confirmation button below so you can continue once they confirm.";
export const SCHEMA_MESSAGE =
  "Awaiting user confirmation in the UI. Do not repeat this change; pause and ask the user to click the confirmation button below so you can continue once they confirm.";

/** Known model errors become answers the model can recover from. */
export function asToolError(e: unknown, ids: Record<string, unknown>): never {
  if (e instanceof AgentInputError || e instanceof DatabaseError || e instanceof TreeKindError || e instanceof TreeCycleError) {
    throw new ToolError(e.message, ids);
  }
  throw e;
}

function rowContext(ctx: LocalToolContext, db: Y.Doc, dbId: string): RowContext {
  return { index: ctx.indexDoc, db, dbId, userId: ctx.userId ?? "local", localNumbering: ctx.localNumbering };
}

interface PlannedRow {
  title?: string;
  plans: CellPlan[];
  icon?: string;
}

/** Plans the cells of one row by property name or id; nothing is written. */
function planCells(ctx: LocalToolContext, snap: DatabaseSnapshot, cells: unknown, createOptions: boolean): { title?: string; plans: CellPlan[] } {
  if (cells === undefined || cells === null) return { plans: [] };
  if (typeof cells !== "object" || Array.isArray(cells)) throw new ToolError("cells must map property names to values");
  const plans: CellPlan[] = [];
  let title: string | undefined;
  for (const [ref, value] of Object.entries(cells as Record<string, unknown>)) {
    const p = findProperty(snap.properties, ref);
    if (p.type === "title") {
      title = typeof value === "string" ? value : String(value ?? "");
      continue;
    }
    plans.push(planCell(p, value, { createMissingOptions: createOptions, members: ctx.members, timeZone: ctx.timeZone }));
  }
  return { title, plans };
}

/** Writes planned cells; answers the created options. */
function writeCells(rc: RowContext, rowId: string, plans: readonly CellPlan[]): CreatedOption[] {
  const created: CreatedOption[] = [];
  for (const plan of plans) {
    const { value, created: made } = applyCellPlan(rc.db, plan);
    created.push(...made);
    setCell(rc, rowId, plan.prop.id, value);
  }
  return created;
}

const byName = (snap: DatabaseSnapshot, rowId: string, only?: ReadonlySet<string>): Record<string, unknown> => {
  const row = snap.rows.get(rowId);
  const out: Record<string, unknown> = {};
  if (!row) return out;
  for (const p of snap.properties) {
    if (p.type === "title" || (only && !only.has(p.id))) continue;
    out[p.name] = cellForModel(p, row);
  }
  return out;
};

/** Both documents change in one transaction each, so a failure halfway cannot happen after validation. */
function inOneChange<T>(ctx: LocalToolContext, db: Y.Doc, fn: () => T): T {
  let out!: T;
  ctx.indexDoc.transact(() => db.transact(() => (out = fn()), LOCAL), LOCAL);
  return out;
}

function templateFor(snap: DatabaseSnapshot, templateId: string | undefined) {
  if (!templateId) return null;
  const t = snap.templates.find((x) => x.id === templateId);
  if (!t) throw new ToolError(`Row template not found: ${templateId}`, { templateId });
  return t;
}

async function addDatabaseRow(ctx: LocalToolContext, input: Input) {
  const node = requireDatabase(ctx.indexDoc, input.databaseId, true);
  const ids = { databaseId: node.id };
  return withDatabase(ctx, node.id, async (db) => {
    const snap = readSnapshot(db, ctx.indexDoc, node.id);
    const template = templateFor(snap, str(input, "templateId"));
    const today = todayIn(Date.now(), ctx.timeZone ?? "UTC");
    let planned: { title?: string; plans: CellPlan[] };
    let fromTemplate: ReturnType<typeof rowFromTemplate> | null = null;
    try {
      planned = planCells(ctx, snap, input.cells, input.createOptions === true);
      if (template) fromTemplate = rowFromTemplate(snap, template, { today, userId: ctx.userId ?? "local" });
    } catch (e) {
      asToolError(e, ids);
    }
    const title = cleanTitle(input.title) || cleanTitle(planned.title) || cleanTitle(fromTemplate?.title);
    if (!title) throw new ToolError("Give a title (or a templateId).", ids);
    const body = template ? await templateBody(ctx.docs, template.id) : null;
    const rc = rowContext(ctx, db, node.id);
    let rowId = "";
    let created: CreatedOption[] = [];
    try {
      inOneChange(ctx, db, () => {
        rowId = addRow(rc, { title, cells: fromTemplate?.cells ?? {}, ...(fromTemplate?.icon ? { icon: fromTemplate.icon } : {}) });
        if (fromTemplate?.cover) setRowCover(rc, rowId, fromTemplate.cover);
        setNodeOrigin(ctx.indexDoc, rowId, aiOrigin(ctx));
        created = writeCells(rc, rowId, planned.plans);
      });
    } catch (e) {
      asToolError(e, ids);
    }
    if (template) await writeRowBody(ctx.docs, rowId, body, today);
    await flush(ctx);
    const after = readSnapshot(db, ctx.indexDoc, node.id);
    return {
      ok: true,
      kind: "row_create",
      dbId: node.id,
      rowId,
      title,
      before: {},
      after: byName(after, rowId, new Set(planned.plans.map((p) => p.prop.id))),
      createdOptions: created,
      summary: `Added row "${title}"`,
      madeInBrowser: true,
    };
  });
}

async function upsertRows(ctx: LocalToolContext, input: Input) {
  const node = requireDatabase(ctx.indexDoc, input.databaseId, true);
  const rows = input.rows;
  if (!Array.isArray(rows) || rows.length < 1 || rows.length > 100) throw new ToolError("Send 1-100 rows per call", { databaseId: node.id });
  return withDatabase(ctx, node.id, async (db) => {
    const snap = readSnapshot(db, ctx.indexDoc, node.id);
    const today = todayIn(Date.now(), ctx.timeZone ?? "UTC");
    const seen = new Set<string>();
    // Every row is checked before anything is written.
    const planned = rows.map((raw, i) => {
      try {
        const r = (raw && typeof raw === "object" ? raw : {}) as Record<string, unknown>;
        const rowId = typeof r.rowId === "string" && r.rowId ? r.rowId : undefined;
        const templateId = typeof r.templateId === "string" && r.templateId ? r.templateId : undefined;
        if (rowId) {
          if (templateId) throw new ToolError("templateId only applies when creating a row");
          if (seen.has(rowId)) throw new ToolError(`Row ${rowId} is listed twice`);
          seen.add(rowId);
          requireRowNode(ctx.indexDoc, node.id, rowId);
          if (isInTrash(ctx.indexDoc, rowId)) throw new ToolError("Cannot edit a row in the trash");
        }
        const cells = planCells(ctx, snap, r.cells, false);
        const template = templateFor(snap, templateId);
        const fromTemplate = template ? rowFromTemplate(snap, template, { today, userId: ctx.userId ?? "local" }) : null;
        const title = cleanTitle(r.title) || cleanTitle(cells.title) || (rowId ? "" : cleanTitle(fromTemplate?.title));
        if (!rowId && !title) throw new ToolError("title is required");
        return { rowId, title, plans: cells.plans, fromTemplate, templateId: template?.id } as PlannedRow & { rowId?: string; title: string; fromTemplate: typeof fromTemplate; templateId?: string };
      } catch (e) {
        const message = e instanceof Error ? e.message : String(e);
        throw new ToolError(`Row ${i}: ${message}`, { databaseId: node.id });
      }
    });
    // Each template's body is read once, before anything is written.
    const bodies = new Map<string, Awaited<ReturnType<typeof templateBody>>>();
    for (const r of planned) if (r.templateId && !bodies.has(r.templateId)) bodies.set(r.templateId, await templateBody(ctx.docs, r.templateId));
    const fromTemplates: { rowId: string; templateId: string }[] = [];
    const rc = rowContext(ctx, db, node.id);
    let createdCount = 0;
    let updatedCount = 0;
    try {
      inOneChange(ctx, db, () => {
        for (const r of planned) {
          if (r.rowId) {
            if (r.title) renameRow(rc, r.rowId, r.title);
            writeCells(rc, r.rowId, r.plans);
            updatedCount++;
          } else {
            const id = addRow(rc, { title: r.title, cells: r.fromTemplate?.cells ?? {}, ...(r.fromTemplate?.icon ? { icon: r.fromTemplate.icon } : {}) });
            if (r.fromTemplate?.cover) setRowCover(rc, id, r.fromTemplate.cover);
            if (r.templateId) fromTemplates.push({ rowId: id, templateId: r.templateId });
            setNodeOrigin(ctx.indexDoc, id, aiOrigin(ctx));
            writeCells(rc, id, r.plans);
            createdCount++;
          }
        }
      });
    } catch (e) {
      asToolError(e, { databaseId: node.id });
    }
    for (const r of fromTemplates) await writeRowBody(ctx.docs, r.rowId, bodies.get(r.templateId) ?? null, today);
    await flush(ctx);
    return {
      ok: true,
      kind: "rows_batch",
      dbId: node.id,
      created: createdCount,
      updated: updatedCount,
      summary: `Wrote ${createdCount + updatedCount} row(s): ${createdCount} new, ${updatedCount} changed`,
      madeInBrowser: true,
    };
  });
}

async function updateRow(ctx: LocalToolContext, input: Input) {
  const node = requireDatabase(ctx.indexDoc, input.databaseId, true);
  const row = requireRowNode(ctx.indexDoc, node.id, input.rowId);
  const ids = { databaseId: node.id, rowId: row.id };
  if (isInTrash(ctx.indexDoc, row.id)) throw new ToolError("The row is already in the trash", ids);
  return withDatabase(ctx, node.id, async (db) => {
    const snap = readSnapshot(db, ctx.indexDoc, node.id);
    let planned: { title?: string; plans: CellPlan[] };
    try {
      planned = planCells(ctx, snap, input.cells, input.createOptions === true);
    } catch (e) {
      asToolError(e, ids);
    }
    const beforeTitle = rowTitle(snap, snap.rows.get(row.id)!, row) || UNTITLED;
    const title = cleanTitle(input.title) || cleanTitle(planned.title);
    const touched = new Set(planned.plans.map((p) => p.prop.id));
    const before = byName(snap, row.id, touched);
    const rc = rowContext(ctx, db, node.id);
    let created: CreatedOption[] = [];
    try {
      inOneChange(ctx, db, () => {
        if (title && title !== beforeTitle) renameRow(rc, row.id, title);
        created = writeCells(rc, row.id, planned.plans);
      });
    } catch (e) {
      asToolError(e, ids);
    }
    await flush(ctx);
    const after = byName(readSnapshot(db, ctx.indexDoc, node.id), row.id, touched);
    const shown = title || beforeTitle;
    return {
      ok: true,
      kind: "row_edit",
      dbId: node.id,
      rowId: row.id,
      title: shown,
      beforeTitle,
      before,
      after,
      createdOptions: created,
      summary: `Updated row "${shown}"`,
      madeInBrowser: true,
    };
  });
}

async function trashRow(ctx: LocalToolContext, input: Input) {
  const rowId = str(input, "rowId") ?? "";
  const maybe = getNode(ctx.indexDoc, rowId);
  if (maybe && getNode(ctx.indexDoc, maybe.parentId ?? "")?.kind !== "database") throw new ToolError(`Not a database row: ${rowId}`, { rowId });
  const node = requireDatabase(ctx.indexDoc, input.databaseId, true);
  const row = requireRowNode(ctx.indexDoc, node.id, rowId);
  if (isInTrash(ctx.indexDoc, row.id)) throw new ToolError("The row is already in the trash", { databaseId: node.id, rowId });
  const title = row.title || UNTITLED;
  const done: DoneWithoutAsking | null = bypass(ctx, input);
  if (!done) {
    return {
      ok: true,
      kind: "delete_confirmation",
      requiresConfirmation: true,
      ...deleteCardFields(ctx.indexDoc, row, "row"),
      ...(typeof input.reason === "string" && input.reason.trim() ? { reason: input.reason.trim().slice(0, 200) } : {}),
      status: "awaiting_user_confirmation",
      message: TRASH_ROW_MESSAGE,
    };
  }
  await trashDatabaseRow(ctx, node.id, row.id);
  return { ok: true, kind: "row_trashed", dbId: node.id, rowId: row.id, title, summary: `Moved row "${title}" to Trash`, madeInBrowser: true, doneWithoutAsking: done };
}

/** Trashes a row the way the table does. */
export async function trashDatabaseRow(ctx: LocalToolContext, dbId: string, rowId: string): Promise<void> {
  await withDatabase(ctx, dbId, (db) => trashRows(rowContext(ctx, db, dbId), [rowId]));
  await flush(ctx);
}

const STAGES = ["todo", "in_progress", "done"] as const;

async function setTaskStage(ctx: LocalToolContext, input: Input) {
  const stage = input.stage as (typeof STAGES)[number];
  if (!STAGES.includes(stage)) throw new ToolError("stage must be todo, in_progress or done");
  const rowId = str(input, "rowId") ?? "";
  const row = getNode(ctx.indexDoc, rowId);
  const db = row?.parentId ? getNode(ctx.indexDoc, row.parentId) : null;
  if (!row || !db || db.kind !== "database" || row.kind !== "page") throw new ToolError(`Row not found: ${rowId}`, { rowId });
  if (isInTrash(ctx.indexDoc, rowId)) throw new ToolError("Cannot edit a row in the trash", { rowId });
  requireDatabase(ctx.indexDoc, db.id, true);
  return withDatabase(ctx, db.id, async (doc) => {
    const snap = readSnapshot(doc, ctx.indexDoc, db.id);
    const task = findTaskProperty(snap.properties, snap.taskPropId);
    if (!task) throw new ToolError("This database has no status or checkbox property", { rowId });
    let value: unknown;
    if (task.type === "checkbox") {
      if (stage === "in_progress") throw new ToolError("A checkbox task has only todo and done, not in_progress", { rowId });
      value = stage === "done";
    } else {
      const option = task.options.find((o) => o.group === stage);
      if (!option) throw new ToolError(`Property "${task.name}" has no option in the ${stage} group`, { rowId });
      value = option.id;
    }
    setCell(rowContext(ctx, doc, db.id), rowId, task.id, value);
    await flush(ctx);
    const title = rowTitle(snap, snap.rows.get(rowId)!, row) || UNTITLED;
    return { ok: true, kind: "task_stage", dbId: db.id, rowId, title, stage, summary: `Set task "${title}" to ${stage}`, madeInBrowser: true };
  });
}

async function createDatabase(ctx: LocalToolContext, input: Input) {
  const title = cleanTitle(input.title);
  if (!title) throw new ToolError("title is required");
  const given = str(input, "parentId");
  let parentId: string | null = inboxTarget(ctx.indexDoc);
  if (given) {
    const parent = getNode(ctx.indexDoc, given);
    if (!parent) throw new ToolError(`Parent not found: ${given}`, { parentId: given });
    if (isInTrash(ctx.indexDoc, given)) throw new ToolError("Parent node is in the trash", { parentId: given });
    if (parent.kind === "database") throw new ToolError("Cannot create a database inside another database.", { parentId: given });
    parentId = given;
  }
  const view = input.view === "kanban" ? "kanban" : "table";
  const specs = Array.isArray(input.properties) ? (input.properties as Record<string, unknown>[]) : [];
  const node = createNode(ctx.indexDoc, { kind: "database", parentId, title, origin: aiOrigin(ctx), ...(ctx.userId ? { userId: ctx.userId } : {}) });
  try {
    const result = await withDatabase(ctx, node.id, (db) => {
      const made = createDatabaseDocument(db, ctx.userId ?? "local", view);
      if (!made) throw new ToolError("The new database was not empty", { databaseId: node.id });
      const createdOptions = applyInitialSchema(db, made, view, specs);
      return { createdOptions, properties: readSnapshot(db).properties.map((p) => ({ id: p.id, name: p.name, type: p.type })) };
    });
    await flush(ctx);
    return {
      ok: true,
      kind: "database_create",
      dbId: node.id,
      dbTitle: title,
      path: parentPath(ctx.indexDoc, node.id),
      properties: result.properties,
      createdOptions: result.createdOptions,
      summary: `Created database "${title}" with ${result.properties.length} properties`,
      madeInBrowser: true,
    };
  } catch (e) {
    // A refused property list leaves no half-made database behind.
    ctx.indexDoc.transact(() => ctx.indexDoc.getMap("nodes").delete(node.id), LOCAL);
    asToolError(e, { databaseId: node.id });
  }
}

async function addProperty(ctx: LocalToolContext, input: Input) {
  const node = requireDatabase(ctx.indexDoc, input.databaseId, true);
  const dbTitle = node.title || DATABASE_UNTITLED;
  const { databaseId: _id, ...rest } = input;
  return withDatabase(ctx, node.id, async (db) => {
    let result;
    try {
      result = applySchemaEdit(db, { index: ctx.indexDoc, dbId: node.id, timeZone: ctx.timeZone }, { ...rest, op: "addProperty" });
    } catch (e) {
      asToolError(e, { databaseId: node.id });
    }
    await flush(ctx);
    const name = String(input.name).trim();
    return {
      ok: true,
      kind: "property_add",
      dbId: node.id,
      dbTitle,
      propertyId: result.propertyId,
      propertyName: name,
      createdOptions: result.createdOptions,
      summary: `Added property ${name} (${String(input.type)}) to ${dbTitle}`,
      madeInBrowser: true,
    };
  });
}

/** The schema card of a planned edit. */
function schemaCard(nodeId: string, dbTitle: string, plan: ReturnType<typeof planSchemaEdit>, edit: SchemaEdit) {
  const del = edit.op === "deleteProperty";
  return {
    ok: true,
    kind: "schema_confirmation",
    requiresConfirmation: true,
    dbId: nodeId,
    dbTitle,
    propertyId: plan.propertyId,
    propertyName: plan.propertyName,
    edit,
    cleared: plan.cleared,
    title: del ? `Delete property ${plan.propertyName} from ${dbTitle}` : `Change property ${plan.propertyName} in ${dbTitle}`,
    status: "awaiting_user_confirmation",
    message: SCHEMA_MESSAGE,
  };
}

/** Plans and applies a property change; answers a card when values would be lost and nothing allows it. */
async function schemaChange(ctx: LocalToolContext, input: Input, edit: SchemaEdit) {
  const node = requireDatabase(ctx.indexDoc, input.databaseId, true);
  const dbTitle = node.title || DATABASE_UNTITLED;
  const sctx = { index: ctx.indexDoc, dbId: node.id, timeZone: ctx.timeZone };
  return withDatabase(ctx, node.id, async (db) => {
    let plan;
    try {
      plan = planSchemaEdit(db, edit, sctx);
    } catch (e) {
      asToolError(e, { databaseId: node.id });
    }
    let done: DoneWithoutAsking | null = null;
    if (plan.needsConfirm) {
      // Lost values come back only by hand: a quote never allows it.
      done = bypass(ctx, input, true);
      if (!done) return schemaCard(node.id, dbTitle, plan, edit);
    }
    let result;
    try {
      result = applySchemaEdit(db, sctx, edit);
    } catch (e) {
      asToolError(e, { databaseId: node.id });
    }
    await flush(ctx);
    const del = edit.op === "deleteProperty";
    return {
      ok: true,
      kind: del ? "property_delete" : "property_update",
      dbId: node.id,
      dbTitle,
      propertyId: result.propertyId,
      propertyName: plan.propertyName,
      cleared: result.cleared,
      ...(del ? {} : { createdOptions: result.createdOptions }),
      summary: del
        ? `Deleted property ${plan.propertyName} from ${dbTitle} (${result.cleared} values cleared)`
        : `Updated property ${plan.propertyName} in ${dbTitle}`,
      madeInBrowser: true,
      ...(done ? { doneWithoutAsking: done } : {}),
    };
  });
}

function updateProperty(ctx: LocalToolContext, input: Input) {
  const { databaseId: _d, confirm: _c, userInstruction: _u, ...rest } = input;
  return schemaChange(ctx, input, { ...rest, op: "updateProperty" });
}

function deleteProperty(ctx: LocalToolContext, input: Input) {
  return schemaChange(ctx, input, { op: "deleteProperty", property: input.property });
}

/** Applies a planned schema edit from a confirmed card (the plan is made again first). */
export async function applyConfirmedSchema(ctx: LocalToolContext, dbId: string, edit: SchemaEdit) {
  requireDatabase(ctx.indexDoc, dbId, true);
  return withDatabase(ctx, dbId, async (db) => {
    const sctx = { index: ctx.indexDoc, dbId, timeZone: ctx.timeZone };
    const plan = planSchemaEdit(db, edit, sctx);
    const result = applySchemaEdit(db, sctx, edit);
    await flush(ctx);
    return { plan, result };
  });
}

/** Plans a schema edit without applying it (a card confirmed later checks what it would clear now). */
export async function planSchema(ctx: LocalToolContext, dbId: string, edit: SchemaEdit) {
  requireDatabase(ctx.indexDoc, dbId, true);
  return withDatabase(ctx, dbId, (db) => planSchemaEdit(db, edit, { index: ctx.indexDoc, dbId, timeZone: ctx.timeZone }));
}

// Views

const VIEW_NAME = "A view name is 1-100 characters";
const BOARD_NEEDS_GROUP =
  "A board (kanban view) needs a property to group by: a select, status, checkbox or person property. Add one first.";

function applyViewParts(db: Y.Doc, props: readonly Property[], viewId: string, input: Input): void {
  const parts = readViewSpec(props, input);
  if (parts.filter !== undefined) setFilter(db, viewId, parts.filter);
  if (parts.sorts !== undefined) setSorts(db, viewId, parts.sorts ?? []);
  if (parts.groupBy !== undefined) setGroupBy(db, viewId, parts.groupBy);
  if (parts.columns) {
    let previous: string | undefined;
    for (const c of parts.columns) {
      setColumn(db, viewId, c.propId, { ...(c.visible !== undefined ? { visible: c.visible } : {}), ...(c.width !== undefined ? { width: c.width } : {}) });
      if (previous) reorderColumn(db, viewId, c.propId, { after: previous });
      previous = c.propId;
    }
  }
}

function checkName(v: unknown): string {
  const name = typeof v === "string" ? v.trim() : "";
  if (name.length < 1 || name.length > 100) throw new ToolError(VIEW_NAME);
  return name;
}

async function viewTool(ctx: LocalToolContext, input: Input, change: "add" | "update" | "delete") {
  const node = requireDatabase(ctx.indexDoc, input.databaseId, true);
  const ids = { databaseId: node.id, ...(input.viewId ? { viewId: input.viewId } : {}) };
  return withDatabase(ctx, node.id, async (db) => {
    const snap = readSnapshot(db);
    let viewId = str(input, "viewId") ?? "";
    let name = "";
    try {
      if (change === "add") {
        name = checkName(input.name);
        const type = input.type === "kanban" ? "kanban" : "table";
        if (type === "kanban" && (input.groupBy === null || (input.groupBy === undefined && !defaultGroupProperty(snap.properties)))) {
          throw new ToolError(BOARD_NEEDS_GROUP, ids);
        }
        db.transact(() => {
          viewId = addView(db, { name, type });
          applyViewParts(db, snap.properties, viewId, input);
        }, LOCAL);
      } else {
        const view = snap.views.find((v) => v.id === viewId);
        if (!view) throw new ToolError(`View not found: ${viewId}`, ids);
        name = view.name;
        if (change === "delete") {
          deleteView(db, viewId);
        } else {
          const fields = ["name", "type", "filter", "sorts", "groupBy", "columns"];
          if (!fields.some((f) => input[f] !== undefined)) throw new ToolError("Provide at least one field to update", ids);
          if (input.name !== undefined) name = checkName(input.name);
          db.transact(() => {
            if (input.name !== undefined) renameView(db, viewId, name);
            if (input.type === "table" || input.type === "kanban") {
              if (input.type === "kanban" && !view.groupBy && input.groupBy == null && !defaultGroupProperty(snap.properties)) {
                throw new ToolError(BOARD_NEEDS_GROUP, ids);
              }
              setViewType(db, viewId, input.type);
            }
            applyViewParts(db, snap.properties, viewId, input);
          }, LOCAL);
        }
      }
    } catch (e) {
      if (e instanceof ToolError) throw e;
      asToolError(e, ids);
    }
    await flush(ctx);
    const after = readSnapshot(db).views.find((v) => v.id === viewId);
    if (change !== "delete" && !after) throw new ToolError("Nothing was changed", ids);
    return {
      ok: true,
      kind: "view_change",
      change,
      dbId: node.id,
      viewId,
      viewName: name,
      ...(after ? { view: { id: after.id, name: after.name, type: after.type } } : {}),
      summary: change === "add" ? `Added view "${name}"` : change === "update" ? `Changed view "${name}"` : `Deleted view "${name}"`,
      madeInBrowser: true,
    };
  });
}

export const DATABASE_TOOLS = {
  add_database_row: addDatabaseRow,
  upsert_database_rows: upsertRows,
  update_database_row: updateRow,
  trash_database_row: trashRow,
  set_task_stage: setTaskStage,
  create_database: createDatabase,
  add_database_property: addProperty,
  update_database_property: updateProperty,
  delete_database_property: deleteProperty,
  add_view: (ctx: LocalToolContext, input: Input) => viewTool(ctx, input, "add"),
  update_view: (ctx: LocalToolContext, input: Input) => viewTool(ctx, input, "update"),
  delete_view: (ctx: LocalToolContext, input: Input) => viewTool(ctx, input, "delete"),
} as const;
