// Page template records in the index document's "templates" map.
import * as Y from "yjs";
import { newId } from "@/content/ids";
import { compareByOrder, keyBetween } from "@/content/order";
import { LOCAL } from "@/content/origins";
import { templatesMap } from "@/content/index-doc/maps";
import { readCover } from "@/content/index-doc/maps";
import { checkCover } from "@/content/index-doc/checks";
import type { Cover } from "@/content/index-doc/types";

export interface PageTemplate {
  id: string;
  /** Trimmed; may be empty (shown as "Untitled template"). */
  name: string;
  description?: string;
  icon?: string;
  cover?: Cover;
  fullWidth?: true;
  order: string;
  createdAt: number;
  createdBy: string;
  updatedAt: number;
}

export const UNTITLED_TEMPLATE = "Untitled template";

export interface TemplateFields {
  name?: string;
  /** Empty or null removes it. */
  description?: string | null;
  icon?: string | null;
  cover?: Cover | null;
  fullWidth?: boolean;
}

export interface CreateTemplateInput extends TemplateFields {
  /** Place the new template right after this one; else last. */
  after?: string;
  userId?: string;
}

const num = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);
const text = (v: unknown): string | undefined => (typeof v === "string" && v.trim() !== "" ? v.trim() : undefined);

export function readTemplate(id: string, m: Y.Map<unknown>): PageTemplate {
  const t: PageTemplate = {
    id,
    name: typeof m.get("name") === "string" ? (m.get("name") as string).trim() : "",
    order: typeof m.get("order") === "string" ? (m.get("order") as string) : "",
    createdAt: num(m.get("createdAt")),
    createdBy: typeof m.get("createdBy") === "string" ? (m.get("createdBy") as string) : "",
    updatedAt: num(m.get("updatedAt")),
  };
  const description = text(m.get("description"));
  if (description !== undefined) t.description = description;
  const icon = text(m.get("icon"));
  if (icon !== undefined) t.icon = icon;
  const cover = readCover(m.get("cover"));
  if (cover) t.cover = cover;
  if (m.get("fullWidth") === true) t.fullWidth = true;
  return t;
}

/** The workspace's templates by order key, then id. */
export function listPageTemplates(doc: Y.Doc): PageTemplate[] {
  const out: PageTemplate[] = [];
  templatesMap(doc).forEach((m, id) => {
    if (m instanceof Y.Map) out.push(readTemplate(id, m));
  });
  return out.sort(compareByOrder);
}

export function getPageTemplate(doc: Y.Doc, id: string): PageTemplate | undefined {
  const m = templatesMap(doc).get(id);
  return m instanceof Y.Map ? readTemplate(id, m) : undefined;
}

function requireTemplate(doc: Y.Doc, id: string): Y.Map<unknown> {
  const m = templatesMap(doc).get(id);
  if (!(m instanceof Y.Map)) throw new Error(`Unknown template: ${id}`);
  return m;
}

/** The stored value of each given field; undefined means "remove". */
function storedFields(fields: TemplateFields): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  if ("name" in fields) out.name = (fields.name ?? "").trim();
  if ("description" in fields) out.description = text(fields.description);
  if ("icon" in fields) out.icon = text(fields.icon);
  if ("cover" in fields) {
    const c = fields.cover;
    out.cover = c ? { kind: c.kind, value: c.value, positionY: c.positionY } : undefined;
  }
  if ("fullWidth" in fields) out.fullWidth = fields.fullWidth ? true : undefined;
  return out;
}

function write(m: Y.Map<unknown>, fields: Record<string, unknown>): void {
  for (const [k, v] of Object.entries(fields)) {
    if (v === undefined) {
      if (m.has(k)) m.delete(k);
    } else {
      m.set(k, v);
    }
  }
}

export function createPageTemplate(doc: Y.Doc, input: CreateTemplateInput = {}): PageTemplate {
  if (input.cover) checkCover(input.cover);
  const list = listPageTemplates(doc);
  let order: string;
  if (input.after !== undefined) {
    const i = list.findIndex((t) => t.id === input.after);
    if (i < 0) throw new Error(`Unknown template: ${input.after}`);
    order = keyBetween(list[i].order || null, list[i + 1]?.order || null);
  } else {
    order = keyBetween(list.length > 0 ? list[list.length - 1].order || null : null, null);
  }
  const id = newId();
  const now = Date.now();
  doc.transact(() => {
    const m = new Y.Map<unknown>();
    templatesMap(doc).set(id, m);
    write(m, {
      name: "",
      ...storedFields(input),
      order,
      createdAt: now,
      createdBy: input.userId || undefined,
      updatedAt: now,
    });
  }, LOCAL);
  return getPageTemplate(doc, id)!;
}

export function updatePageTemplate(doc: Y.Doc, id: string, changes: TemplateFields): PageTemplate {
  const m = requireTemplate(doc, id);
  if (changes.cover) checkCover(changes.cover);
  doc.transact(() => write(m, { ...storedFields(changes), updatedAt: Date.now() }), LOCAL);
  return getPageTemplate(doc, id)!;
}

/** Removes the entry; true when there was one. */
export function deletePageTemplate(doc: Y.Doc, id: string): boolean {
  const map = templatesMap(doc);
  if (!map.has(id)) return false;
  doc.transact(() => map.delete(id), LOCAL);
  return true;
}
