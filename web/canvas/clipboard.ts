// The canvas clipboard format: serialising a selection, its plain-text form, reading and pasting it back.
import type * as Y from "yjs";
import { newId } from "@/content/ids";
import { CANVAS } from "@/content/origins";
import {
  blockContentText,
  blockOf,
  checkPageDoc,
  forEachContainer,
  writeTreeToFragment,
  type JsonNode,
} from "@/content/blocks";
import { fragmentTreesOf } from "@/content/blocks/ydoc";
import { CanvasIndex } from "./canvasIndex";
import { ownText } from "./element-text";
import { elementRect, unionAll, withFrameChildren } from "./geometry";
import { compareDrawing, InvalidField, readCanvasElements, readElementFields } from "./parse";
import { insertCanvasElements } from "./writes/insert";
import { isAttached, NO_MEASURES, type CanvasElement, type ConnectorEnd, type MeasuredSizes, type Point } from "./types";

export const CANVAS_MIME = "application/x-tarnlewicks-canvas+json";

export interface CanvasClipboardPayload {
  version: 1;
  elements: CanvasElement[];
  notes: Record<string, JsonNode>;
}

/** The selection plus the children of selected frames, in drawing order; ends outside the set become free. */
export function serializeCanvasSelection(doc: Y.Doc, ids: readonly string[], measured: MeasuredSizes = NO_MEASURES): CanvasClipboardPayload {
  const all = readCanvasElements(doc);
  const set = withFrameChildren(all, ids, measured);
  const index = new CanvasIndex(all, measured);
  const elements: CanvasElement[] = [];
  const notes: Record<string, JsonNode> = {};
  const ordered = [...set.values()].sort(compareDrawing);
  // Every note is read from one private copy of the page: a copy per note would make a copy quadratic in the board.
  const trees = fragmentTreesOf(doc, ordered.flatMap((el) => (el.type === "note" ? [el.field] : [])));
  for (const el of ordered) {
    if (el.type === "connector") {
      const g = index.geometryOf(el.id);
      const inside = (end: ConnectorEnd) => isAttached(end) && set.has(end.id);
      const free = (end: ConnectorEnd, p: Point | undefined): ConnectorEnd => (inside(end) || !isAttached(end) ? end : { x: p?.x ?? el.x, y: p?.y ?? el.y });
      const copy = { ...el, from: free(el.from, g?.start), to: free(el.to, g?.end) };
      if (!(inside(el.from) && inside(el.to))) delete copy.route;
      elements.push(copy);
      continue;
    }
    if (el.type === "note") notes[el.id] = trees.get(el.field) ?? { type: "doc", content: [] };
    elements.push(el.type === "text" || el.type === "note" ? { ...el, ...sizedBox(el, measured) } : el);
  }
  return { version: 1, elements, notes };
}

function sizedBox(el: CanvasElement, measured: MeasuredSizes) {
  const r = elementRect(el, measured);
  return { w: r.w, h: r.h };
}

function noteText(tree: JsonNode | undefined): string {
  if (!tree) return "";
  const out: string[] = [];
  forEachContainer(tree, (c) => {
    const b = blockOf(c);
    if (b) out.push(blockContentText(b));
  });
  return out.join("\n");
}

/** Each element's text, trimmed, the non-empty ones joined by blank lines. */
export function canvasPlainText(payload: CanvasClipboardPayload): string {
  const texts = payload.elements.map((el) => (el.type === "note" ? noteText(payload.notes[el.id]) : ownText(el)));
  return texts.map((t) => t.trim()).filter((t) => t !== "").join("\n\n");
}

/** A payload of version 1, keeping only the entries that are valid elements; anything else is no payload. */
export function parseCanvasClipboard(text: string): CanvasClipboardPayload | undefined {
  let raw: unknown;
  try {
    raw = JSON.parse(text);
  } catch {
    return undefined;
  }
  if (!raw || typeof raw !== "object") return undefined;
  const r = raw as { version?: unknown; elements?: unknown; notes?: unknown };
  if (r.version !== 1 || !Array.isArray(r.elements)) return undefined;
  const elements: CanvasElement[] = [];
  for (const entry of r.elements) {
    if (!entry || typeof entry !== "object" || typeof (entry as { id?: unknown }).id !== "string") continue;
    const obj = entry as Record<string, unknown>;
    try {
      elements.push(readElementFields(obj.id as string, (key) => obj[key]));
    } catch (e) {
      if (!(e instanceof InvalidField)) throw e;
    }
  }
  const notes: Record<string, JsonNode> = {};
  if (r.notes && typeof r.notes === "object")
    for (const [k, v] of Object.entries(r.notes as Record<string, unknown>)) if (v && typeof v === "object" && !Array.isArray(v)) notes[k] = v as JsonNode;
  return { version: 1, elements, notes };
}

/** Gives every block container a new id. */
function renewBlockIds(tree: JsonNode): JsonNode {
  const copy = (node: JsonNode): JsonNode => {
    const out: JsonNode = { ...node };
    if (node.attrs) out.attrs = { ...node.attrs };
    if (node.content) out.content = node.content.map(copy);
    if (node.type === "blockContainer") out.attrs = { ...out.attrs, id: newId() };
    return out;
  };
  return copy(tree);
}

/**
 * Pastes the payload with its top-left at the point, every element under a
 * new id above everything; note blocks that the page schema refuses give an
 * empty note. Answers the new ids.
 */
export function pasteCanvasPayload(doc: Y.Doc, payload: CanvasClipboardPayload, point: Point, userId: string): string[] {
  const own = payload.elements.filter((el) => el.type !== "connector");
  const box = unionAll((own.length ? own : payload.elements).map((el) => ({ x: el.x, y: el.y, w: el.w, h: el.h })));
  if (!box) return [];
  const dx = point.x - box.x;
  const dy = point.y - box.y;
  const ids = new Map(payload.elements.map((el) => [el.id, newId()]));
  const follow = (end: ConnectorEnd, at: Point): ConnectorEnd =>
    isAttached(end) ? (ids.has(end.id) ? { ...end, id: ids.get(end.id)! } : { x: at.x + dx, y: at.y + dy }) : { x: end.x + dx, y: end.y + dy };
  // Note blocks are checked against the page schema before anything is written.
  const trees = new Map<string, JsonNode>();
  for (const el of payload.elements) {
    if (el.type !== "note") continue;
    const tree = payload.notes[el.id];
    if (!tree) continue;
    try {
      const fresh = renewBlockIds(tree);
      checkPageDoc(fresh);
      trees.set(el.id, fresh);
    } catch {
      // A broken entry gives an empty note.
    }
  }
  const inputs = payload.elements.map((el) => {
    const { z: _z, createdAt: _c, createdBy: _b, updatedAt: _u, ...rest } = el as CanvasElement & Record<string, unknown>;
    void _z, _c, _b, _u;
    const out: Record<string, unknown> = { ...rest, id: ids.get(el.id), x: el.x + dx, y: el.y + dy };
    if (el.type === "note") {
      out.field = `note:${ids.get(el.id)}`;
      delete out.showInPage;
      delete out.pageOrder;
    }
    if (el.type === "connector") {
      out.from = follow(el.from, el);
      out.to = follow(el.to, { x: el.x + el.w, y: el.y + el.h });
      const bothInside = isAttached(el.from) && ids.has(el.from.id) && isAttached(el.to) && ids.has(el.to.id);
      if (el.route && bothInside)
        out.route = { ...el.route, lanes: el.route.lanes.map((l) => ({ d: l.d, at: l.at + (l.d === "h" ? dy : dx) })) };
      else delete out.route;
    }
    return out as { type: CanvasElement["type"] } & Record<string, unknown>;
  });
  let created: string[] = [];
  doc.transact(() => {
    created = insertCanvasElements(doc, inputs, userId);
    for (const [oldId, tree] of trees) writeTreeToFragment(doc.getXmlFragment(`note:${ids.get(oldId)}`), tree);
  }, CANVAS);
  return created;
}
