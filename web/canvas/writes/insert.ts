// Creating elements: insert, replace and the page note.
import type * as Y from "yjs";
import { FIRST_KEY } from "@/content/order";
import { newId } from "@/content/ids";
import { CANVAS, CANVAS_MEASURE } from "@/content/origins";
import { LayerKeys, layerOf } from "../layers";
import { clampLabelPos, getCanvasElement, readCanvasElements, surfaceOf } from "../parse";
import { refreshBounds } from "../routing/bounds";
import { AUDIO_HEIGHT, NO_MEASURES, PAGE_NOTE_FIELD, PAGE_NOTE_ID, type MeasuredSizes } from "../types";
import { SurfaceView } from "../view";
import { checkFields, defaultsFor, limitWidth, newEntry, type FieldRecord, type NewCanvasElement } from "./fields";

function withoutUndefined(r: FieldRecord): FieldRecord {
  const out: FieldRecord = {};
  for (const [k, v] of Object.entries(r)) if (v !== undefined) out[k] = v;
  return out;
}

/** The stored fields of a new element: defaults, the caller's fields, limits. */
function prepare(input: NewCanvasElement, id: string, userId: string, now: number): FieldRecord {
  const { id: _ignored, ...given } = input;
  void _ignored;
  const fields: FieldRecord = { ...defaultsFor(input.type, id, given), ...withoutUndefined(given) };
  fields.w = limitWidth(fields.type, fields.w);
  if (fields.type === "audio") fields.h = AUDIO_HEIGHT;
  if (fields.type === "connector") fields.labelPos = clampLabelPos(fields.labelPos);
  fields.createdAt = now;
  fields.updatedAt = now;
  fields.createdBy = userId;
  return fields;
}

/**
 * Stores each element under its id or a new one; elements without `z` stack
 * above their layer. Every element is checked before anything is written.
 * Answers the ids in input order.
 */
export function insertCanvasElements(
  doc: Y.Doc,
  elements: readonly NewCanvasElement[],
  userId: string,
  measured: MeasuredSizes = NO_MEASURES,
): string[] {
  if (elements.length === 0) return [];
  const now = Date.now();
  const needKeys = elements.some((e) => typeof e.z !== "string" || e.z === "");
  const keys = needKeys ? new LayerKeys(readCanvasElements(doc)) : undefined;
  const prepared = elements.map((input) => {
    const id = typeof input.id === "string" && input.id !== "" ? input.id : newId();
    const fields = prepare(input, id, userId, now);
    if (typeof fields.z !== "string" || fields.z === "") fields.z = keys!.next(layerOf(input));
    checkFields(id, fields);
    return { id, fields };
  });
  doc.transact(() => {
    const view = new SurfaceView(doc, measured);
    for (const { id, fields } of prepared) {
      view.surface.set(id, newEntry(fields));
      view.invalidate(id);
    }
    refreshBounds(view, prepared.map((p) => p.id));
  }, CANVAS);
  return prepared.map((p) => p.id);
}

/** Stores new fields under the id of a valid element, keeping its order key; answers whether it did. */
export function replaceCanvasElement(
  doc: Y.Doc,
  id: string,
  element: NewCanvasElement,
  userId: string,
  measured: MeasuredSizes = NO_MEASURES,
): boolean {
  const old = getCanvasElement(doc, id);
  if (!old) return false;
  const fields = prepare({ ...element, z: old.z }, id, userId, Date.now());
  checkFields(id, fields);
  doc.transact(() => {
    const view = new SurfaceView(doc, measured);
    view.surface.delete(id);
    view.surface.set(id, newEntry(fields));
    view.invalidate(id);
    refreshBounds(view, [id]);
  }, CANVAS);
  return true;
}

/** Makes the page note when no valid one exists (not part of the undo history); answers whether it did. */
export function ensurePageNote(doc: Y.Doc, userId: string, at?: { x?: number; y?: number }): boolean {
  if (getCanvasElement(doc, PAGE_NOTE_ID)) return false;
  const now = Date.now();
  const x = Number.isFinite(at?.x) ? at!.x! : 0;
  const y = Number.isFinite(at?.y) ? at!.y! : 0;
  doc.transact(() => {
    surfaceOf(doc).set(
      PAGE_NOTE_ID,
      newEntry({
        type: "note",
        field: PAGE_NOTE_FIELD,
        x,
        y,
        w: 720,
        h: 160,
        z: FIRST_KEY,
        color: "default",
        createdAt: now,
        createdBy: userId,
        updatedAt: now,
      }),
    );
  }, CANVAS_MEASURE);
  return true;
}
