// Changing fields of existing elements: patches, text, resizing and measured sizes.
import * as Y from "yjs";
import { CANVAS, CANVAS_MEASURE, CANVAS_TEXT } from "@/content/origins";
import { clampLabelPos, isFiniteNumber } from "../parse";
import { refreshBounds } from "../routing/bounds";
import { AUDIO_HEIGHT, NO_MEASURES, type CanvasElement, type MeasuredSizes, type Rect } from "../types";
import { SurfaceView } from "../view";
import { checkFields, entryFields, limitWidth, writeField, type FieldRecord } from "./fields";
import { isAttached } from "../types";

const FIXED = new Set(["id", "type", "createdAt", "createdBy"]);
/** Keys whose change moves a connector's path or label. */
const GEOMETRY_KEYS = ["x", "y", "w", "h", "from", "to", "labelPos", "route", "mode", "label", "labelSize", "shape"];

export type CanvasPatch = FieldRecord;

function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (a === null || b === null || typeof a !== "object" || typeof b !== "object") return false;
  return JSON.stringify(a) === JSON.stringify(b);
}

/** The writes a patch makes on one element, or undefined when it would leave the element invalid. */
function planPatch(el: CanvasElement, entry: Y.Map<unknown>, patch: CanvasPatch): FieldRecord {
  const writes: FieldRecord = {};
  for (const [key, value] of Object.entries(patch)) {
    if (FIXED.has(key)) continue;
    if (key === "w") writes.w = limitWidth(el.type, value);
    else if (key === "labelPos" && value !== undefined) writes.labelPos = clampLabelPos(value);
    else writes[key] = value;
  }
  if (el.type === "audio" && "h" in writes) writes.h = AUDIO_HEIGHT;
  if (el.type === "connector" && !("route" in patch)) {
    const leavesElbow = "mode" in patch && patch.mode !== "elbow";
    if (leavesElbow || "from" in patch || "to" in patch) writes.route = undefined;
  }
  writes.updatedAt = Date.now();
  const next = { ...entryFields(entry), ...writes };
  for (const [k, v] of Object.entries(writes)) if (v === undefined) delete next[k];
  checkFields(el.id, next);
  return writes;
}

/** Applies planned writes; answers whether connector geometry may have moved. */
function applyWrites(entry: Y.Map<unknown>, writes: FieldRecord, before: FieldRecord): boolean {
  let geometry = false;
  for (const [key, value] of Object.entries(writes)) {
    if (GEOMETRY_KEYS.includes(key) && !sameValue(before[key], value)) geometry = true;
    writeField(entry, key, value);
  }
  return geometry;
}

function oldEnds(el: CanvasElement): string[] {
  if (el.type !== "connector") return [];
  return [el.from, el.to].filter(isAttached).map((e) => e.id);
}

/**
 * Writes a patch on one valid element (id, type and creation fields never
 * change); answers whether it did. A patch that would make the element
 * invalid throws a `CanvasElementError` and writes nothing.
 */
export function updateCanvasElement(
  doc: Y.Doc,
  id: string,
  patch: CanvasPatch,
  measured: MeasuredSizes = NO_MEASURES,
): boolean {
  let done = false;
  doc.transact(() => {
    const view = new SurfaceView(doc, measured);
    const el = view.get(id);
    if (!el) return;
    const entry = view.surface.get(id) as Y.Map<unknown>;
    const writes = planPatch(el, entry, patch);
    const moved = applyWrites(entry, writes, entryFields(entry));
    view.invalidate(id);
    if (moved) refreshBounds(view, [id], oldEnds(el));
    done = true;
  }, CANVAS);
  return done;
}

/**
 * The same patch on several elements; missing ids and elements the patch
 * does not fit are skipped. Answers the ids changed.
 */
export function updateCanvasElements(
  doc: Y.Doc,
  ids: readonly string[],
  patch: CanvasPatch,
  measured: MeasuredSizes = NO_MEASURES,
): string[] {
  const changed: string[] = [];
  doc.transact(() => {
    const view = new SurfaceView(doc, measured);
    const moved: string[] = [];
    const extra: string[] = [];
    for (const id of new Set(ids)) {
      const el = view.get(id);
      if (!el) continue;
      const entry = view.surface.get(id) as Y.Map<unknown>;
      let writes: FieldRecord;
      try {
        writes = planPatch(el, entry, patch);
      } catch {
        continue;
      }
      if (applyWrites(entry, writes, entryFields(entry))) {
        moved.push(id);
        extra.push(...oldEnds(el));
      }
      view.invalidate(id);
      changed.push(id);
    }
    if (moved.length > 0) refreshBounds(view, moved, extra);
  }, CANVAS);
  return changed;
}

const TEXT_FIELD_OF: Partial<Record<CanvasElement["type"], string>> = {
  text: "text",
  shape: "label",
  connector: "label",
  frame: "title",
};

/** Writes an element's text, label or title as shared text; answers whether it did. */
export function setCanvasText(
  doc: Y.Doc,
  id: string,
  field: "text" | "label" | "title",
  text: string,
  measured: MeasuredSizes = NO_MEASURES,
): boolean {
  let done = false;
  doc.transact(() => {
    const view = new SurfaceView(doc, measured);
    const el = view.get(id);
    if (!el || TEXT_FIELD_OF[el.type] !== field || typeof text !== "string") return;
    const entry = view.surface.get(id) as Y.Map<unknown>;
    const current = entry.get(field);
    if (!(current instanceof Y.Text)) entry.set(field, new Y.Text(typeof current === "string" ? current : ""));
    writeField(entry, field, text);
    entry.set("updatedAt", Date.now());
    view.invalidate(id);
    if (el.type === "connector") refreshBounds(view, [id]);
    done = true;
  }, CANVAS_TEXT);
  return done;
}

/** Sets an element's corner and size (not for connectors); a text element starts wrapping. */
export function resizeCanvasElement(
  doc: Y.Doc,
  id: string,
  box: Rect,
  measured: MeasuredSizes = NO_MEASURES,
): boolean {
  if (![box.x, box.y, box.w, box.h].every(Number.isFinite)) return false;
  let done = false;
  doc.transact(() => {
    const view = new SurfaceView(doc, measured);
    const el = view.get(id);
    if (!el || el.type === "connector") return;
    const entry = view.surface.get(id) as Y.Map<unknown>;
    writeField(entry, "x", box.x);
    writeField(entry, "y", box.y);
    writeField(entry, "w", limitWidth(el.type, box.w));
    if (el.type === "audio") writeField(entry, "h", AUDIO_HEIGHT);
    else if (el.type !== "note") writeField(entry, "h", Math.max(1, box.h));
    if (el.type === "text") writeField(entry, "wrap", true);
    entry.set("updatedAt", Date.now());
    view.invalidate(id);
    refreshBounds(view, [id]);
    done = true;
  }, CANVAS);
  return done;
}

/** Stores a note's rendered height when it differs from the stored one by 1 or more. */
export function writeMeasuredNoteHeight(doc: Y.Doc, id: string, height: number): boolean {
  if (!isFiniteNumber(height) || height < 0) return false;
  let done = false;
  doc.transact(() => {
    const view = new SurfaceView(doc);
    const el = view.get(id);
    const h = Math.round(height);
    if (el?.type !== "note" || Math.abs(el.h - h) < 1) return;
    (view.surface.get(id) as Y.Map<unknown>).set("h", h);
    view.invalidate(id);
    refreshBounds(view, [id]);
    done = true;
  }, CANVAS_MEASURE);
  return done;
}

/** Stores a text element's rendered size (the width only when it does not wrap). */
export function writeMeasuredTextSize(doc: Y.Doc, id: string, size: { w: number; h: number }): boolean {
  let done = false;
  doc.transact(() => {
    const view = new SurfaceView(doc);
    const el = view.get(id);
    if (el?.type !== "text") return;
    const next: { w?: number; h?: number } = {};
    if (!el.wrap && isFiniteNumber(size.w)) next.w = Math.max(24, Math.max(1, Math.round(size.w)));
    if (isFiniteNumber(size.h)) next.h = Math.max(1, Math.round(size.h));
    const far = (next.w !== undefined && Math.abs(next.w - el.w) >= 1) || (next.h !== undefined && Math.abs(next.h - el.h) >= 1);
    if (!far) return;
    const entry = view.surface.get(id) as Y.Map<unknown>;
    if (next.w !== undefined && next.w !== el.w) entry.set("w", next.w);
    if (next.h !== undefined && next.h !== el.h) entry.set("h", next.h);
    view.invalidate(id);
    refreshBounds(view, [id]);
    done = true;
  }, CANVAS_MEASURE);
  return done;
}

/** What reading a video's file found: its poster (a stored picture), duration in seconds and size in pixels. */
export interface VideoProbe {
  poster?: string;
  duration?: number;
  naturalW?: number;
  naturalH?: number;
}

/** The size a video element has before its file was read. */
export const PLACEHOLDER_VIDEO = { w: 640, h: 360 };

/**
 * The fields a probe fills: the poster and duration when missing; the real
 * size when the element still has the placeholder size, and then (with
 * `changeBox`) a box of the real proportions within the larger of its sides.
 */
export function videoProbePatch(el: Extract<CanvasElement, { type: "video" }>, probe: VideoProbe, changeBox: boolean): FieldRecord {
  const patch: FieldRecord = {};
  if (el.poster === undefined && probe.poster) patch.poster = probe.poster;
  if (el.duration === undefined && isFiniteNumber(probe.duration) && probe.duration > 0) patch.duration = probe.duration;
  const { naturalW: W, naturalH: H } = probe;
  const placeholder = el.naturalW === PLACEHOLDER_VIDEO.w && el.naturalH === PLACEHOLDER_VIDEO.h;
  if (placeholder && isFiniteNumber(W) && isFiniteNumber(H) && W > 0 && H > 0 && (W !== el.naturalW || H !== el.naturalH)) {
    patch.naturalW = Math.round(W);
    patch.naturalH = Math.round(H);
    if (changeBox) {
      const side = Math.max(el.w, el.h);
      patch.w = W >= H ? side : Math.max(1, Math.round((side * W) / H));
      patch.h = W >= H ? Math.max(1, Math.round((side * H) / W)) : side;
    }
  }
  return patch;
}

/** Writes what a probe found on a video element, as a measurement (never undone); answers whether anything changed. */
export function writeVideoProbe(doc: Y.Doc, id: string, probe: VideoProbe, changeBox: boolean): boolean {
  let done = false;
  doc.transact(() => {
    const el = new SurfaceView(doc).get(id);
    if (el?.type !== "video") return;
    const patch = videoProbePatch(el, probe, changeBox);
    if (Object.keys(patch).length === 0) return;
    done = updateCanvasElement(doc, id, patch);
  }, CANVAS_MEASURE);
  return done;
}
