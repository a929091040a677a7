// Writing element fields into their shared maps: shared text merging, width limits, defaults, validation.
import * as Y from "yjs";
import { InvalidField, readElementFields } from "../parse";
import {
  AUDIO_HEIGHT,
  CanvasElementError,
  NOTE_FIELD_PREFIX,
  PAGE_NOTE_FIELD,
  PAGE_NOTE_ID,
  TEXT_FIELDS,
  type CanvasElement,
  type ElementType,
} from "../types";

export type FieldRecord = Record<string, unknown>;

/** A new element as callers describe it: its type, optionally its id, and any fields. */
export interface NewCanvasElement extends FieldRecord {
  type: ElementType;
  id?: string;
}

/** Replaces only the middle that differs, so concurrent edits around it survive. */
export function mergeText(target: Y.Text, next: string): void {
  const prev = target.toString();
  if (prev === next) return;
  let start = 0;
  const max = Math.min(prev.length, next.length);
  while (start < max && prev.charCodeAt(start) === next.charCodeAt(start)) start++;
  let end = 0;
  while (end < max - start && prev.charCodeAt(prev.length - 1 - end) === next.charCodeAt(next.length - 1 - end)) end++;
  const removed = prev.length - start - end;
  if (removed > 0) target.delete(start, removed);
  const inserted = next.slice(start, next.length - end);
  if (inserted !== "") target.insert(start, inserted);
}

function plainCopy(value: unknown): unknown {
  return value !== null && typeof value === "object" ? structuredClone(value) : value;
}

/** Writes one field: strings of the text fields merge into shared text; undefined removes the field. */
export function writeField(entry: Y.Map<unknown>, key: string, value: unknown): void {
  if (value === undefined) {
    if (entry.has(key)) entry.delete(key);
    return;
  }
  if (TEXT_FIELDS.has(key) && typeof value === "string") {
    const current = entry.get(key);
    if (current instanceof Y.Text) mergeText(current, value);
    else entry.set(key, new Y.Text(value));
    return;
  }
  if (entry.get(key) === value) return;
  entry.set(key, plainCopy(value));
}

/** A new shared map holding the fields (text fields as shared text). */
export function newEntry(fields: FieldRecord): Y.Map<unknown> {
  const entry = new Y.Map<unknown>();
  for (const [key, value] of Object.entries(fields)) {
    if (value === undefined) continue;
    entry.set(key, TEXT_FIELDS.has(key) && typeof value === "string" ? new Y.Text(value) : plainCopy(value));
  }
  return entry;
}

/** Width limits of every write of `w`. */
export function limitWidth(type: unknown, w: unknown): unknown {
  if (typeof w !== "number") return w;
  switch (type) {
    case "note":
      return Math.min(1600, Math.max(240, w));
    case "text":
      return Math.max(24, w);
    case "audio":
      return Math.min(960, Math.max(240, w));
    default:
      return Math.max(1, w);
  }
}

export function noteField(id: string): string {
  return id === PAGE_NOTE_ID ? PAGE_NOTE_FIELD : `${NOTE_FIELD_PREFIX}${id}`;
}

/** The defaults of a newly made element of the kind, given what the caller set. */
export function defaultsFor(type: ElementType, id: string, given: FieldRecord): FieldRecord {
  const base = { x: 0, y: 0 };
  switch (type) {
    case "note":
      return { ...base, w: 360, h: 120, color: "default", field: noteField(id) };
    case "text":
      return { ...base, w: 200, h: 28, text: "", size: "m", color: "default", align: "left" };
    case "shape":
      return {
        ...base,
        w: 160,
        h: 100,
        shape: "rect",
        fill: "default",
        stroke: "default",
        strokeWidth: 2,
        strokeStyle: "solid",
        label: "",
        labelSize: "m",
      };
    case "frame":
      return { ...base, w: 480, h: 320, title: "Frame", color: "default" };
    case "image":
      return { ...base, w: given.naturalW, h: given.naturalH, alt: "" };
    case "video": {
      const nw = given.naturalW;
      const nh = given.naturalH;
      if (typeof nw !== "number" || typeof nh !== "number" || !(nw > 0) || !(nh > 0)) return base;
      const s = Math.min(1, 640 / nw, 640 / nh);
      return { ...base, w: Math.max(1, Math.round(nw * s)), h: Math.max(1, Math.round(nh * s)) };
    }
    case "audio":
      return { ...base, w: 360, h: AUDIO_HEIGHT };
    case "pen":
      return { ...base, color: "default" };
    case "connector":
      return {
        ...base,
        w: 0,
        h: 0,
        mode: "straight",
        startArrow: "none",
        endArrow: "arrow",
        stroke: "default",
        strokeWidth: 2,
        strokeStyle: "solid",
        label: "",
        labelSize: "s",
        labelPos: 0.5,
      };
  }
}

/** The element the fields describe; throws a `CanvasElementError` naming the bad field. */
export function checkFields(id: string, fields: FieldRecord): CanvasElement {
  try {
    return readElementFields(id, (key) => fields[key]);
  } catch (e) {
    if (e instanceof InvalidField) {
      const type = typeof fields.type === "string" ? fields.type : "canvas";
      throw new CanvasElementError(`This ${type} element has an invalid "${e.field}" field.`);
    }
    throw e;
  }
}

/** The fields of an entry as plain values (shared text as strings). */
export function entryFields(entry: Y.Map<unknown>): FieldRecord {
  const out: FieldRecord = {};
  entry.forEach((value, key) => {
    out[key] = value instanceof Y.Text ? value.toString() : value instanceof Y.AbstractType ? value.toJSON() : plainCopy(value);
  });
  return out;
}
