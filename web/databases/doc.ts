// The database document's five maps, its meta entries and the transaction
// helper every write goes through.
import * as Y from "yjs";
import { LOCAL } from "@/content/origins";

export type YRecord = Y.Map<unknown>;

export const propertiesMap = (doc: Y.Doc): Y.Map<YRecord> => doc.getMap<YRecord>("properties");
export const rowsMap = (doc: Y.Doc): Y.Map<YRecord> => doc.getMap<YRecord>("rows");
export const viewsMap = (doc: Y.Doc): Y.Map<YRecord> => doc.getMap<YRecord>("views");
export const templatesMap = (doc: Y.Doc): Y.Map<YRecord> => doc.getMap<YRecord>("templates");
export const metaMap = (doc: Y.Doc): Y.Map<unknown> => doc.getMap<unknown>("meta");

/** The nested record map under `key`, or null when the entry is not a map. */
export function recordOf(map: Y.Map<any>, key: string): YRecord | null {
  const v = map.get(key);
  return v instanceof Y.Map ? v : null;
}

/** Whether the document has been set up (its layout version is present). */
export function isInitialised(doc: Y.Doc): boolean {
  return metaMap(doc).has("version");
}

/** The layout version of the rows: 1 unless a number is stored. */
export function layoutVersion(doc: Y.Doc): number {
  const v = metaMap(doc).get("version");
  return typeof v === "number" && Number.isFinite(v) ? v : 1;
}

/** The next number local numbering hands out: an integer of at least 1, else 1. */
export function nextNumber(doc: Y.Doc): number {
  const v = metaMap(doc).get("nextNumber");
  return typeof v === "number" && Number.isInteger(v) && v >= 1 ? v : 1;
}

/** Meta key under which a transaction carries the id of the user action it belongs to. */
export const ACTION_META = "actionId";

/**
 * Runs `fn` in one transaction of the document with the given origin (joining
 * an enclosing one), tagging it with an action id when one is given.
 */
export function transactDb<T>(doc: Y.Doc, fn: (tr: Y.Transaction) => T, origin: unknown = LOCAL, actionId?: string): T {
  let result!: T;
  doc.transact((tr) => {
    if (actionId !== undefined && !tr.meta.has(ACTION_META)) tr.meta.set(ACTION_META, actionId);
    result = fn(tr);
  }, origin);
  return result;
}

/** Plain JSON-like copy of a stored value (nested maps and arrays become objects and lists). */
export function plain(v: unknown): unknown {
  if (v instanceof Y.Map) return v.toJSON();
  if (v instanceof Y.Array) return v.toJSON();
  return v;
}

/** Sets a key, or deletes it for undefined, writing only when the value differs. */
export function put(map: Y.Map<unknown>, key: string, value: unknown): void {
  if (value === undefined) {
    if (map.has(key)) map.delete(key);
    return;
  }
  if (map.has(key) && sameValue(plain(map.get(key)), value)) return;
  map.set(key, value);
}

export function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (a === null || b === null || typeof a !== "object" || typeof b !== "object") return false;
  return JSON.stringify(a) === JSON.stringify(b);
}
