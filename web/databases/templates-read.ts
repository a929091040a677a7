// Reading row templates for the snapshot.
import * as Y from "yjs";
import { compareByOrder } from "@/content/order";
import type { Cover } from "@/content/index-doc";
import { readCover } from "@/content/index-doc/maps";
import { dayIn } from "./dates";
import { metaMap, templatesMap, type YRecord } from "./doc";
import { readStored, readDate } from "./cells";
import { isReadOnlyType, type Property } from "./types";

export interface RowTemplate {
  id: string;
  name: string;
  defaultTitle?: string;
  icon?: string;
  cover?: Cover;
  cells: Record<string, unknown>;
  order: string;
  createdAt: number;
  updatedAt: number;
  createdBy: string;
}

const num = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);
const text = (v: unknown): string => (typeof v === "string" ? v : "");

/** The template cell kept for a property, or undefined when it is dropped. */
export function readTemplateCell(p: Property, v: unknown): unknown {
  if (isReadOnlyType(p.type)) return undefined;
  if (p.type === "date" && v === "@today") return v;
  if (p.type === "person" && v === "@me") return v;
  if (p.type === "checkbox") return v === true ? true : undefined;
  if (p.type === "date") {
    const d = readDate(v);
    if (!d || (d.end && dayIn(d.end) < dayIn(d.start))) return undefined;
    return d;
  }
  const r = readStored(p, v);
  return r === null ? undefined : r;
}

function readTemplate(id: string, m: YRecord, props: ReadonlyMap<string, Property>): RowTemplate {
  const t: RowTemplate = {
    id,
    name: text(m.get("name")),
    cells: {},
    order: text(m.get("order")),
    createdAt: num(m.get("createdAt")),
    updatedAt: num(m.get("updatedAt")),
    createdBy: text(m.get("createdBy")),
  };
  const title = text(m.get("defaultTitle")).trim();
  if (title) t.defaultTitle = title;
  const icon = text(m.get("icon"));
  if (icon) t.icon = icon;
  const cover = readCover(m.get("cover"));
  if (cover) t.cover = cover;
  const raw = m.get("cells");
  const cells = raw instanceof Y.Map ? (raw.toJSON() as Record<string, unknown>) : raw && typeof raw === "object" ? (raw as Record<string, unknown>) : {};
  for (const [pid, v] of Object.entries(cells)) {
    const p = props.get(pid);
    if (!p) continue;
    const kept = readTemplateCell(p, v);
    if (kept !== undefined) t.cells[pid] = kept;
  }
  return t;
}

export function readTemplates(doc: Y.Doc, props: readonly Property[]): RowTemplate[] {
  const byId = new Map(props.map((p) => [p.id, p]));
  const out: RowTemplate[] = [];
  templatesMap(doc).forEach((m, id) => {
    if (m instanceof Y.Map) out.push(readTemplate(id, m, byId));
  });
  return out.sort(compareByOrder);
}

export function readDefaultTemplateId(doc: Y.Doc): string | null {
  const id = metaMap(doc).get("defaultTemplateId");
  return typeof id === "string" && templatesMap(doc).get(id) instanceof Y.Map ? id : null;
}
