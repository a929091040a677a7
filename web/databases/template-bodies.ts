// Row template operations that also copy bodies: a row from a template, a
// template applied to an empty row, a row saved as a template, and a
// template's copy and deletion with its body.
import * as Y from "yjs";
import { LOCAL } from "@/content/origins";
import { getNode, type IndexNode } from "@/content/index-doc";
import { pageDocName } from "@/content/names";
import { isEmptyPage, replacePageContent, seedEmptyPage } from "@/content/blocks/pageContent";
import { yDocToTree } from "@/content/blocks/ydoc";
import { copyBody, templateDate } from "@/content/templates/body";
import type { JsonNode } from "@/content/blocks/types";
import { hasValue, readCell } from "./cells";
import { addRow, combinedChange, ensureRecord, setCell, setRowCover, type RowContext } from "./rows";
import { readSnapshot } from "./snapshot";
import { addTemplate, deleteTemplate, duplicateTemplate, rowFromTemplate, UNTITLED_ROW_TEMPLATE } from "./templates";
import { renameNode, setNodeCover, setNodeIcon } from "@/content/index-doc";
import { DatabaseError, isReadOnlyType } from "./types";

interface Handle {
  readonly doc: Y.Doc;
  release(): void;
}

export interface BodyDocuments {
  openPage(id: string): Promise<Handle>;
}

async function withPage<T>(docs: BodyDocuments, id: string, fn: (doc: Y.Doc) => T): Promise<T> {
  const h = await docs.openPage(id);
  try {
    return fn(h.doc);
  } finally {
    h.release();
  }
}

async function bodyTree(docs: BodyDocuments, id: string): Promise<JsonNode | null> {
  return withPage(docs, id, (doc) => (isEmptyPage(doc) ? null : yDocToTree(doc)));
}

/** A template's body (null when it is empty), read before the rows it goes into are made. */
export const templateBody = (docs: BodyDocuments, templateId: string): Promise<JsonNode | null> => bodyTree(docs, templateId);

/** Writes a template's body, with the day filled in, into a new row's page; an empty body gives an empty page. */
export function writeRowBody(docs: BodyDocuments, rowId: string, body: JsonNode | null, date: string): Promise<void> {
  return withPage(docs, rowId, (doc) => {
    if (body) replacePageContent(doc, copyBody(body, { date }).tree);
    else seedEmptyPage(doc);
  });
}

export interface CreateFromTemplateInput {
  /** null: no template; absent: the default unless `useDefault` is false. */
  templateId?: string | null;
  useDefault?: boolean;
  cells?: Record<string, unknown>;
  after?: string;
  today?: Date;
}

/** The template a new row uses, or null. */
export function chosenTemplate(db: Y.Doc, input: Pick<CreateFromTemplateInput, "templateId" | "useDefault">): string | null {
  if (input.templateId !== undefined) return input.templateId;
  if (input.useDefault === false) return null;
  return readSnapshot(db).defaultTemplateId;
}

/**
 * A new row, from a template when one applies. The row, its cells and its
 * cover are one change under the context's action id; the body follows.
 */
export async function createRowFromTemplate(ctx: RowContext, docs: BodyDocuments, input: CreateFromTemplateInput = {}): Promise<string> {
  const templateId = chosenTemplate(ctx.db, input);
  if (templateId === null) return addRow(ctx, { ...(input.cells ? { cells: input.cells } : {}), ...(input.after ? { after: input.after } : {}) });
  const snap = readSnapshot(ctx.db);
  const t = snap.templates.find((x) => x.id === templateId);
  if (!t) throw new Error(`Unknown database template: ${templateId}`);
  const date = templateDate(input.today);
  const body = await bodyTree(docs, templateId);
  const made = rowFromTemplate(snap, t, { today: date, userId: ctx.userId }, input.cells);
  const rowId = combinedChange(ctx, () => {
    const id = addRow(ctx, {
      ...(made.title ? { title: made.title } : {}),
      ...(made.icon ? { icon: made.icon } : {}),
      cells: made.cells,
      ...(input.after ? { after: input.after } : {}),
    });
    if (made.cover) setRowCover(ctx, id, made.cover);
    return id;
  });
  await writeRowBody(docs, rowId, body, date);
  return rowId;
}

function rowNode(ctx: RowContext, rowId: string): IndexNode | null {
  const n = getNode(ctx.index, rowId);
  return n && n.kind === "page" && n.parentId === ctx.dbId ? n : null;
}

/**
 * Fills an empty row from a template: cells only where the row has none, the
 * title, icon and cover only when missing, and the body only while it is
 * still empty when it is written. False when nothing was done.
 */
export async function applyTemplateToRow(ctx: RowContext, docs: BodyDocuments, rowId: string, templateId: string, today?: Date): Promise<boolean> {
  const snap = readSnapshot(ctx.db, ctx.index, ctx.dbId);
  const t = snap.templates.find((x) => x.id === templateId);
  const node = rowNode(ctx, rowId);
  if (!t || !node) return false;
  const body = await bodyTree(docs, templateId);
  const date = templateDate(today);
  return withPage(docs, rowId, (pageDoc) => {
    if (!isEmptyPage(pageDoc)) return false;
    const made = rowFromTemplate(snap, t, { today: date, userId: ctx.userId });
    const row = snap.rows.get(rowId);
    combinedChange(ctx, () => {
      for (const [pid, v] of Object.entries(made.cells)) {
        const p = snap.properties.find((q) => q.id === pid);
        if (!p || !row) continue;
        if (!hasValue(readCell(p, row))) setCell(ctx, rowId, pid, v);
      }
      if (!node.title && made.title) renameNode(ctx.index, rowId, made.title);
      if (!node.icon && made.icon) setNodeIcon(ctx.index, rowId, made.icon);
      if (!node.cover && made.cover) setNodeCover(ctx.index, rowId, made.cover);
      ensureRecord(ctx.db, rowId);
    });
    if (body) {
      const tree = copyBody(body, { date }).tree;
      // Text typed into the row since the check above stays.
      pageDoc.transact(() => {
        if (isEmptyPage(pageDoc)) replacePageContent(pageDoc, tree);
      }, LOCAL);
    }
    return true;
  });
}

export interface SavedRowTemplate {
  templateId: string;
  strippedDatabases: number;
}

export async function saveRowAsTemplate(ctx: RowContext, docs: BodyDocuments, rowId: string, name?: string): Promise<SavedRowTemplate> {
  const node = rowNode(ctx, rowId);
  if (!node) throw new DatabaseError(`Unknown row: ${rowId}`);
  const snap = readSnapshot(ctx.db, ctx.index, ctx.dbId);
  const row = snap.rows.get(rowId);
  const cells: Record<string, unknown> = {};
  if (row) {
    for (const p of snap.properties) {
      if (p.type === "title" || isReadOnlyType(p.type)) continue;
      const v = readCell(p, row);
      if (p.type === "checkbox" ? v === true : hasValue(v)) cells[p.id] = v;
    }
  }
  const copy = await withPage(docs, rowId, (doc) => (isEmptyPage(doc) ? null : copyBody(yDocToTree(doc), { dropDatabases: true })));
  const title = node.title.trim();
  const templateId = addTemplate(ctx.db, {
    name: (name ?? "").trim() || title || UNTITLED_ROW_TEMPLATE,
    ...(title ? { defaultTitle: title } : {}),
    ...(node.icon ? { icon: node.icon } : {}),
    ...(node.cover ? { cover: node.cover } : {}),
    cells,
    userId: ctx.userId,
  });
  await withPage(docs, templateId, (doc) => {
    if (copy) replacePageContent(doc, copy.tree);
    else seedEmptyPage(doc);
  });
  return { templateId, strippedDatabases: copy?.droppedDatabases ?? 0 };
}

export async function duplicateTemplateWithBody(db: Y.Doc, docs: BodyDocuments, templateId: string, userId: string): Promise<string> {
  const copyId = duplicateTemplate(db, templateId, userId);
  const body = await bodyTree(docs, templateId);
  await withPage(docs, copyId, (doc) => {
    if (body) replacePageContent(doc, copyBody(body).tree);
    else seedEmptyPage(doc);
  });
  return copyId;
}

export async function deleteTemplateWithBody(workspaceId: string, db: Y.Doc, store: { deleteDoc(name: string): Promise<unknown> }, templateId: string): Promise<void> {
  deleteTemplate(db, templateId);
  await store.deleteDoc(pageDocName(workspaceId, templateId));
}

/** The saved-as-template notice. */
export function savedTemplateNotice(stripped: number): string {
  if (stripped === 0) return "Saved as template";
  return `Saved as template (${stripped} inline ${stripped === 1 ? "database" : "databases"} omitted)`;
}


