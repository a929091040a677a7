// Turning an AFFiNE edgeless page into a canvas: its notes, the elements of
// its surfaces and the blocks placed on it (frames, texts, pictures, media
// and cards).

import { newId } from "@/content/ids";
import { keysBetween } from "@/content/order";
import type { JsonNode } from "@/content/blocks/types";
import { pictureSize } from "@/content/transfer/image-size";
import { diagramFillColor, diagramStrokeColor, parseDiagramColor } from "@/canvas/diagram/colors";
import { penStrokeToElement } from "@/canvas/pen";
import { placeRightOfAll } from "@/canvas/layout";
import { LABEL_SIZES, MEDIA_TYPES, PAGE_NOTE_FIELD, PAGE_NOTE_ID, TEXT_SIZES, type Rect, type SizeWord } from "@/canvas/types";
import { sniffFileType } from "@/store/blob-ref";
import { AFFINE_BLOB, affineColorName, convertBlock, noteBlocks, type BlockContext } from "./affine-blocks";
import { isRecord, listOf, textOf, type AffineBlock } from "./affine-ydoc";
import type { CanvasPlan } from "./types";

type Element = CanvasPlan["elements"][number];

export interface CanvasContext extends BlockContext {
  /** The first bytes of a usable blob, for sniffing its type and picture size. */
  blobHead(key: string): Promise<Uint8Array | null>;
}

const NOTE_BOX: Rect = { x: 0, y: 0, w: 360, h: 120 };
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** A box from "[x,y,w,h]" text or a list; negative sizes made 0; null when unreadable. */
export function boxOf(v: unknown): Rect | null {
  let list: unknown = v;
  if (typeof v === "string") {
    try {
      list = JSON.parse(v);
    } catch {
      return null;
    }
  }
  if (!Array.isArray(list) || list.length < 4 || !list.slice(0, 4).every((n) => typeof n === "number" && Number.isFinite(n))) return null;
  const [x, y, w, h] = list as number[];
  return { x, y, w: Math.max(0, w), h: Math.max(0, h) };
}

const colorText = (v: unknown): string | null => {
  const picked = isRecord(v) ? (v.light ?? v.normal ?? v.dark) : v;
  return typeof picked === "string" ? picked : null;
};

/** The palette fill of an AFFiNE colour: a web colour by its hue, a named palette entry by its name. */
export function fillOf(v: unknown): string {
  const text = colorText(v);
  if (text === null) return "none";
  if (parseDiagramColor(text)) return diagramFillColor(text);
  return affineColorName(text) ?? "none";
}

export function strokeOf(v: unknown): string {
  const text = colorText(v);
  if (text === null) return "default";
  if (parseDiagramColor(text)) return diagramStrokeColor(text);
  return affineColorName(text) ?? "default";
}

const backgroundOf = (v: unknown) => {
  const f = fillOf(v);
  return f === "none" ? "default" : f;
};

function nearestSize(size: unknown, table: Readonly<Record<SizeWord, number>>, fallback: SizeWord): SizeWord {
  if (typeof size !== "number" || !Number.isFinite(size)) return fallback;
  let best: SizeWord = fallback;
  let distance = Infinity;
  for (const [word, px] of Object.entries(table) as [SizeWord, number][]) {
    if (Math.abs(px - size) < distance) {
      distance = Math.abs(px - size);
      best = word;
    }
  }
  return best;
}

const strokeWidthOf = (v: unknown) => (typeof v !== "number" ? 2 : v <= 2 ? 1 : v <= 4 ? 2 : 4);
const strokeStyleOf = (v: unknown) => (v === "dash" || v === "dashed" ? "dashed" : v === "dot" || v === "dotted" ? "dotted" : "solid");
const plainText = (v: unknown) => (typeof v === "string" ? v : textOf(v));

function arrowOf(ctx: CanvasContext, v: unknown, fallback: string): string {
  if (v === undefined || v === null) return fallback;
  if (v === "none") return "none";
  if (v === "triangle") return "triangle";
  if (v === "circle") return "dot";
  if (v === "diamond") {
    ctx.notes.add("downgraded-content", "diamond arrowheads became triangles");
    return "triangle";
  }
  return "arrow";
}

interface Piece {
  index: string;
  /** An element of a surface's element map. */
  element?: Record<string, unknown>;
  /** A block placed on the canvas. */
  block?: AffineBlock;
}

const isNote = (b: AffineBlock) => b.flavour === "affine:note";
const shownNote = (b: AffineBlock) => (b.props.displayMode ?? "both") !== "edgeless" && b.props.hidden !== true;

/** The surface's elements as records by id, in the order read. */
function surfaceElements(surface: AffineBlock): Record<string, unknown>[] {
  let map = surface.props.elements;
  if (isRecord(map) && isRecord(map.value)) map = map.value;
  if (!isRecord(map)) return [];
  return Object.entries(map)
    .filter(([, v]) => isRecord(v))
    .map(([id, v]) => ({ ...(v as Record<string, unknown>), id: typeof (v as Record<string, unknown>).id === "string" ? (v as Record<string, unknown>).id : id }));
}

/** Whether the page is drawn as a canvas, and what goes on it. */
export function canvasParts(page: AffineBlock, blocks: ReadonlyMap<string, AffineBlock>) {
  const notes: AffineBlock[] = [];
  const pieces: Piece[] = [];
  const body: string[] = [];
  for (const id of page.children) {
    const b = blocks.get(id);
    if (!b) continue;
    if (isNote(b)) notes.push(b);
    else if (b.flavour === "affine:surface") {
      for (const e of surfaceElements(b)) pieces.push({ index: String(e.index ?? ""), element: e });
      for (const c of b.children) {
        const child = blocks.get(c);
        if (child) pieces.push({ index: String(child.props.index ?? ""), block: child });
      }
    } else if (b.flavour === "affine:frame" || b.flavour === "affine:edgeless-text") pieces.push({ index: String(b.props.index ?? ""), block: b });
    else body.push(id);
  }
  const shown = notes.filter(shownNote);
  const isCanvas = pieces.length > 0 || notes.some((n) => !shownNote(n)) || shown.length > 1;
  return { notes, shown, pieces, body, isCanvas };
}

function edgelessText(blocks: ReadonlyMap<string, AffineBlock>, b: AffineBlock): string {
  const lines: string[] = [];
  const walk = (x: AffineBlock, depth: number) => {
    if (depth > 8) return;
    const t = plainText(x.props.text);
    if (x !== b || t) lines.push(t);
    for (const c of x.children) {
      const child = blocks.get(c);
      if (child) walk(child, depth + 1);
    }
  };
  walk(b, 0);
  return lines.join("\n").replace(/\n+$/, "");
}

/** The canvas of an edgeless page: the page note's blocks and the canvas plan. */
export async function convertCanvas(
  ctx: CanvasContext,
  parts: ReturnType<typeof canvasParts>,
): Promise<{ content: JsonNode[]; canvas: CanvasPlan }> {
  const elements: Element[] = [];
  const noteTrees: Record<string, JsonNode> = {};
  const doc = (blocks: JsonNode[]): JsonNode => ({ type: "doc", content: [{ type: "blockGroup", content: blocks.length ? blocks : [] }] });
  const first = parts.shown[0];
  const content = first ? noteBlocks(ctx, first) : [];
  content.push(...parts.body.flatMap((id) => convertBlock(ctx, id)));

  const others = parts.notes.filter((n) => n !== first);
  const pageKeys = keysBetween(null, null, others.filter(shownNote).length);
  let k = 0;
  const otherNotes: Element[] = [];
  for (const n of others) {
    const id = newId();
    const box = boxOf(n.props.xywh) ?? NOTE_BOX;
    const color = backgroundOf(n.props.background);
    if (n.props.displayMode === "doc") ctx.notes.add("downgraded-content", "doc-only notes also appear on the canvas");
    const shown = shownNote(n);
    const blocks = noteBlocks(ctx, n);
    noteTrees[id] = doc(blocks);
    otherNotes.push({
      id,
      type: "note",
      x: box.x,
      y: box.y,
      w: clamp(box.w, 240, 1600),
      h: Math.max(1, box.h),
      ...(color !== "default" ? { color } : {}),
      ...(shown ? { showInPage: true, pageOrder: pageKeys[k++] } : {}),
    });
  }

  // Elements and placed blocks, by their order key, ties as read.
  const sorted = parts.pieces.map((p, i) => ({ p, i })).sort((a, b) => (a.p.index < b.p.index ? -1 : a.p.index > b.p.index ? 1 : a.i - b.i));
  const newIds = new Map<string, string>();
  const boxes = new Map<string, Rect>();
  let unusable = 0;
  const converted: Element[] = [];
  const connectors: Record<string, unknown>[] = [];
  const mindmaps: Record<string, unknown>[] = [];
  for (const { p } of sorted) {
    const e = p.element ?? {};
    const sourceId = String(p.element ? e.id : p.block!.id);
    const box = boxOf(p.element ? e.xywh : p.block!.props.xywh);
    if (box) boxes.set(sourceId, box);
    if (p.element) {
      if (e.type === "connector") {
        connectors.push(e);
        continue;
      }
      if (e.type === "group") {
        ctx.notes.add("downgraded-content", "canvas groups were ungrouped (titles dropped)");
        continue;
      }
      if (e.type === "mindmap") {
        mindmaps.push(e);
        continue;
      }
    }
    const made = box ? await convertPiece(ctx, p, box) : null;
    if (!made) {
      unusable++;
      continue;
    }
    if (typeof (p.element ?? p.block!.props).rotate === "number" && (p.element ?? p.block!.props).rotate !== 0) {
      ctx.notes.add("downgraded-content", "rotated canvas elements were placed unrotated");
    }
    for (const [id, tree] of Object.entries(made.notes ?? {})) noteTrees[id] = tree;
    newIds.set(sourceId, made.element.id);
    converted.push(made.element);
  }

  // Connectors, once every element they may join has its new id.
  const connectorElements: Element[] = [];
  for (const e of connectors) {
    const from = endOf(e.source, newIds, boxes);
    const to = endOf(e.target, newIds, boxes);
    if (!from || !to) {
      unusable++;
      continue;
    }
    const labelStyle = isRecord(e.labelStyle) ? e.labelStyle : {};
    const offset = isRecord(e.labelOffset) ? e.labelOffset : {};
    connectorElements.push({
      id: newId(),
      type: "connector",
      from,
      to,
      mode: e.mode === 0 ? "straight" : e.mode === 2 ? "curve" : "elbow",
      startArrow: arrowOf(ctx, e.frontEndpointStyle, "none"),
      endArrow: arrowOf(ctx, e.rearEndpointStyle, "arrow"),
      stroke: strokeOf(e.stroke ?? e.strokeColor),
      strokeWidth: strokeWidthOf(e.strokeWidth),
      strokeStyle: strokeStyleOf(e.strokeStyle),
      label: plainText(e.text),
      labelSize: nearestSize(labelStyle.fontSize, LABEL_SIZES, "s"),
      ...(typeof offset.distance === "number" && Number.isFinite(offset.distance) ? { labelPos: clamp(offset.distance, 0.1, 0.9) } : {}),
    });
  }
  for (const m of mindmaps) {
    ctx.notes.add("downgraded-content", "mind maps became shapes and connectors");
    for (const [parent, child] of mindmapEdges(m.children)) {
      const a = newIds.get(parent);
      const b = newIds.get(child);
      if (!a || !b) continue;
      connectorElements.push({ id: newId(), type: "connector", from: { id: a }, to: { id: b }, mode: "curve", startArrow: "none", endArrow: "none" });
    }
  }
  if (unusable > 0) ctx.notes.add("skipped-content", "canvas elements of unknown or unusable kinds were left out", unusable);

  let pageNote: Element;
  if (first) {
    const box = boxOf(first.props.xywh) ?? NOTE_BOX;
    pageNote = { id: PAGE_NOTE_ID, type: "note", field: PAGE_NOTE_FIELD, x: box.x, y: box.y, w: clamp(box.w, 240, 1600), h: Math.max(1, box.h), color: backgroundOf(first.props.background) };
  } else {
    const all = [...otherNotes, ...converted].map((e) => ({ x: Number(e.x ?? 0), y: Number(e.y ?? 0), w: Number(e.w ?? 0), h: Number(e.h ?? 0) }));
    const at = placeRightOfAll(all, { w: 360, h: 120 });
    pageNote = { id: PAGE_NOTE_ID, type: "note", field: PAGE_NOTE_FIELD, x: at.x, y: at.y, w: 360, h: 120, color: "default" };
  }
  return { content, canvas: { elements: [pageNote, ...otherNotes, ...converted, ...connectorElements], notes: noteTrees } };
}

/** A connector end: attached to a converted element (on the side its position leans to), or a free point. */
function endOf(raw: unknown, newIds: ReadonlyMap<string, string>, boxes: ReadonlyMap<string, Rect>) {
  if (!isRecord(raw)) return null;
  const pos = Array.isArray(raw.position) && raw.position.length >= 2 ? (raw.position as unknown[]).map((n) => (typeof n === "number" ? n : NaN)) : null;
  const target = typeof raw.id === "string" ? raw.id : null;
  if (target !== null && newIds.has(target)) {
    if (!pos || !Number.isFinite(pos[0]) || !Number.isFinite(pos[1])) return { id: newIds.get(target)! };
    const [fx, fy] = pos;
    const side = Math.abs(fx - 0.5) > Math.abs(fy - 0.5) ? (fx > 0.5 ? "right" : "left") : fy > 0.5 ? "bottom" : "top";
    return { id: newIds.get(target)!, side };
  }
  if (target !== null && boxes.has(target)) {
    const b = boxes.get(target)!;
    const fx = pos && Number.isFinite(pos[0]) ? pos[0] : 0.5;
    const fy = pos && Number.isFinite(pos[1]) ? pos[1] : 0.5;
    return { x: b.x + b.w * fx, y: b.y + b.h * fy };
  }
  if (target === null && pos && Number.isFinite(pos[0]) && Number.isFinite(pos[1])) return { x: pos[0], y: pos[1] };
  return null;
}

/** Parent and child pairs of a mind map's tree: a map of child id to {parent}, or a nested {id, children} tree. */
function mindmapEdges(children: unknown): [string, string][] {
  const edges: [string, string][] = [];
  if (!isRecord(children)) return edges;
  if (typeof children.id === "string") {
    const walk = (node: Record<string, unknown>, depth: number) => {
      if (depth >= 64) return;
      for (const c of listOf(node.children)) {
        if (!isRecord(c) || typeof c.id !== "string") continue;
        edges.push([node.id as string, c.id]);
        walk(c, depth + 1);
      }
    };
    walk(children, 0);
    return edges;
  }
  for (const [child, v] of Object.entries(children)) {
    if (isRecord(v) && typeof v.parent === "string" && v.parent !== "") edges.push([v.parent, child]);
  }
  return edges;
}

const CARD_HEIGHT: Record<string, number> = { attachment: 76, bookmark: 120, pageLink: 40 };

async function convertPiece(ctx: CanvasContext, p: Piece, box: Rect): Promise<{ element: Element; notes?: Record<string, JsonNode> } | null> {
  const id = newId();
  const at = { id, x: box.x, y: box.y, w: box.w, h: box.h };
  if (p.element) {
    const e = p.element;
    switch (e.type) {
      case "shape": {
        const kind = e.shapeType;
        const shape = kind === "ellipse" || kind === "diamond" || kind === "triangle" ? kind : typeof e.radius === "number" && e.radius > 0 ? "rounded" : "rect";
        return {
          element: {
            ...at,
            w: Math.max(1, box.w),
            h: Math.max(1, box.h),
            type: "shape",
            shape,
            fill: e.filled === false ? "none" : fillOf(e.fillColor),
            stroke: strokeOf(e.strokeColor),
            strokeWidth: strokeWidthOf(e.strokeWidth),
            strokeStyle: strokeStyleOf(e.strokeStyle),
            label: plainText(e.text),
            labelSize: nearestSize(e.fontSize, TEXT_SIZES, "m"),
          },
        };
      }
      case "text":
        return {
          element: {
            ...at,
            type: "text",
            text: plainText(e.text),
            size: nearestSize(e.fontSize, TEXT_SIZES, "m"),
            color: strokeOf(e.color),
            align: e.textAlign === "center" || e.textAlign === "right" ? e.textAlign : "left",
            ...(Number(e.fontWeight) >= 600 ? { bold: true } : {}),
          },
        };
      case "brush": {
        const pts = listOf(e.points);
        const size = ([2, 4, 8, 16] as const).reduce((best, s) => {
          const w = typeof e.lineWidth === "number" ? e.lineWidth : 4;
          return Math.abs(s - w) < Math.abs(best - w) ? s : best;
        }, 4 as number);
        const abs: number[] = [];
        for (const pt of pts) {
          if (Array.isArray(pt) && typeof pt[0] === "number" && typeof pt[1] === "number") abs.push(box.x + pt[0], box.y + pt[1], 0.5);
        }
        const stroke = penStrokeToElement(abs, size);
        if (!stroke) return null;
        return { element: { id, type: "pen", ...stroke, size, color: strokeOf(e.color) } };
      }
      default:
        return null;
    }
  }
  const b = p.block!;
  switch (b.flavour) {
    case "affine:frame":
      return { element: { ...at, w: Math.max(1, box.w), h: Math.max(1, box.h), type: "frame", title: plainText(b.props.title), color: backgroundOf(b.props.background) } };
    case "affine:edgeless-text":
      ctx.done.add(b.id);
      return { element: { ...at, type: "text", text: edgelessText(ctx.blocks, b), wrap: true, w: Math.max(24, box.w) } };
    case "affine:image": {
      const key = typeof b.props.sourceId === "string" ? b.props.sourceId : "";
      const state = key ? ctx.blob(key) : "missing";
      if (state !== "ok") {
        if (state === "missing") ctx.notes.add("missing-file", "images or files missing from the dump were left out");
        else ctx.notes.add("oversized-file", "images or files over the size limit were left out");
        return null;
      }
      const head = await ctx.blobHead(key);
      const size = head ? pictureSize(head) : null;
      const naturalW = size?.width ?? Math.max(1, Math.round(box.w));
      const naturalH = size?.height ?? Math.max(1, Math.round(box.h));
      return {
        element: {
          ...at,
          type: "image",
          src: AFFINE_BLOB + key,
          alt: plainText(b.props.caption),
          naturalW,
          naturalH,
          w: box.w > 0 ? box.w : naturalW,
          h: box.h > 0 ? box.h : naturalH,
        },
      };
    }
  }
  if (b.flavour === "affine:attachment") {
    const key = typeof b.props.sourceId === "string" ? b.props.sourceId : "";
    if (key && ctx.blob(key) === "ok") {
      const head = await ctx.blobHead(key);
      const mime = head ? sniffFileType(head.subarray(0, 64)) : "";
      if ((MEDIA_TYPES as readonly string[]).includes(mime)) {
        const name = typeof b.props.name === "string" && b.props.name.trim() ? b.props.name.trim() : "file";
        if (mime.startsWith("video/")) {
          const w = clamp(Math.round(box.w), 160, 640);
          return { element: { ...at, type: "video", src: AFFINE_BLOB + key, name, mime, w, h: Math.round((w * 9) / 16), naturalW: 640, naturalH: 360 } };
        }
        return { element: { ...at, type: "audio", src: AFFINE_BLOB + key, name, mime } };
      }
    }
  }
  if (b.flavour === "affine:attachment" || b.flavour === "affine:bookmark" || b.flavour.startsWith("affine:embed-")) {
    const blocks = convertBlock(ctx, b.id);
    if (blocks.length === 0) return null;
    ctx.notes.add("downgraded-content", "canvas cards (files, links, embeds) became notes");
    const inner = blocks[0].content?.[0]?.type ?? "";
    return {
      element: { ...at, type: "note", w: clamp(box.w, 240, 1600), h: 64 + (CARD_HEIGHT[inner] ?? 44) },
      notes: { [id]: { type: "doc", content: [{ type: "blockGroup", content: blocks }] } },
    };
  }
  return null;
}
