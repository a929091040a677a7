// Reading stored canvas entries: every read re-validates, invalid entries are skipped, never repaired.
import * as Y from "yjs";
import {
  ARROW_KINDS,
  CONNECTOR_MODES,
  ELEMENT_TYPES,
  MAX_LANES,
  MEDIA_BLOB_REF,
  MEDIA_TYPES,
  NOTE_FIELD_PREFIX,
  PAGE_NOTE_FIELD,
  PAGE_NOTE_ID,
  PALETTE,
  PEN_SIZES,
  SHAPE_KINDS,
  SIDES,
  SIZE_WORDS,
  STROKE_STYLES,
  STROKE_WIDTHS,
  SURFACE,
  TEXT_ALIGNS,
  type CanvasElement,
  type ConnectorEnd,
  type ElementType,
  type Lane,
  type ManualRoute,
  type Side,
} from "./types";

/** Thrown inside the reader for the first field that breaks a rule. */
export class InvalidField extends Error {
  constructor(readonly field: string) {
    super(`invalid field ${field}`);
  }
}

type Getter = (key: string) => unknown;

const fail = (field: string): never => {
  throw new InvalidField(field);
};

export const isFiniteNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

function oneOf<T>(values: readonly T[], field: string, v: unknown): T {
  return values.includes(v as T) ? (v as T) : fail(field);
}

function finite(field: string, v: unknown): number {
  return isFiniteNumber(v) ? v : fail(field);
}

function str(field: string, v: unknown): string {
  return typeof v === "string" ? v : fail(field);
}

/** Reads a shared text or plain string field. */
export function textValue(v: unknown): string | undefined {
  if (v instanceof Y.Text) return v.toString();
  return typeof v === "string" ? v : undefined;
}

function text(field: string, v: unknown): string {
  return textValue(v) ?? fail(field);
}

function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v) && !(v instanceof Y.AbstractType);
}

export function isSide(v: unknown): v is Side {
  return (SIDES as readonly unknown[]).includes(v);
}

/** An attached end keeps a valid side only; a free end needs finite coordinates. */
export function parseEnd(v: unknown): ConnectorEnd | undefined {
  if (!isRecord(v)) return undefined;
  if (typeof v.id === "string" && v.id !== "") return isSide(v.side) ? { id: v.id, side: v.side } : { id: v.id };
  if (isFiniteNumber(v.x) && isFiniteNumber(v.y)) return { x: v.x, y: v.y };
  return undefined;
}

/** A manual route, or undefined when any part of it breaks a rule. */
export function parseRoute(v: unknown): ManualRoute | undefined {
  if (!isRecord(v) || !Array.isArray(v.lanes)) return undefined;
  const raw = v.lanes as unknown[];
  if (raw.length < 1 || raw.length > MAX_LANES) return undefined;
  const lanes: Lane[] = [];
  for (const lane of raw) {
    if (!isRecord(lane) || (lane.d !== "h" && lane.d !== "v") || !isFiniteNumber(lane.at)) return undefined;
    if (lanes.length > 0 && lanes[lanes.length - 1].d === lane.d) return undefined;
    lanes.push({ d: lane.d, at: lane.at });
  }
  const route: ManualRoute = { lanes };
  for (const key of ["from", "to"] as const) {
    if (v[key] === undefined) continue;
    if (!isSide(v[key])) return undefined;
    route[key] = v[key];
  }
  return route;
}

export function clampLabelPos(v: unknown): number {
  if (!isFiniteNumber(v)) return 0.5;
  return Math.min(0.9, Math.max(0.1, v));
}

const onlyTrue = (v: unknown): boolean => v === true;

function mediaMime(field: string, v: unknown, prefix: string): string {
  if (!(MEDIA_TYPES as readonly unknown[]).includes(v) || !(v as string).startsWith(prefix)) fail(field);
  return v as string;
}

function blobRef(field: string, v: unknown): string {
  return typeof v === "string" && MEDIA_BLOB_REF.test(v) ? v : fail(field);
}

function optional<T>(v: unknown, read: (v: unknown) => T): T | undefined {
  return v === undefined ? undefined : read(v);
}

function duration(v: unknown): number | undefined {
  return optional(v, (d) => (isFiniteNumber(d) && d >= 0 ? d : fail("duration")));
}

/**
 * The element described by the field getter; throws `InvalidField` naming
 * the first field that breaks a rule.
 */
export function readElementFields(id: string, get: Getter): CanvasElement {
  const type = oneOf(ELEMENT_TYPES, "type", get("type")) as ElementType;
  const w = finite("w", get("w"));
  const h = finite("h", get("h"));
  if (w < 0) fail("w");
  if (h < 0) fail("h");
  const z = get("z");
  if (typeof z !== "string" || z === "") fail("z");
  const createdAt = get("createdAt");
  const updatedAt = get("updatedAt");
  const createdBy = get("createdBy");
  // Built by assignment rather than spreads: this runs for every element on every read.
  const el: Record<string, unknown> = {
    id,
    type,
    x: finite("x", get("x")),
    y: finite("y", get("y")),
    w,
    h,
    z,
    createdAt: typeof createdAt === "number" ? createdAt : 0,
    createdBy: typeof createdBy === "string" ? createdBy : "",
    updatedAt: typeof updatedAt === "number" ? updatedAt : 0,
  };
  const color = () => oneOf(PALETTE, "color", get("color"));
  switch (type) {
    case "note": {
      const field = str("field", get("field"));
      if (field !== (id === PAGE_NOTE_ID ? PAGE_NOTE_FIELD : `${NOTE_FIELD_PREFIX}${id}`)) fail("field");
      const pageOrder = get("pageOrder");
      if (pageOrder !== undefined && (typeof pageOrder !== "string" || pageOrder === "")) fail("pageOrder");
      el.field = field;
      el.color = color();
      el.showInPage = onlyTrue(get("showInPage"));
      if (pageOrder !== undefined) el.pageOrder = pageOrder;
      break;
    }
    case "text":
      el.text = text("text", get("text"));
      el.size = oneOf(SIZE_WORDS, "size", get("size"));
      el.color = color();
      el.align = oneOf(TEXT_ALIGNS, "align", get("align"));
      el.bold = onlyTrue(get("bold"));
      el.wrap = onlyTrue(get("wrap"));
      break;
    case "shape": {
      const fill = get("fill");
      el.shape = oneOf(SHAPE_KINDS, "shape", get("shape"));
      el.fill = fill === "none" ? "none" : oneOf(PALETTE, "fill", fill);
      el.stroke = oneOf(PALETTE, "stroke", get("stroke"));
      el.strokeWidth = oneOf(STROKE_WIDTHS, "strokeWidth", get("strokeWidth"));
      el.strokeStyle = oneOf(STROKE_STYLES, "strokeStyle", get("strokeStyle"));
      el.label = text("label", get("label"));
      el.labelSize = oneOf(SIZE_WORDS, "labelSize", get("labelSize"));
      break;
    }
    case "connector": {
      el.from = parseEnd(get("from")) ?? fail("from");
      el.to = parseEnd(get("to")) ?? fail("to");
      const mode = oneOf(CONNECTOR_MODES, "mode", get("mode"));
      el.mode = mode;
      el.startArrow = oneOf(ARROW_KINDS, "startArrow", get("startArrow"));
      el.endArrow = oneOf(ARROW_KINDS, "endArrow", get("endArrow"));
      el.stroke = oneOf(PALETTE, "stroke", get("stroke"));
      el.strokeWidth = oneOf(STROKE_WIDTHS, "strokeWidth", get("strokeWidth"));
      el.strokeStyle = oneOf(STROKE_STYLES, "strokeStyle", get("strokeStyle"));
      el.label = textValue(get("label")) ?? "";
      const labelSize = get("labelSize");
      el.labelSize = (SIZE_WORDS as readonly unknown[]).includes(labelSize) ? labelSize : "s";
      el.labelPos = clampLabelPos(get("labelPos"));
      const route = mode === "elbow" ? parseRoute(get("route")) : undefined;
      if (route) el.route = route;
      break;
    }
    case "frame":
      el.title = text("title", get("title"));
      el.color = color();
      break;
    case "pen": {
      const points = get("points");
      if (!Array.isArray(points) || points.length === 0 || points.length % 3 !== 0) fail("points");
      for (const p of points as unknown[]) if (!isFiniteNumber(p)) fail("points");
      el.points = (points as number[]).slice();
      el.color = color();
      el.size = oneOf(PEN_SIZES, "size", get("size"));
      el.highlighter = onlyTrue(get("highlighter"));
      break;
    }
    case "image": {
      const src = get("src");
      if (typeof src !== "string" || src === "") fail("src");
      const alt = get("alt");
      el.src = src;
      el.alt = typeof alt === "string" ? alt : "";
      el.naturalW = finite("naturalW", get("naturalW"));
      el.naturalH = finite("naturalH", get("naturalH"));
      break;
    }
    case "video":
    case "audio": {
      el.src = blobRef("src", get("src"));
      el.name = str("name", get("name")).slice(0, 255);
      el.mime = mediaMime("mime", get("mime"), type === "video" ? "video/" : "audio/");
      const d = duration(get("duration"));
      if (d !== undefined) el.duration = d;
      if (type === "audio") break;
      const naturalW = finite("naturalW", get("naturalW"));
      const naturalH = finite("naturalH", get("naturalH"));
      if (naturalW <= 0) fail("naturalW");
      if (naturalH <= 0) fail("naturalH");
      el.naturalW = naturalW;
      el.naturalH = naturalH;
      const poster = optional(get("poster"), (p) => blobRef("poster", p));
      if (poster !== undefined) el.poster = poster;
      break;
    }
  }
  return el as unknown as CanvasElement;
}

/** The element stored in an entry of the surface map, or undefined when it is not valid. */
export function parseCanvasElement(id: string, entry: unknown): CanvasElement | undefined {
  if (!(entry instanceof Y.Map)) return undefined;
  try {
    return readElementFields(id, (key) => entry.get(key));
  } catch (e) {
    if (e instanceof InvalidField) return undefined;
    throw e;
  }
}

export function surfaceOf(doc: Y.Doc): Y.Map<unknown> {
  return doc.getMap(SURFACE);
}

/** Frames below everything, then `z` as plain strings, ties by id. */
export function compareDrawing(a: CanvasElement, b: CanvasElement): number {
  const la = a.type === "frame" ? 0 : 1;
  const lb = b.type === "frame" ? 0 : 1;
  if (la !== lb) return la - lb;
  if (a.z !== b.z) return a.z < b.z ? -1 : 1;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

/** All valid elements in drawing order. */
export function readCanvasElements(doc: Y.Doc): CanvasElement[] {
  const out: CanvasElement[] = [];
  surfaceOf(doc).forEach((entry, id) => {
    const el = parseCanvasElement(id, entry);
    if (el) out.push(el);
  });
  return out.sort(compareDrawing);
}

export function getCanvasElement(doc: Y.Doc, id: string): CanvasElement | undefined {
  return parseCanvasElement(id, surfaceOf(doc).get(id));
}
