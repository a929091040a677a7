// The assistant's canvas operations, described in words rather than
// coordinates, run in order on a copy of the page document.
import type * as Y from "yjs";
import {
  deleteCanvasElements,
  duplicateCanvasElements,
  elementRect,
  frameChildren,
  getCanvasElement,
  insertCanvasElements,
  measureCanvasText,
  moveCanvasElements,
  readCanvasElements,
  readingOrder,
  resizeCanvasElement,
  setCanvasText,
  snapshotCanvasElements,
  updateCanvasElement,
  type CanvasElementSnapshot,
} from "@/canvas";
import {
  ARROW_KINDS,
  CONNECTOR_MODES,
  PAGE_NOTE_ID,
  PALETTE,
  SHAPE_KINDS,
  SIDES,
  SIZE_WORDS,
  STROKE_STYLES,
  STROKE_WIDTHS,
  TEXT_ALIGNS,
  TEXT_SIZES,
  type CanvasElement,
  type Rect,
} from "@/canvas/types";
import { estimateNoteHeight, fitFrame, freeSlotInFrame, placeInColumn, placeInGrid, placeInRow, placeNextTo, placeRightOfAll, snapRound, snapUp, type PlaceSide } from "@/canvas/layout";
import { GraphLayoutError, layoutGraph, type LayoutDirection } from "@/canvas/graph-layout";
import { blockOf, forEachContainer } from "@/content/blocks/tree";
import { fragmentToTree, writeTreeToFragment } from "@/content/blocks/ydoc";
import { markdownToDoc } from "@/content/markdown";
import { STRUCTURED_BLOCK_TYPES } from "@/content/block-ops";

export type CanvasOpCode = "INVALID_INPUT" | "NOT_FOUND" | "CONFIRM_REQUIRED" | "UNSUPPORTED_DIAGRAM";

export class CanvasOpError extends Error {
  constructor(
    readonly code: CanvasOpCode,
    message: string,
    readonly opIndex = -1,
  ) {
    super(message);
    this.name = "CanvasOpError";
  }
}

export type TraceEntry = { k: string; ids: string[]; rects?: number[][] };

export interface CanvasOpsResult {
  refs: Record<string, string>;
  created: string[];
  changed: string[];
  deleted: string[];
  before: (CanvasElementSnapshot | null)[];
  trace: TraceEntry[];
  /** Elements the deletes removed, for a confirmation card. */
  deletedItems: { id: string; type: string; text: string }[];
  newFrames: number;
  summary: string;
}

export const MAX_CANVAS_OPS = 200;
const OPS = ["add", "connect", "setText", "style", "move", "resize", "duplicate", "delete", "arrange"];
const PLACE_KEYS = ["in", "rightOf", "leftOf", "above", "below", "newFrame", "at"];

const FIELDS: Record<string, string[]> = {
  add: ["op", "type", "text", "ref", "place", "w", "h"],
  connect: ["op", "from", "to", "fromSide", "toSide", "label", "ref"],
  setText: ["op", "id", "text"],
  style: ["op", "id"],
  move: ["op", "id", "place"],
  resize: ["op", "id", "w", "h"],
  duplicate: ["op", "id", "ref", "place"],
  delete: ["op", "id"],
  arrange: ["op", "ids", "frameId", "layout", "direction"],
};

const STYLE_WORDS: Record<string, string[]> = {
  note: ["color"],
  frame: ["color"],
  text: ["color", "size", "align", "bold"],
  shape: ["color", "fill", "shape", "size", "strokeStyle", "strokeWidth"],
  connector: ["color", "size", "strokeStyle", "strokeWidth", "mode", "startArrow", "endArrow"],
};
const ALL_STYLE_WORDS = new Set(Object.values(STYLE_WORDS).flat());

class Fail extends Error {
  constructor(
    readonly code: CanvasOpCode,
    message: string,
  ) {
    super(message);
  }
}
const invalid = (m: string) => new Fail("INVALID_INPUT", m);

/** The stored fields for the style words of an element type; throws on a bad word or value. */
export function styleFields(type: string, op: Record<string, unknown>, words: readonly string[]): Record<string, unknown> {
  const valid = STYLE_WORDS[type] ?? [];
  const out: Record<string, unknown> = {};
  for (const word of words) {
    if (!valid.includes(word)) throw invalid(`'${word}' is not a style word for a ${type}. Valid: ${valid.length ? valid.join(", ") : `A ${type} has none`}`);
    const v = op[word];
    const oneOf = (list: readonly unknown[]) => {
      if (!list.includes(v)) throw invalid(`'${word}' must be one of: ${list.join(", ")}`);
    };
    switch (word) {
      case "color":
        if (!(PALETTE as readonly unknown[]).includes(v)) throw invalid(`'color' must be one of: ${PALETTE.join(", ")}`);
        out[type === "shape" || type === "connector" ? "stroke" : "color"] = v;
        break;
      case "fill":
        if (v !== "none" && !(PALETTE as readonly unknown[]).includes(v)) throw invalid(`'fill' must be none or one of: ${PALETTE.join(", ")}`);
        out.fill = v;
        break;
      case "size":
        oneOf(SIZE_WORDS);
        out[type === "text" ? "size" : "labelSize"] = v;
        break;
      case "bold":
        if (typeof v !== "boolean") throw invalid("'bold' must be true or false");
        out.bold = v ? true : undefined;
        break;
      case "align":
        oneOf(TEXT_ALIGNS);
        out.align = v;
        break;
      case "shape":
        oneOf(SHAPE_KINDS);
        out.shape = v;
        break;
      case "strokeStyle":
        oneOf(STROKE_STYLES);
        out.strokeStyle = v;
        break;
      case "strokeWidth":
        oneOf(STROKE_WIDTHS);
        out.strokeWidth = v;
        break;
      case "mode":
        oneOf(CONNECTOR_MODES);
        out.mode = v;
        break;
      case "startArrow":
      case "endArrow":
        oneOf(ARROW_KINDS);
        out[word] = v;
        break;
    }
  }
  return out;
}

function checkFieldsOf(op: Record<string, unknown>, name: string, type?: string): string[] {
  const allowed = new Set([...FIELDS[name], ...(name === "add" || name === "style" || name === "connect" ? ALL_STYLE_WORDS : [])]);
  for (const k of Object.keys(op)) {
    if (!allowed.has(k)) throw invalid(`unknown field '${k}' for ${name}. Fields: ${[...allowed].join(", ")}`);
  }
  return Object.keys(op).filter((k) => ALL_STYLE_WORDS.has(k) && !(name === "add" && type === undefined));
}

function num(op: Record<string, unknown>, key: string): number | undefined {
  const v = op[key];
  if (v === undefined) return undefined;
  if (typeof v !== "number" || !Number.isFinite(v) || v < 1 || v > 8000) throw invalid(`'${key}' must be a number from 1 to 8000`);
  return v;
}

function reqString(op: Record<string, unknown>, key: string): string {
  const v = op[key];
  if (v === undefined) throw invalid(`'${key}' is required`);
  if (typeof v !== "string") throw invalid(`'${key}' must be a string`);
  return v;
}

function optString(op: Record<string, unknown>, key: string): string | undefined {
  const v = op[key];
  if (v === undefined) return undefined;
  if (typeof v !== "string") throw invalid(`'${key}' must be a string`);
  return v;
}

function hasStructured(doc: Y.Doc, field: string): string[] {
  const found = new Set<string>();
  forEachContainer(fragmentToTree(doc.getXmlFragment(field)), (c) => {
    const t = blockOf(c)?.type;
    if (t && STRUCTURED_BLOCK_TYPES.has(t)) found.add(t);
  });
  return [...found];
}

function writeNoteText(doc: Y.Doc, field: string, text: string): void {
  const fragment = doc.getXmlFragment(field);
  doc.transact(() => {
    if (fragment.length) fragment.delete(0, fragment.length);
    if (text.trim()) writeTreeToFragment(fragment, markdownToDoc(text));
  });
}

const textOf = (doc: Y.Doc, el: CanvasElement) =>
  el.type === "frame" ? el.title : el.type === "text" ? el.text : el.type === "shape" || el.type === "connector" ? el.label : "";

/** The engine's state over one call. */
class Run {
  refs = new Map<string, string>();
  defined = new Set<string>();
  pending: Set<string>;
  created: string[] = [];
  changed = new Set<string>();
  deleted: string[] = [];
  before = new Map<string, CanvasElementSnapshot | null>();
  trace: TraceEntry[] = [];
  newFrames = new Map<string, string>();
  deletingOps: number[] = [];
  deletedItems: { id: string; type: string; text: string }[] = [];
  existed: Set<string>;

  constructor(
    readonly doc: Y.Doc,
    readonly userId: string,
    refs: Set<string>,
  ) {
    this.pending = refs;
    this.existed = new Set(readCanvasElements(doc).map((e) => e.id));
  }

  elements = () => readCanvasElements(this.doc);
  el = (id: string) => getCanvasElement(this.doc, id);

  touch(id: string): void {
    if (this.existed.has(id) && !this.before.has(id)) this.before.set(id, snapshotCanvasElements(this.doc, [id])[0]);
    if (this.existed.has(id)) this.changed.add(id);
  }

  /** An id or a ref, resolved to an element that exists. */
  resolve(v: unknown, field: string): string {
    if (typeof v !== "string" || v === "") throw invalid(`'${field}' must be an element id or a ref`);
    if (this.refs.has(v)) return this.refs.get(v)!;
    if (this.pending.has(v) && !this.defined.has(v)) throw invalid(`ref '${v}' is used before it is defined`);
    if (!this.el(v)) throw new Fail("NOT_FOUND", `no element '${v}' (${field})`);
    return v;
  }

  define(ref: unknown, id: string): void {
    if (typeof ref === "string" && ref) {
      this.refs.set(ref, id);
      this.defined.add(ref);
    }
  }

  obstacles(exclude: ReadonlySet<string>, frames: boolean): Rect[] {
    return this.elements()
      .filter((e) => e.type !== "connector" && !exclude.has(e.id) && (frames || e.type !== "frame"))
      .map((e) => {
        const r = elementRect(e);
        return e.type === "frame" && frames ? { x: r.x, y: r.y - 32, w: r.w, h: r.h + 32 } : r;
      });
  }

  /** Where an element of the size goes; frames get 32 above for their title. */
  place(raw: unknown, size: { w: number; h: number }, isFrame: boolean, exclude: ReadonlySet<string> = new Set()): { x: number; y: number } {
    const h = isFrame ? size.h + 32 : size.h;
    const down = isFrame ? 32 : 0;
    if (raw === undefined) {
      const p = placeRightOfAll(this.obstacles(exclude, true), { w: size.w, h });
      return { x: p.x, y: p.y + down };
    }
    if (!raw || typeof raw !== "object" || Array.isArray(raw)) throw invalid("'place' must be an object: one of in, rightOf, leftOf, above, below, newFrame, at");
    const p = raw as Record<string, unknown>;
    const keys = Object.keys(p).filter((k) => k !== "gap");
    if (keys.length !== 1 || !PLACE_KEYS.includes(keys[0])) throw invalid("'place' needs exactly one of: in, rightOf, leftOf, above, below, newFrame, at");
    const key = keys[0];
    if (p.gap !== undefined && !["rightOf", "leftOf", "above", "below"].includes(key)) throw invalid("'gap' goes with rightOf, leftOf, above, below only");
    if (p.gap !== undefined && (typeof p.gap !== "number" || !(p.gap >= 0 && p.gap <= 2000))) throw invalid("'gap' must be a number from 0 to 2000");
    if (isFrame && (key === "in" || key === "newFrame")) throw invalid(`a frame can't be placed with '${key}': frames never sit inside frames`);
    if (key === "at") {
      const at = p.at as { x?: unknown; y?: unknown } | undefined;
      if (!at || typeof at.x !== "number" || typeof at.y !== "number" || !Number.isFinite(at.x) || !Number.isFinite(at.y)) throw invalid("'place.at' must be {x, y} numbers");
      return { x: snapRound(at.x), y: snapRound(at.y) };
    }
    if (key === "in") return this.inFrame(this.resolve(p.in, "place.in"), size);
    if (key === "newFrame") {
      if (typeof p.newFrame !== "string" || !p.newFrame.trim()) throw invalid("'place.newFrame' must be a title");
      let frameId = this.newFrames.get(p.newFrame);
      if (!frameId) {
        const fw = snapUp(size.w + 48);
        const fh = snapUp(size.h + 48);
        const at = placeRightOfAll(this.obstacles(new Set(), true), { w: fw, h: fh + 32 });
        frameId = insertCanvasElements(this.doc, [{ type: "frame", title: p.newFrame, x: at.x, y: at.y + 32, w: fw, h: fh }], this.userId)[0];
        this.newFrames.set(p.newFrame, frameId);
        this.created.push(frameId);
        this.trace.push({ k: "add", ids: [frameId] });
      }
      return this.inFrame(frameId, size);
    }
    const anchor = this.resolve(p[key], `place.${key}`);
    const box = placeNextTo(this.obstacles(new Set([...exclude, anchor]), isFrame), elementRect(this.el(anchor)!), key as PlaceSide, { w: size.w, h }, typeof p.gap === "number" ? p.gap : 24);
    return { x: box.x, y: box.y + down };
  }

  inFrame(frameId: string, size: { w: number; h: number }): { x: number; y: number } {
    const frame = this.el(frameId)!;
    if (frame.type !== "frame") throw invalid(`place.in needs a frame, '${frameId}' is a ${frame.type}`);
    const children = frameChildren(frame, this.elements()).map((c) => elementRect(c));
    const { slot, frame: grown } = freeSlotInFrame(elementRect(frame), children, size);
    const fr = elementRect(frame);
    if (grown.w !== fr.w || grown.h !== fr.h || grown.x !== fr.x || grown.y !== fr.y) {
      this.touch(frameId);
      resizeCanvasElement(this.doc, frameId, grown);
    }
    return { x: slot.x, y: slot.y };
  }
}

function sizeOfNew(type: string, op: Record<string, unknown>, text: string, style: Record<string, unknown>): { w: number; h: number } {
  const w = num(op, "w");
  const h = num(op, "h");
  switch (type) {
    case "note": {
      const width = Math.min(1600, Math.max(240, w ?? 360));
      return { w: width, h: h ?? estimateNoteHeight(text, width) };
    }
    case "text": {
      const m = measureCanvasText(text || " ", TEXT_SIZES[(style.size as keyof typeof TEXT_SIZES) ?? "m"], 24);
      return { w: w ?? m.w, h: h ?? m.h };
    }
    case "shape":
      return { w: w ?? 160, h: h ?? 100 };
    default:
      return { w: w ?? 480, h: h ?? 320 };
  }
}

function runOp(run: Run, op: Record<string, unknown>, index: number, confirm: boolean): void {
  const name = op.op;
  if (typeof name !== "string") throw invalid("each op needs an 'op': add, connect, setText, style, move, resize, duplicate, delete or arrange");
  if (!OPS.includes(name)) throw invalid(`unknown op '${name}'. Ops: ${OPS.join(", ")}`);
  const doc = run.doc;
  switch (name) {
    case "add": {
      const type = op.type;
      if (type !== "note" && type !== "text" && type !== "shape" && type !== "frame") throw invalid("'type' must be note, text, shape or frame (use connect for connectors)");
      const words = checkFieldsOf(op, "add", type);
      const style = styleFields(type, op, words);
      const text = optString(op, "text") ?? "";
      const size = sizeOfNew(type, op, text, style);
      const at = run.place(op.place, size, type === "frame");
      const fields: Record<string, unknown> = { type, x: at.x, y: at.y, w: size.w, h: size.h, ...style };
      if (type === "text") fields.text = text;
      if (type === "shape") fields.label = text;
      if (type === "frame") fields.title = text || "Frame";
      const id = insertCanvasElements(doc, [fields as never], run.userId)[0];
      const made = getCanvasElement(doc, id);
      if (made?.type === "note" && text) writeNoteText(doc, made.field, text);
      run.created.push(id);
      run.define(op.ref, id);
      run.trace.push({ k: "add", ids: [id] });
      return;
    }
    case "connect": {
      const words = checkFieldsOf(op, "connect");
      const style = styleFields("connector", op, words);
      const from = run.resolve(op.from, "from");
      const to = run.resolve(op.to, "to");
      for (const [field, id] of [["from", from], ["to", to]] as const) {
        if (run.el(id)!.type === "connector") throw invalid(`'${field}' is a connector: connectors attach to other elements`);
        const side = op[`${field}Side`];
        if (side !== undefined && !(SIDES as readonly unknown[]).includes(side)) throw invalid(`'${field}Side' must be one of: ${SIDES.join(", ")}`);
      }
      if (from === to) throw invalid("'from' and 'to' are the same element");
      const label = optString(op, "label") ?? "";
      const end = (id: string, side: unknown) => (side ? { id, side } : { id });
      const id = insertCanvasElements(doc, [{ type: "connector", from: end(from, op.fromSide), to: end(to, op.toSide), label, ...style } as never], run.userId)[0];
      run.created.push(id);
      run.define(op.ref, id);
      run.trace.push({ k: "connect", ids: [id] });
      return;
    }
    case "setText": {
      checkFieldsOf(op, "setText");
      const id = run.resolve(op.id, "id");
      const text = reqString(op, "text");
      if (id === PAGE_NOTE_ID) throw invalid("the page note is the page body: change it with edit_blocks or update_page");
      const el = run.el(id)!;
      run.touch(id);
      if (el.type === "note") {
        const structured = hasStructured(doc, el.field);
        if (structured.length && !confirm) {
          throw new Fail("CONFIRM_REQUIRED", `replacing this note's text removes a structured block (${structured.join(", ")}). Ask the user, then repeat with confirm: true.`);
        }
        writeNoteText(doc, el.field, text);
        updateCanvasElement(doc, id, { h: estimateNoteHeight(text, el.w) });
      } else if (el.type === "text") {
        setCanvasText(doc, id, "text", text);
        if (!el.wrap) {
          const m = measureCanvasText(text || " ", TEXT_SIZES[el.size], 24);
          updateCanvasElement(doc, id, { w: m.w, h: m.h });
        }
      } else if (el.type === "shape" || el.type === "connector") setCanvasText(doc, id, "label", text);
      else if (el.type === "frame") setCanvasText(doc, id, "title", text);
      else throw invalid(`a ${el.type} has no text`);
      run.trace.push({ k: "text", ids: [id] });
      return;
    }
    case "style": {
      const id = run.resolve(op.id, "id");
      const el = run.el(id)!;
      const words = Object.keys(op).filter((k) => k !== "op" && k !== "id");
      const valid = STYLE_WORDS[el.type] ?? [];
      if (words.length === 0) throw invalid(`give at least one style word (${valid.join(", ")})`);
      const style = styleFields(el.type, op, words);
      run.touch(id);
      updateCanvasElement(doc, id, style as never);
      if (el.type === "text" && !el.wrap && ("size" in style || "bold" in style)) {
        const m = measureCanvasText(el.text || " ", TEXT_SIZES[(style.size as keyof typeof TEXT_SIZES) ?? el.size], 24);
        updateCanvasElement(doc, id, { w: m.w, h: m.h });
      }
      run.trace.push({ k: "style", ids: [id] });
      return;
    }
    case "move": {
      checkFieldsOf(op, "move");
      const id = run.resolve(op.id, "id");
      const el = run.el(id)!;
      if (el.type === "connector") throw invalid("a connector follows the elements it joins");
      if (op.place === undefined) throw invalid("'place' is required");
      const group = new Set([id, ...(el.type === "frame" ? frameChildren(el, run.elements()).map((c) => c.id) : [])]);
      const r = elementRect(el);
      const at = run.place(op.place, { w: r.w, h: r.h }, el.type === "frame", group);
      for (const g of group) run.touch(g);
      moveCanvasElements(doc, [id], at.x - r.x, at.y - r.y);
      run.trace.push({ k: "move", ids: [...group] });
      return;
    }
    case "resize": {
      checkFieldsOf(op, "resize");
      const id = run.resolve(op.id, "id");
      const el = run.el(id)!;
      const w = num(op, "w");
      const h = num(op, "h");
      if (w === undefined && h === undefined) throw invalid("give 'w' or 'h'");
      if (el.type === "connector") throw invalid("a connector has no box of its own");
      if (el.type === "note" && h !== undefined) throw invalid("a note's height follows its text: set 'w' only");
      if (el.type === "audio" && h !== undefined) throw invalid("an audio element's height is fixed: set 'w' only (240 to 960)");
      run.touch(id);
      resizeCanvasElement(doc, id, { x: el.x, y: el.y, w: w ?? el.w, h: h ?? el.h });
      run.trace.push({ k: "resize", ids: [id] });
      return;
    }
    case "duplicate": {
      checkFieldsOf(op, "duplicate");
      const id = run.resolve(op.id, "id");
      if (id === PAGE_NOTE_ID) throw invalid("the page note can't be duplicated");
      const el = run.el(id)!;
      const r = elementRect(el);
      const at = run.place(op.place, { w: r.w, h: r.h }, el.type === "frame");
      const made = duplicateCanvasElements(doc, [id], run.userId, { x: at.x - r.x, y: at.y - r.y });
      // The copy of the element itself is the one at the new place with the same type and size.
      const self = made.find((m) => {
        const c = run.el(m);
        return c && c.type === el.type && Math.abs(c.x - at.x) < 0.5 && Math.abs(c.y - at.y) < 0.5;
      }) ?? made[0];
      run.created.push(...made);
      if (self) run.define(op.ref, self);
      run.trace.push({ k: "add", ids: made });
      return;
    }
    case "delete": {
      checkFieldsOf(op, "delete");
      const list = Array.isArray(op.id) ? op.id : [op.id];
      const ids = list.map((v) => run.resolve(v, "id"));
      if (ids.includes(PAGE_NOTE_ID)) throw invalid("the page note can't be deleted");
      const rects: number[][] = [];
      for (const id of ids) {
        const el = run.el(id)!;
        const r = elementRect(el);
        rects.push([r.x, r.y, r.w, r.h]);
        if (run.existed.has(id)) {
          run.touch(id);
          run.deletedItems.push({ id, type: el.type, text: textOf(doc, el).slice(0, 80) });
        }
        // Connectors keep their drawn ends.
        for (const c of run.elements()) {
          if (c.type === "connector" && ((("id" in c.from) && c.from.id === id) || (("id" in c.to) && c.to.id === id))) run.touch(c.id);
        }
      }
      if (ids.some((id) => run.existed.has(id))) run.deletingOps.push(index);
      const gone = deleteCanvasElements(doc, ids);
      for (const id of gone) {
        run.changed.delete(id);
        if (run.existed.has(id)) run.deleted.push(id);
        else run.created.splice(run.created.indexOf(id), 1);
      }
      run.trace.push({ k: "delete", ids: gone, rects });
      return;
    }
    case "arrange": {
      checkFieldsOf(op, "arrange");
      arrange(run, op);
      return;
    }
  }
}

function arrange(run: Run, op: Record<string, unknown>): void {
  const doc = run.doc;
  if ((op.ids === undefined) === (op.frameId === undefined)) throw invalid("give either 'ids' or 'frameId'");
  const layout = op.layout;
  if (!["grid", "row", "column", "tree", "flow"].includes(String(layout))) throw invalid("'layout' must be one of: grid, row, column, tree, flow");
  if (op.direction !== undefined && layout !== "tree" && layout !== "flow") throw invalid("'direction' goes with the tree and flow layouts only");
  if (op.direction !== undefined && !["TB", "TD", "BT", "LR", "RL"].includes(String(op.direction))) throw invalid("'direction' must be one of: TB, TD, BT, LR, RL");
  let ids: string[];
  let frame: CanvasElement | null = null;
  if (op.frameId !== undefined) {
    const fid = run.resolve(op.frameId, "frameId");
    frame = run.el(fid)!;
    if (frame.type !== "frame") throw invalid(`'frameId' must be a frame, '${fid}' is a ${frame.type}`);
    const kids = frameChildren(frame, run.elements()).filter((c) => c.type !== "connector");
    ids = readingOrder(kids.map((k) => ({ id: k.id, ...elementRect(k) })));
    if (ids.length === 0) return;
  } else {
    if (!Array.isArray(op.ids) || op.ids.length === 0) throw invalid("'ids' must be a list of element ids");
    ids = op.ids.map((v) => run.resolve(v, "ids"));
    for (const id of ids) if (run.el(id)!.type === "connector") throw invalid(`'${id}' is a connector: it follows its ends`);
    // Elements inside a listed frame travel with it.
    const all = run.elements();
    const inside = new Set(ids.flatMap((id) => {
      const el = run.el(id)!;
      return el.type === "frame" ? frameChildren(el, all).map((c) => c.id) : [];
    }));
    ids = ids.filter((id) => !inside.has(id));
  }
  const rects = ids.map((id) => elementRect(run.el(id)!));
  const origin = frame ? { x: frame.x + 24, y: frame.y + 24 } : { x: Math.min(...rects.map((r) => r.x)), y: Math.min(...rects.map((r) => r.y)) };
  let boxes: Rect[];
  if (layout === "row") boxes = placeInRow(rects, origin);
  else if (layout === "column") boxes = placeInColumn(rects, origin);
  else if (layout === "grid") {
    // Inside a frame its own width sets the columns; loose elements get about a square.
    const cell = snapUp(Math.max(...rects.map((r) => r.w)));
    const area: Rect = frame ?? { x: origin.x - 24, y: origin.y - 24, w: Math.ceil(Math.sqrt(ids.length)) * (cell + 24) + 24, h: 48 };
    boxes = placeInGrid(area, rects).boxes;
  } else {
    const set = new Set(ids);
    const edges = run
      .elements()
      .filter((c) => c.type === "connector" && "id" in c.from && "id" in c.to && set.has(c.from.id) && set.has(c.to.id))
      .map((c) => ({ from: (c as { from: { id: string } }).from.id, to: (c as { to: { id: string } }).to.id }));
    let result;
    try {
      result = layoutGraph(
        ids.map((id, i) => ({ id, w: rects[i].w, h: rects[i].h })),
        edges,
        (op.direction as LayoutDirection) ?? "TB",
        { ranker: layout === "tree" ? "tight-tree" : "network-simplex" },
      );
    } catch (e) {
      if (e instanceof GraphLayoutError) throw invalid(e.message);
      throw e;
    }
    const ox = snapRound(origin.x);
    const oy = snapRound(origin.y);
    boxes = ids.map((id, i) => {
      const n = result.nodes[id];
      return n ? { x: ox + n.x, y: oy + n.y, w: rects[i].w, h: rects[i].h } : rects[i];
    });
  }
  const moved: string[] = [];
  ids.forEach((id, i) => {
    const r = rects[i];
    const b = boxes[i];
    if (Math.abs(b.x - r.x) < 0.01 && Math.abs(b.y - r.y) < 0.01) return;
    const el = run.el(id)!;
    const group = el.type === "frame" ? [id, ...frameChildren(el, run.elements()).map((c) => c.id)] : [id];
    for (const g of group) run.touch(g);
    moveCanvasElements(doc, [id], b.x - r.x, b.y - r.y);
    moved.push(...group);
  });
  if (frame) {
    const fit = fitFrame(boxes);
    run.touch(frame.id);
    resizeCanvasElement(doc, frame.id, fit);
    moved.push(frame.id);
  }
  run.trace.push({ k: "arrange", ids: moved });
}

const kindWord = (type: string) => (type === "pen" ? "stroke" : type);

function summaryOf(run: Run): string {
  const counts = new Map<string, number>();
  const newFrameIds = new Set(run.newFrames.values());
  for (const id of run.created) {
    if (newFrameIds.has(id)) continue;
    const el = run.el(id);
    if (!el) continue;
    const k = kindWord(el.type);
    counts.set(k, (counts.get(k) ?? 0) + 1);
  }
  const parts: string[] = [];
  const list = [...counts].map(([k, n]) => `${n} ${k}${n === 1 ? "" : "s"}`);
  const k = newFrameIds.size;
  if (list.length) parts.push(`Added ${list.join(", ")}${k ? ` in ${k} new frame${k === 1 ? "" : "s"}` : ""}`);
  else if (k) parts.push(`Added ${k} frame${k === 1 ? "" : "s"}`);
  if (run.changed.size) parts.push(`changed ${run.changed.size} element${run.changed.size === 1 ? "" : "s"}`);
  if (run.deleted.length) parts.push(`deleted ${run.deleted.length} element${run.deleted.length === 1 ? "" : "s"}`);
  if (!parts.length) return "Nothing changed.";
  const s = parts.join("; ") + ".";
  return s[0].toUpperCase() + s.slice(1);
}

/** Runs the operations on `doc` (a copy: a failure leaves it half-changed, to be thrown away). */
export function applyCanvasOps(doc: Y.Doc, ops: unknown, options: { confirm?: boolean; userId: string }): CanvasOpsResult {
  if (!Array.isArray(ops) || ops.length === 0) throw new CanvasOpError("INVALID_INPUT", "ops must be a list with at least one op");
  if (ops.length > MAX_CANVAS_OPS) throw new CanvasOpError("INVALID_INPUT", `at most ${MAX_CANVAS_OPS} ops in one call, got ${ops.length}`);
  const refs = new Set<string>();
  ops.forEach((op, i) => {
    const ref = op && typeof op === "object" ? (op as Record<string, unknown>).ref : undefined;
    if (typeof ref !== "string") return;
    if (ref === "page") throw new CanvasOpError("INVALID_INPUT", `ops[${i}]: the ref 'page' is the page note`, i);
    if (refs.has(ref)) throw new CanvasOpError("INVALID_INPUT", `ops[${i}]: ref '${ref}' is defined twice`, i);
    refs.add(ref);
  });
  const run = new Run(doc, options.userId, refs);
  ops.forEach((raw, i) => {
    try {
      if (!raw || typeof raw !== "object" || Array.isArray(raw)) throw invalid("each op needs an 'op': add, connect, setText, style, move, resize, duplicate, delete or arrange");
      runOp(run, raw as Record<string, unknown>, i, !!options.confirm);
    } catch (e) {
      if (e instanceof Fail) throw new CanvasOpError(e.code, `ops[${i}]: ${e.message}`, i);
      if (e instanceof Error && e.name === "CanvasElementError") throw new CanvasOpError("INVALID_INPUT", `ops[${i}]: ${e.message}`, i);
      throw e;
    }
  });
  if (run.deletingOps.length && !options.confirm) {
    const items = run.deletedItems;
    throw Object.assign(
      new CanvasOpError(
        "CONFIRM_REQUIRED",
        `${run.deletingOps.map((i) => `ops[${i}]`).join(", ")} would delete ${items.length} element(s) (${items.map((d) => `${d.type} ${d.id}`).join(", ")}), ${items.length} not made by the agent. Ask the user, then repeat with confirm: true.`,
        run.deletingOps[0],
      ),
      { items },
    );
  }
  return {
    refs: Object.fromEntries(run.refs),
    created: run.created,
    changed: [...run.changed].filter((id) => !run.deleted.includes(id)),
    deleted: run.deleted,
    before: [...run.before.values()],
    trace: run.trace,
    deletedItems: run.deletedItems,
    newFrames: run.newFrames.size,
    summary: summaryOf(run),
  };
}

/** Where a group of that size goes by the place rules (a newFrame is made on `doc`); answers its corner and the new frame ids. */
export function placeOnCanvas(doc: Y.Doc, place: unknown, size: { w: number; h: number }, userId: string): { x: number; y: number; frames: string[] } {
  const run = new Run(doc, userId, new Set());
  try {
    const at = run.place(place, size, false);
    return { ...at, frames: run.created };
  } catch (e) {
    if (e instanceof Fail) throw new CanvasOpError(e.code, e.message);
    throw e;
  }
}
