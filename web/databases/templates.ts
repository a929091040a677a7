// Row templates: the records in the database document, and how a template
// turns into a new row's title, icon, cover and cells.
import * as Y from "yjs";
import { newId } from "@/content/ids";
import { checkCover } from "@/content/index-doc/checks";
import type { Cover } from "@/content/index-doc";
import { fillDate } from "@/content/templates/body";
import { validateCell } from "./cells";
import { metaMap, plain, recordOf, templatesMap, transactDb, type YRecord } from "./doc";
import { anchorKey } from "./order-keys";
import { readPropertyList } from "./schema-read";
import type { DatabaseSnapshot } from "./snapshot";
import { readTemplates, type RowTemplate } from "./templates-read";
import { DatabaseError, TYPE_LABELS, isReadOnlyType, type Property } from "./types";

export { fillDate };
export const UNTITLED_ROW_TEMPLATE = "Untitled template";
export const TODAY_TOKEN = "@today";
export const ME_TOKEN = "@me";

function templateRecord(doc: Y.Doc, id: string): YRecord {
  const m = recordOf(templatesMap(doc), id);
  if (!m) throw new DatabaseError(`Unknown template: ${id}`);
  return m;
}

function checkedCover(cover: Cover): Cover {
  try {
    checkCover(cover);
  } catch (err) {
    throw new DatabaseError(err instanceof Error ? err.message : String(err));
  }
  return { ...cover };
}

/** A template cell as stored: tokens kept, everything else checked as a cell; null for no value. */
export function checkTemplateCell(p: Property, value: unknown): unknown {
  if (isReadOnlyType(p.type)) throw new DatabaseError(`${TYPE_LABELS[p.type]} cells are read-only`);
  if (p.type === "date" && value === TODAY_TOKEN) return value;
  if (p.type === "person" && value === ME_TOKEN) return value;
  return validateCell(p, value);
}

function propertyOf(doc: Y.Doc, id: string): Property {
  const p = readPropertyList(doc).find((q) => q.id === id);
  if (!p) throw new DatabaseError(`Unknown property: ${id}`);
  return p;
}

export interface AddTemplateInput {
  name: string;
  defaultTitle?: string;
  icon?: string;
  cover?: Cover;
  cells?: Record<string, unknown>;
  after?: string;
  userId: string;
  now?: number;
}

export function addTemplate(doc: Y.Doc, input: AddTemplateInput): string {
  const cover = input.cover ? checkedCover(input.cover) : undefined;
  const cells: [string, unknown][] = [];
  for (const [pid, v] of Object.entries(input.cells ?? {})) {
    const c = checkTemplateCell(propertyOf(doc, pid), v);
    if (c !== null) cells.push([pid, structuredClone(c)]);
  }
  if (input.after !== undefined) templateRecord(doc, input.after);
  const list = readTemplates(doc, readPropertyList(doc));
  const order = anchorKey(list, null, input.after !== undefined ? { after: input.after } : {});
  const id = newId();
  const now = input.now ?? Date.now();
  transactDb(doc, () => {
    const m = new Y.Map<unknown>();
    m.set("name", input.name.trim());
    const title = input.defaultTitle?.trim();
    if (title) m.set("defaultTitle", title);
    if (input.icon) m.set("icon", input.icon);
    if (cover) m.set("cover", cover);
    const cm = new Y.Map<unknown>();
    for (const [k, v] of cells) cm.set(k, v);
    m.set("cells", cm);
    m.set("order", order);
    m.set("createdAt", now);
    m.set("updatedAt", now);
    m.set("createdBy", input.userId);
    templatesMap(doc).set(id, m);
  });
  return id;
}

export interface TemplateChanges {
  name?: string;
  defaultTitle?: string;
  icon?: string | null;
  cover?: Cover | null;
}

export function updateTemplate(doc: Y.Doc, id: string, changes: TemplateChanges, now = Date.now()): void {
  const m = templateRecord(doc, id);
  const cover = changes.cover ? checkedCover(changes.cover) : changes.cover;
  transactDb(doc, () => {
    if (changes.name !== undefined) m.set("name", changes.name.trim());
    if (changes.defaultTitle !== undefined) {
      const t = changes.defaultTitle.trim();
      if (t) m.set("defaultTitle", t);
      else m.delete("defaultTitle");
    }
    if ("icon" in changes) {
      if (typeof changes.icon === "string" && changes.icon !== "") m.set("icon", changes.icon);
      else m.delete("icon");
    }
    if ("cover" in changes) {
      if (cover) m.set("cover", cover);
      else m.delete("cover");
    }
    m.set("updatedAt", now);
  });
}

const serialised = (v: unknown): string => (v === undefined || v === null ? "null" : JSON.stringify(v));

function cellsMap(m: YRecord): Y.Map<unknown> {
  let c = m.get("cells");
  if (!(c instanceof Y.Map)) {
    const plainCells = c && typeof c === "object" ? (c as Record<string, unknown>) : {};
    c = new Y.Map<unknown>();
    for (const [k, v] of Object.entries(plainCells)) (c as Y.Map<unknown>).set(k, v);
    m.set("cells", c);
  }
  return c as Y.Map<unknown>;
}

export function setTemplateCell(doc: Y.Doc, id: string, propId: string, value: unknown, now = Date.now()): void {
  const m = templateRecord(doc, id);
  const c = checkTemplateCell(propertyOf(doc, propId), value);
  const current = m.get("cells");
  const old = current instanceof Y.Map ? plain(current.get(propId)) : current && typeof current === "object" ? (current as Record<string, unknown>)[propId] : undefined;
  if (serialised(c) === serialised(old)) return;
  transactDb(doc, () => {
    const cells = cellsMap(m);
    if (c === null) cells.delete(propId);
    else cells.set(propId, structuredClone(c));
    m.set("updatedAt", now);
  });
}

export function setDefaultTemplate(doc: Y.Doc, id: string | null): void {
  if (id !== null) templateRecord(doc, id);
  transactDb(doc, () => {
    if (id === null) metaMap(doc).delete("defaultTemplateId");
    else metaMap(doc).set("defaultTemplateId", id);
  });
}

export function duplicateTemplate(doc: Y.Doc, id: string, userId: string, now = Date.now()): string {
  const m = templateRecord(doc, id);
  const src = readTemplates(doc, readPropertyList(doc)).find((t) => t.id === id)!;
  const raw = m.get("cells");
  const cells = raw instanceof Y.Map ? (raw.toJSON() as Record<string, unknown>) : {};
  const props = new Set(readPropertyList(doc).map((p) => p.id));
  return addTemplate(doc, {
    name: src.name ? `${src.name} copy` : "Copy",
    ...(src.defaultTitle ? { defaultTitle: src.defaultTitle } : {}),
    ...(src.icon ? { icon: src.icon } : {}),
    ...(src.cover ? { cover: src.cover } : {}),
    cells: Object.fromEntries(Object.entries(cells).filter(([k]) => props.has(k) && src.cells[k] !== undefined)),
    after: id,
    userId,
    now,
  });
}

export function deleteTemplate(doc: Y.Doc, id: string): void {
  templateRecord(doc, id);
  transactDb(doc, () => {
    templatesMap(doc).delete(id);
    if (metaMap(doc).get("defaultTemplateId") === id) metaMap(doc).delete("defaultTemplateId");
  });
}

export interface TemplateContext {
  /** The local day, YYYY-MM-DD. */
  today: string;
  userId: string;
}

/** The cells a new row gets from a template. */
export function resolveTemplateCells(snap: Pick<DatabaseSnapshot, "properties">, t: RowTemplate, ctx: TemplateContext): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [pid, v] of Object.entries(t.cells)) {
    const p = snap.properties.find((q) => q.id === pid);
    if (!p || isReadOnlyType(p.type) || p.type === "title") continue;
    if (p.type === "date" && v === TODAY_TOKEN) out[pid] = { start: ctx.today };
    else if (p.type === "person" && v === ME_TOKEN) {
      if (ctx.userId) out[pid] = [ctx.userId];
    } else if (p.type === "checkbox") {
      if (v === true) out[pid] = true;
    } else {
      try {
        const c = validateCell(p, v);
        if (c !== null) out[pid] = structuredClone(c);
      } catch {
        // a value no longer valid (a deleted option, a bad range) is left out
      }
    }
  }
  return out;
}

export interface RowFromTemplate {
  title: string;
  icon?: string;
  cover?: Cover;
  cells: Record<string, unknown>;
}

export function rowFromTemplate(snap: Pick<DatabaseSnapshot, "properties">, t: RowTemplate, ctx: TemplateContext, extra: Record<string, unknown> = {}): RowFromTemplate {
  const out: RowFromTemplate = { title: fillDate(t.defaultTitle ?? "", ctx.today), cells: { ...resolveTemplateCells(snap, t, ctx), ...extra } };
  if (t.icon) out.icon = t.icon;
  if (t.cover) out.cover = t.cover;
  return out;
}
