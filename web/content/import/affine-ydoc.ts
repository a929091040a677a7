// Reading the collaborative documents of an AFFiNE workspace dump: shared
// types as plain values, the records of its "db$" and "userdata$" documents
// and the blocks of its pages.

import * as Y from "yjs";

/** A delta piece of rich text. */
export interface DeltaPiece {
  insert: unknown;
  attributes?: Record<string, unknown>;
}

/** Shared types as plain values: maps as objects, arrays as lists, text as its delta. */
export function plain(value: unknown): unknown {
  if (value instanceof Y.Text) return { delta: value.toDelta() as DeltaPiece[] };
  if (value instanceof Y.Map) {
    const out: Record<string, unknown> = {};
    value.forEach((v, k) => {
      out[k] = plain(v);
    });
    return out;
  }
  if (value instanceof Y.Array) return value.toArray().map(plain);
  if (value instanceof Y.AbstractType) return value.toJSON();
  return value;
}

export const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

/** A list, or an empty one for anything else. */
export const listOf = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);

/** A fresh document holding one binary update; null when it does not apply. */
export function docFromUpdate(bytes: Uint8Array): Y.Doc | null {
  const doc = new Y.Doc();
  try {
    Y.applyUpdate(doc, bytes);
    return doc;
  } catch {
    doc.destroy();
    return null;
  }
}

/** Every top-level map of a record document: its id is its own `id` field, else the map's name; deleted ones skipped. */
export function readRecords(doc: Y.Doc | null): Record<string, unknown>[] {
  if (!doc) return [];
  const out: Record<string, unknown>[] = [];
  for (const name of [...doc.share.keys()]) {
    let map: Y.Map<unknown>;
    try {
      map = doc.getMap(name);
    } catch {
      continue;
    }
    const rec = plain(map) as Record<string, unknown>;
    if (rec.$$DELETED === true) continue;
    out.push({ ...rec, id: typeof rec.id === "string" && rec.id !== "" ? rec.id : name });
  }
  return out;
}

/** One block of a page document. */
export interface AffineBlock {
  id: string;
  flavour: string;
  children: string[];
  /** Properties by name (without "prop:"), as plain values. */
  props: Record<string, unknown>;
}

/** The blocks of a page document by id. */
export function readBlocks(doc: Y.Doc): Map<string, AffineBlock> {
  const blocks = new Map<string, AffineBlock>();
  doc.getMap("blocks").forEach((value, id) => {
    if (!(value instanceof Y.Map)) return;
    const props: Record<string, unknown> = {};
    let flavour = "";
    let children: string[] = [];
    value.forEach((v, k) => {
      if (k === "sys:flavour") flavour = typeof v === "string" ? v : "";
      else if (k === "sys:children") children = listOf(plain(v)).filter((c): c is string => typeof c === "string");
      else if (k.startsWith("prop:")) props[k.slice(5)] = plain(v);
    });
    blocks.set(id, { id, flavour, children, props });
  });
  return blocks;
}

/** Rich text (a delta) or a plain string as delta pieces. */
export function deltaOf(v: unknown): DeltaPiece[] {
  if (typeof v === "string") return v === "" ? [] : [{ insert: v }];
  if (isRecord(v) && Array.isArray(v.delta)) return v.delta as DeltaPiece[];
  if (Array.isArray(v)) return v.filter(isRecord) as unknown as DeltaPiece[];
  return [];
}

/** The plain text of rich text or a string. */
export function textOf(v: unknown): string {
  return deltaOf(v)
    .map((p) => (typeof p.insert === "string" ? p.insert : ""))
    .join("");
}
