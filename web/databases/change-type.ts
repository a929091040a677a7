// Changing a property's type, converting what can be converted and clearing
// the rest, and a dry run that counts both without touching the document.
import * as Y from "yjs";
import { keysBetween } from "@/content/order";
import { checkboxWord, formatDateValue, readStored, splitList } from "./cells";
import { rowsMap, transactDb } from "./doc";
import { parseNumberText } from "./numbers";
import { autoColor, optionRecord, optionsOf, propertyRecord, requireProperty } from "./schema";
import { getProperty, readPropertyList } from "./schema-read";
import { newId } from "@/content/ids";
import { isValidNumber } from "./unique-key";
import { formatRowKey } from "./cells";
import {
  DatabaseError,
  isOptionType,
  isReadOnlyType,
  TEXT_LIMIT,
  type CellValue,
  type DateValue,
  type Property,
  type PropertyType,
} from "./types";

/**
 * Changes between these types keep every value. A screen should still decide
 * on confirmation from `previewTypeChange`, since a lossless pair can clear
 * cells (text that is not a number, when changing text to number).
 */
export function isLosslessChange(from: PropertyType, to: PropertyType): boolean {
  if (from === to) return true;
  if (from === "title" || to === "title") return false;
  if (from === "unique_id") return to === "text" || to === "number";
  if (isReadOnlyType(from) || isReadOnlyType(to)) return false;
  if (isOptionType(from) && isOptionType(to)) return true;
  if (from === "text") return to === "number" || to === "select" || to === "multi_select" || to === "checkbox";
  if (to === "text") return from === "number" || isOptionType(from) || from === "date" || from === "checkbox";
  return false;
}

export interface TypeChangeOptions {
  locale?: string;
  timeZone?: string;
}

export interface TypeChangeResult {
  converted: number;
  cleared: number;
}

function optionParts(text: string, to: PropertyType): string[] {
  const parts = to === "multi_select" ? splitList(text) : [text.trim()].filter((s) => s !== "");
  return parts;
}

function convert(
  old: Property,
  value: CellValue | null,
  to: PropertyType,
  made: Map<string, string>,
  opts: Required<TypeChangeOptions>,
): CellValue | null {
  if (value === null) return null;
  switch (to) {
    case "number":
      return old.type === "text" && typeof value === "string" ? parseNumberText(value.trim(), opts.locale) : null;
    case "text": {
      let t: string | null = null;
      if (old.type === "number" && typeof value === "number") t = String(value);
      else if (old.type === "checkbox") t = value === true ? "Yes" : "No";
      else if (old.type === "date" && typeof value === "object" && !Array.isArray(value)) {
        t = formatDateValue(value as DateValue, opts.locale, opts.timeZone);
      } else if (isOptionType(old.type)) {
        const ids = Array.isArray(value) ? value : [value as string];
        t = ids.map((id) => old.options.find((o) => o.id === id)?.name ?? "").join(", ");
      }
      if (t === null || t === "") return null;
      return t.slice(0, TEXT_LIMIT);
    }
    case "select":
    case "status":
    case "multi_select": {
      let ids: string[] = [];
      if (old.type === "text" && typeof value === "string") {
        for (const part of optionParts(value, to)) {
          const id = made.get(part.toLowerCase());
          if (id && !ids.includes(id)) ids.push(id);
        }
      } else if (isOptionType(old.type)) {
        ids = Array.isArray(value) ? [...value] : [value as string];
      }
      if (to === "multi_select") return ids.length ? ids : null;
      return ids[0] ?? null;
    }
    case "checkbox":
      return old.type === "text" && typeof value === "string" && checkboxWord(value) === true ? true : null;
    default:
      return null;
  }
}

/** Changes the property's type in one transaction; returns how many cells were converted and cleared. */
export function changePropertyType(
  doc: Y.Doc,
  id: string,
  to: PropertyType,
  options: TypeChangeOptions = {},
  origin?: unknown,
): TypeChangeResult {
  const opts = { locale: options.locale ?? "en-US", timeZone: options.timeZone ?? "UTC" };
  const old = getProperty(doc, id);
  if (!old) throw new DatabaseError(`Unknown property: ${id}`);
  if (old.type === "title" || to === "title") throw new DatabaseError("The title property cannot change type");
  const result: TypeChangeResult = { converted: 0, cleared: 0 };
  if (old.type === to) return result;
  if (to === "unique_id" && readPropertyList(doc).some((p) => p.type === "unique_id" && p.id !== id)) {
    throw new DatabaseError("A database has one Unique ID property");
  }
  const run = (): void => {
    const m = propertyRecord(doc, id);
    const rows = rowsMap(doc);
    const made = new Map<string, string>();
    if (old.type === "text" && (to === "select" || to === "multi_select")) {
      const names: string[] = [];
      rows.forEach((r) => {
        const v = r instanceof Y.Map ? r.get(id) : undefined;
        if (typeof v !== "string") return;
        for (const part of optionParts(v, to)) {
          const k = part.toLowerCase();
          if (!made.has(k)) {
            made.set(k, "");
            names.push(part);
          }
        }
      });
      const opts2 = optionsOf(m);
      const keys = keysBetween(null, null, names.length);
      names.forEach((name, i) => {
        const optId = newId();
        made.set(name.toLowerCase(), optId);
        opts2.set(optId, optionRecord({ name, color: autoColor(i), order: keys[i] }));
      });
    }
    rows.forEach((r) => {
      if (!(r instanceof Y.Map)) return;
      if (old.type === "unique_id") {
        const n = r.get("number");
        if (!isValidNumber(n)) return;
        if (to === "text") r.set(id, formatRowKey(old.prefix, n));
        else if (to === "number") r.set(id, n);
        else {
          if (r.has(id)) r.delete(id);
          result.cleared++;
          return;
        }
        result.converted++;
        return;
      }
      if (!r.has(id)) return;
      const before = readStored(old, r.get(id));
      const next = convert(old, before, to, made, opts);
      if (next === null) {
        r.delete(id);
        if (before !== null && before !== false) result.cleared++;
      } else {
        r.set(id, next);
        result.converted++;
      }
    });
    m.set("type", to);
    if (to === "number") m.set("number", { format: "plain" });
    else if (m.has("number")) m.delete("number");
    if (m.has("prefix")) m.delete("prefix");
    const optMap = optionsOf(m);
    if (isOptionType(to)) {
      optMap.forEach((o) => {
        if (!(o instanceof Y.Map)) return;
        if (to === "status") {
          if (!["todo", "in_progress", "done"].includes(o.get("group") as string)) o.set("group", "todo");
        } else if (o.has("group")) o.delete("group");
      });
    } else {
      for (const k of [...optMap.keys()]) optMap.delete(k);
    }
  };
  if (origin === undefined) transactDb(doc, run);
  else transactDb(doc, run, origin);
  return result;
}

/** A copy of the document's current state to try changes on. */
export function scratchCopy(doc: Y.Doc): Y.Doc {
  const copy = new Y.Doc({ gc: false });
  Y.applyUpdate(copy, Y.encodeStateAsUpdate(doc));
  return copy;
}

/**
 * What a type change would convert and clear, tried on a copy of the document.
 * The screens ask for confirmation when `cleared` is above 0.
 */
export function previewTypeChange(doc: Y.Doc, id: string, to: PropertyType, opts: TypeChangeOptions = {}): TypeChangeResult {
  requireProperty(doc, id);
  const copy = scratchCopy(doc);
  try {
    return changePropertyType(copy, id, to, opts);
  } finally {
    copy.destroy();
  }
}

