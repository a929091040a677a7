// Tolerant reading of property and option records.
import * as Y from "yjs";
import { compareByOrder } from "@/content/order";
import { propertiesMap, recordOf, type YRecord } from "./doc";
import {
  isColor,
  isNumberFormat,
  isOptionType,
  isPropertyType,
  isStatusGroup,
  type NumberSettings,
  type Property,
  type PropertyOption,
  type PropertyType,
} from "./types";

const text = (v: unknown): string => (typeof v === "string" ? v : "");

export function readOptions(type: PropertyType, m: YRecord): PropertyOption[] {
  const raw = m.get("options");
  if (!isOptionType(type) || !(raw instanceof Y.Map)) return [];
  const out: PropertyOption[] = [];
  raw.forEach((o, id) => {
    if (!(o instanceof Y.Map)) return;
    const opt: PropertyOption = {
      id,
      name: text(o.get("name")),
      color: isColor(o.get("color")) ? (o.get("color") as PropertyOption["color"]) : "default",
      order: text(o.get("order")),
    };
    const group = o.get("group");
    if (type === "status" && isStatusGroup(group)) opt.group = group;
    out.push(opt);
  });
  return out.sort(compareByOrder);
}

function readNumber(v: unknown): NumberSettings {
  const r = v instanceof Y.Map ? (v.toJSON() as Record<string, unknown>) : v && typeof v === "object" ? (v as Record<string, unknown>) : {};
  const out: NumberSettings = { format: isNumberFormat(r.format) ? r.format : "plain" };
  if (typeof r.currency === "string") out.currency = r.currency;
  return out;
}

export function readProperty(id: string, m: YRecord): Property {
  const rawType = m.get("type");
  const type: PropertyType = isPropertyType(rawType) ? rawType : "text";
  const p: Property = { id, name: text(m.get("name")), type, order: text(m.get("order")), options: readOptions(type, m) };
  if (type === "number") p.number = readNumber(m.get("number"));
  const prefix = m.get("prefix");
  if (type === "unique_id" && typeof prefix === "string" && prefix !== "") p.prefix = prefix;
  return p;
}

/** Every property, sorted by order, then id (without the task link). */
export function readPropertyList(doc: Y.Doc): Property[] {
  const out: Property[] = [];
  propertiesMap(doc).forEach((m, id) => {
    if (m instanceof Y.Map) out.push(readProperty(id, m));
  });
  return out.sort(compareByOrder);
}

export function getProperty(doc: Y.Doc, id: string): Property | null {
  const m = recordOf(propertiesMap(doc), id);
  return m ? readProperty(id, m) : null;
}

export function titleProperty(props: readonly Property[]): Property | undefined {
  return props.find((p) => p.type === "title");
}
