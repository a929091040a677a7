// A canvas read as structure for the model: elements with their text, frame
// and neighbours, an outline of chains and loose elements, or a summary of
// frames and regions for big boards.
import type * as Y from "yjs";
import { elementRect, frameChildren, readCanvasElements, readingOrder } from "@/canvas";
import { isAttached, PAGE_NOTE_FIELD, PAGE_NOTE_ID, type CanvasElement, type FrameElement, type Rect } from "@/canvas/types";
import { ownText } from "@/canvas/element-text";
import { fragmentToTree } from "@/content/blocks/ydoc";
import { docToMarkdown } from "@/content/markdown";

export const FULL_LIMIT = 150;
export const HUGE_LIMIT = 5000;
export const QUERY_LIMIT = 100;

export class CanvasReadError extends Error {
  constructor(
    readonly code: "INVALID_INPUT" | "NOT_FOUND",
    message: string,
  ) {
    super(message);
    this.name = "CanvasReadError";
  }
}

const cut = (t: string, n: number) => (t.length > n ? t.slice(0, n - 1) + "…" : t);

/** A note's blocks as Markdown; the page note gives its first 5 non-empty lines, cut to 400. */
export function noteText(doc: Y.Doc, el: CanvasElement): string {
  if (el.type !== "note") return "";
  const md = docToMarkdown(fragmentToTree(doc.getXmlFragment(el.field))).trim();
  if (el.id !== PAGE_NOTE_ID && el.field !== PAGE_NOTE_FIELD) return md;
  return cut(
    md
      .split("\n")
      .filter((l) => l.trim())
      .slice(0, 5)
      .join("\n"),
    400,
  );
}

export function elementText(doc: Y.Doc, el: CanvasElement): string {
  return el.type === "note" ? noteText(doc, el) : ownText(el);
}

const hashOf = (src: string) => /^e?blob:([0-9a-f]{64})$/.exec(src)?.[1];
const round = (r: Rect) => ({ x: Math.round(r.x), y: Math.round(r.y), w: Math.round(r.w), h: Math.round(r.h) });

interface Board {
  doc: Y.Doc;
  all: CanvasElement[];
  byId: Map<string, CanvasElement>;
  rect: Map<string, Rect>;
  text: Map<string, string>;
  frameOf: Map<string, string>;
  order: string[];
}

export function readBoard(doc: Y.Doc): Board {
  const all = readCanvasElements(doc);
  const byId = new Map(all.map((e) => [e.id, e]));
  const rect = new Map(all.map((e) => [e.id, elementRect(e)]));
  const text = new Map(all.map((e) => [e.id, elementText(doc, e)]));
  const order = readingOrder(all.map((e) => ({ id: e.id, ...rect.get(e.id)! })));
  const frameOf = new Map<string, string>();
  for (const fid of order) {
    const f = byId.get(fid);
    if (f?.type !== "frame") continue;
    for (const c of frameChildren(f, all)) if (!frameOf.has(c.id)) frameOf.set(c.id, f.id);
  }
  // The page note reads first.
  const page = order.indexOf(PAGE_NOTE_ID);
  if (page > 0) order.unshift(...order.splice(page, 1));
  return { doc, all, byId, rect, text, frameOf, order };
}

function neighbours(b: Board, id: string) {
  const r = b.rect.get(id)!;
  const best: Record<string, { id: string; gap: number } | undefined> = {};
  for (const other of b.all) {
    if (other.id === id || other.type === "connector" || other.type === "frame") continue;
    const o = b.rect.get(other.id)!;
    if (o.x > r.x + r.w + 600 || o.x + o.w < r.x - 600 || o.y > r.y + r.h + 600 || o.y + o.h < r.y - 600) continue;
    const yOverlap = o.y < r.y + r.h && r.y < o.y + o.h;
    const xOverlap = o.x < r.x + r.w && r.x < o.x + o.w;
    const tries: [string, number][] = [];
    if (yOverlap) tries.push(["left", r.x - (o.x + o.w)], ["right", o.x - (r.x + r.w)]);
    if (xOverlap) tries.push(["above", r.y - (o.y + o.h)], ["below", o.y - (r.y + r.h)]);
    for (const [dir, gap] of tries) {
      if (gap < 0) continue;
      const cur = best[dir];
      if (!cur || gap < cur.gap || (gap === cur.gap && other.id < cur.id)) best[dir] = { id: other.id, gap };
    }
  }
  const out: Record<string, string> = {};
  for (const [k, v] of Object.entries(best)) if (v) out[k] = v.id;
  return out;
}

export function elementView(b: Board, el: CanvasElement, withNeighbours: boolean) {
  const v: Record<string, unknown> = { id: el.id, type: el.type, madeBy: "person", box: round(b.rect.get(el.id)!) };
  const text = b.text.get(el.id);
  if (text) v.text = text;
  const frame = b.frameOf.get(el.id);
  if (frame) v.frame = frame;
  if ((el.type === "note" || el.type === "frame") && el.color !== "default") v.color = el.color;
  if (el.type === "shape") {
    const c = el.fill !== "none" && el.fill !== "default" ? el.fill : el.stroke !== "default" ? el.stroke : null;
    if (c) v.color = c;
    v.shape = el.shape;
  }
  if (el.type === "text") {
    if (el.color !== "default") v.color = el.color;
    v.size = el.size;
    if (el.bold) v.bold = true;
  }
  if (el.type === "connector") {
    v.from = isAttached(el.from) ? el.from.id : `${Math.round(el.from.x)},${Math.round(el.from.y)}`;
    v.to = isAttached(el.to) ? el.to.id : `${Math.round(el.to.x)},${Math.round(el.to.y)}`;
  }
  if (el.type === "pen") v.drawing = true;
  if (el.type === "image") {
    v.alt = el.alt;
    const h = hashOf(el.src);
    if (h) v.file = h;
  }
  if (el.type === "video" || el.type === "audio") {
    const h = hashOf(el.src);
    if (h) v.file = h;
    v.name = el.name;
    v.mime = el.mime;
    if (el.duration !== undefined) v.duration = el.duration;
  }
  if (withNeighbours && el.type !== "connector" && el.type !== "frame") v.neighbours = neighbours(b, el.id);
  return v;
}

function shortLabel(b: Board, id: string): string {
  const el = b.byId.get(id);
  if (!el) return id;
  if (el.type === "frame") return `"${cut(el.title.replace(/\s+/g, " ").trim(), 30) || "Frame"}"`;
  const t = (b.text.get(id) ?? "").replace(/\s+/g, " ").trim();
  return t ? cut(t, 30) : el.type;
}

function structureOutline(b: Board, ids: readonly string[]): string[] {
  const set = new Set(ids);
  const edges = ids
    .map((id) => b.byId.get(id))
    .filter((e): e is Extract<CanvasElement, { type: "connector" }> => e?.type === "connector" && isAttached(e.from) && isAttached(e.to))
    .map((c) => ({ id: c.id, from: (c.from as { id: string }).id, to: (c.to as { id: string }).id }));
  const used = new Set<string>();
  const inEdge = new Set(edges.map((e) => e.to));
  const parts: string[] = [];
  const starts = [...ids.filter((id) => !inEdge.has(id)), ...ids.filter((id) => inEdge.has(id))];
  for (const s of starts) {
    for (const first of edges.filter((e) => e.from === s)) {
      if (used.has(first.id)) continue;
      const chain = [s];
      let e: (typeof edges)[number] | undefined = first;
      while (e && !used.has(e.id)) {
        used.add(e.id);
        chain.push(e.to);
        const at: string = e.to;
        e = edges.find((x) => x.from === at && !used.has(x.id));
      }
      parts.push(chain.map((id) => shortLabel(b, id)).join(" -> "));
    }
  }
  const inEdges = new Set(edges.flatMap((e) => [e.from, e.to]));
  for (const id of ids) {
    const el = b.byId.get(id);
    if (!el || el.type === "connector" || el.type === "frame" || inEdges.has(id) || !set.has(id)) continue;
    const t = (b.text.get(id) ?? "").replace(/\s+/g, " ").trim();
    let line = el.type === "pen" ? "drawing" : el.type;
    if (t) line += ` "${cut(t, 30)}"`;
    const file = "src" in el ? hashOf(el.src) : undefined;
    if (file) line += ` file ${file}`;
    const n = neighbours(b, id);
    if (n.left) line += ` right of ${shortLabel(b, n.left)}`;
    else if (n.above) line += ` below ${shortLabel(b, n.above)}`;
    parts.push(line);
  }
  return parts;
}

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;
const joinCut = (parts: string[]) => cut(parts.join("; "), 700);

function countsOf(els: readonly CanvasElement[]): Record<string, number> {
  const out: Record<string, number> = {};
  for (const e of els) out[e.type] = (out[e.type] ?? 0) + 1;
  return out;
}

function firstTexts(b: Board, ids: readonly string[]): string[] {
  return ids
    .map((id) => (b.text.get(id) ?? "").trim())
    .filter(Boolean)
    .slice(0, 3)
    .map((t) => cut(t, 60));
}

function fullAnswer(b: Board, ids: string[], head: string, extra: Record<string, unknown>, withNeighbours: boolean) {
  const els = ids.map((id) => b.byId.get(id)!).filter(Boolean);
  const edges = els
    .filter((e) => e.type === "connector")
    .map((c) => {
      const v = elementView(b, c, false);
      return { id: c.id, from: v.from, to: v.to, label: (c as { label: string }).label };
    });
  return {
    outline: joinCut([head, ...structureOutline(b, ids)]),
    detail: "full",
    total: b.all.length,
    counts: countsOf(els),
    elements: els.map((e) => elementView(b, e, withNeighbours)),
    edges,
    ...extra,
  };
}

function frameSummary(b: Board, f: FrameElement) {
  const children = b.order.filter((id) => b.frameOf.get(id) === f.id);
  return { id: f.id, title: f.title, box: round(b.rect.get(f.id)!), counts: countsOf(children.map((id) => b.byId.get(id)!)), texts: firstTexts(b, children) };
}

function summaryAnswer(b: Board, frame: FrameElement | null, hint: string | undefined) {
  const frames = (frame ? [frame] : b.order.map((id) => b.byId.get(id)!).filter((e): e is FrameElement => e.type === "frame")).map((f) => frameSummary(b, f));
  const outside = b.order.filter((id) => !b.frameOf.has(id) && b.byId.get(id)!.type !== "frame" && id !== PAGE_NOTE_ID);
  const out: Record<string, unknown> = { detail: "summary", total: b.all.length, counts: countsOf(b.all) };
  const pageNote = b.byId.get(PAGE_NOTE_ID);
  const pageText = pageNote ? b.text.get(PAGE_NOTE_ID) : "";
  if (pageText) out.pageNote = pageText;
  out.frames = frames;
  if (!frame) {
    const regions: Record<string, unknown>[] = [];
    if (outside.length) {
      const rs = outside.map((id) => b.rect.get(id)!);
      const x0 = Math.min(...rs.map((r) => r.x));
      const y0 = Math.min(...rs.map((r) => r.y));
      const x1 = Math.max(...rs.map((r) => r.x + r.w));
      const y1 = Math.max(...rs.map((r) => r.y + r.h));
      const cw = (x1 - x0) / 8 || 1;
      const ch = (y1 - y0) / 8 || 1;
      const cells = new Map<number, string[]>();
      for (const id of outside) {
        const r = b.rect.get(id)!;
        const col = Math.min(7, Math.floor((r.x + r.w / 2 - x0) / cw));
        const row = Math.min(7, Math.floor((r.y + r.h / 2 - y0) / ch));
        const key = row * 8 + col;
        cells.set(key, [...(cells.get(key) ?? []), id]);
      }
      for (const key of [...cells.keys()].sort((a, c) => a - c)) {
        const ids = cells.get(key)!;
        const row = Math.floor(key / 8);
        const col = key % 8;
        regions.push({
          box: round({ x: x0 + col * cw, y: y0 + row * ch, w: cw, h: ch }),
          counts: countsOf(ids.map((id) => b.byId.get(id)!)),
          texts: firstTexts(b, ids),
        });
      }
    }
    out.regions = regions;
  }
  const titles = frames.slice(0, 8).map((f) => `"${cut(f.title, 30) || "Frame"}"`);
  const head = [plural(frame ? b.order.filter((id) => b.frameOf.get(id) === frame.id).length : b.all.length, "element"), plural(frames.length, "frame")];
  if (!frame) head.push(`${outside.length} outside frames`);
  if (titles.length) head.push(`frames: ${titles.join(", ")}${frames.length > 8 ? ", ..." : ""}`);
  out.outline = cut(head.join("; "), 700);
  if (hint) out.hint = hint;
  return out;
}

export interface ReadOptions {
  frameId?: unknown;
  detail?: unknown;
  query?: unknown;
}

export function readCanvasDoc(doc: Y.Doc, opts: ReadOptions) {
  const b = readBoard(doc);
  let scope = b.order;
  let frame: FrameElement | null = null;
  if (typeof opts.frameId === "string" && opts.frameId) {
    const el = b.byId.get(opts.frameId);
    if (!el) throw new CanvasReadError("NOT_FOUND", `Frame not found: ${opts.frameId}`);
    if (el.type !== "frame") throw new CanvasReadError("INVALID_INPUT", `${opts.frameId} is not a frame`);
    frame = el;
    scope = b.order.filter((id) => id === el.id || b.frameOf.get(id) === el.id);
  }
  const query = typeof opts.query === "string" ? opts.query.trim() : "";
  if (query) {
    const words = query.toLowerCase().split(/\s+/).filter(Boolean);
    const matches = scope.filter((id) => {
      const el = b.byId.get(id)!;
      const t = (b.text.get(id) ?? "").toLowerCase();
      if (el.type === "connector" && !t) return false;
      return words.every((w) => t.includes(w));
    });
    const shown = matches.slice(0, QUERY_LIMIT);
    const head = `${matches.length} ${matches.length === 1 ? "match" : "matches"} for "${cut(query, 40)}"`;
    const full = fullAnswer(b, shown, head, { matches: matches.length, truncated: matches.length > QUERY_LIMIT }, true);
    full.outline = cut([head, ...structureOutline(b, scope).slice(0, 12)].join("; "), 700);
    return full;
  }
  if (frame) {
    if (opts.detail === "summary") return summaryAnswer(b, frame, undefined);
    return fullAnswer(b, scope, `Frame "${cut(frame.title, 40)}"`, { frame: { id: frame.id, title: frame.title } }, true);
  }
  const n = b.all.length;
  if (opts.detail === "full" || (opts.detail === undefined && n <= FULL_LIMIT)) {
    if (n > HUGE_LIMIT) return summaryAnswer(b, null, "More than 5000 elements: read one frame with frameId, or use query.");
    const hint = n > FULL_LIMIT ? 'A large board: detail "summary" is much cheaper; read one frame with frameId or use query.' : undefined;
    return fullAnswer(b, scope, plural(n, "element"), hint ? { hint } : {}, false);
  }
  return summaryAnswer(b, null, 'Read one frame in full with frameId, or find elements with query. detail "full" reads everything.');
}
