// Placing boxes on a grid of 8 and estimating a note's height from its Markdown.
import type { Rect } from "./types";

export const GRID = 8;
export const GAP = 24;
export const FRAME_MARGIN = 24;

export const snapRound = (v: number) => Math.round(v / GRID) * GRID;
export const snapUp = (v: number) => Math.ceil(v / GRID) * GRID;
export const snapDown = (v: number) => Math.floor(v / GRID) * GRID;

export interface Size {
  w: number;
  h: number;
}

/** Boxes left to right from the rounded origin. */
export function placeInRow(sizes: readonly Size[], origin: { x: number; y: number }, gap = GAP): Rect[] {
  let x = snapRound(origin.x);
  const y = snapRound(origin.y);
  return sizes.map((s) => {
    const r = { x, y, w: s.w, h: s.h };
    x = snapUp(x + s.w + gap);
    return r;
  });
}

/** Boxes top to bottom from the rounded origin. */
export function placeInColumn(sizes: readonly Size[], origin: { x: number; y: number }, gap = GAP): Rect[] {
  const x = snapRound(origin.x);
  let y = snapRound(origin.y);
  return sizes.map((s) => {
    const r = { x, y, w: s.w, h: s.h };
    y = snapUp(y + s.h + gap);
    return r;
  });
}

/** The box around the boxes with the frame margin: corner rounded down, far edges up. */
export function fitFrame(boxes: readonly Rect[]): Rect {
  const minX = Math.min(...boxes.map((b) => b.x)) - FRAME_MARGIN;
  const minY = Math.min(...boxes.map((b) => b.y)) - FRAME_MARGIN;
  const maxX = Math.max(...boxes.map((b) => b.x + b.w)) + FRAME_MARGIN;
  const maxY = Math.max(...boxes.map((b) => b.y + b.h)) + FRAME_MARGIN;
  const x = snapDown(minX);
  const y = snapDown(minY);
  return { x, y, w: snapUp(maxX) - x, h: snapUp(maxY) - y };
}

/** The frame widened and heightened (never shrunk) so every box plus the margin fits. */
export function growFrame(frame: Rect, boxes: readonly Rect[]): Rect {
  let right = frame.x + frame.w;
  let bottom = frame.y + frame.h;
  for (const b of boxes) {
    right = Math.max(right, snapUp(b.x + b.w + FRAME_MARGIN));
    bottom = Math.max(bottom, snapUp(b.y + b.h + FRAME_MARGIN));
  }
  return { x: frame.x, y: frame.y, w: right - frame.x, h: bottom - frame.y };
}

/** A grid of equal cells (the largest size, rounded up) inside the frame; the frame grown to hold them. */
export function placeInGrid(frame: Rect, sizes: readonly Size[]): { boxes: Rect[]; frame: Rect } {
  if (sizes.length === 0) return { boxes: [], frame };
  const cw = snapUp(Math.max(...sizes.map((s) => s.w)));
  const ch = snapUp(Math.max(...sizes.map((s) => s.h)));
  const columns = Math.max(1, Math.floor((frame.w - 2 * FRAME_MARGIN + GAP) / (cw + GAP)));
  const sx = snapRound(frame.x + FRAME_MARGIN);
  const sy = snapRound(frame.y + FRAME_MARGIN);
  const boxes = sizes.map((s, i) => ({ x: sx + (i % columns) * (cw + GAP), y: sy + Math.floor(i / columns) * (ch + GAP), w: s.w, h: s.h }));
  return { boxes, frame: growFrame(frame, boxes) };
}

const strictOverlap = (a: Rect, b: Rect) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;

/** A free slot for a box in the frame, walking a grid of cells; the frame grown to hold it. */
export function freeSlotInFrame(frame: Rect, occupied: readonly Rect[], size: Size): { slot: Rect; frame: Rect } {
  const cw = snapUp(size.w) + GAP;
  const ch = snapUp(size.h) + GAP;
  const columns = Math.max(1, Math.floor((frame.w - 2 * FRAME_MARGIN + GAP) / cw));
  const sx = snapRound(frame.x + FRAME_MARGIN);
  const sy = snapRound(frame.y + FRAME_MARGIN);
  const grown = occupied.map((o) => ({ x: o.x - 12, y: o.y - 12, w: o.w + 24, h: o.h + 24 }));
  for (let row = 0; row < 200; row++)
    for (let col = 0; col < columns; col++) {
      const slot = { x: sx + col * cw, y: sy + row * ch, w: size.w, h: size.h };
      if (!grown.some((g) => strictOverlap(g, slot))) return { slot, frame: growFrame(frame, [slot]) };
    }
  const bottom = occupied.length ? Math.max(...occupied.map((o) => o.y + o.h)) : sy;
  const slot = { x: sx, y: snapUp(bottom + GAP), w: size.w, h: size.h };
  return { slot, frame: growFrame(frame, [slot]) };
}

export type PlaceSide = "rightOf" | "leftOf" | "above" | "below";

/** A box next to the anchor, jumping past boxes in the way in the same direction. */
export function placeNextTo(boxes: readonly Rect[], anchor: Rect, side: PlaceSide, size: Size, gap = GAP): Rect {
  const start = (past: Rect) => {
    switch (side) {
      case "rightOf":
        return { x: snapRound(snapUp(past.x + past.w + gap)), y: snapRound(anchor.y) };
      case "leftOf":
        return { x: snapRound(snapDown(past.x - gap - size.w)), y: snapRound(anchor.y) };
      case "below":
        return { x: snapRound(anchor.x), y: snapRound(snapUp(past.y + past.h + gap)) };
      case "above":
        return { x: snapRound(anchor.x), y: snapRound(snapDown(past.y - gap - size.h)) };
    }
  };
  let box = { ...start(anchor), w: size.w, h: size.h };
  for (let i = 0; i < 2000; i++) {
    const hit = boxes.find((b) => strictOverlap(b, box));
    if (!hit) return box;
    const next = start(hit);
    box = { ...box, ...(side === "rightOf" || side === "leftOf" ? { x: next.x } : { y: next.y }) };
  }
  return box;
}

/** Right of everything with the gap, level with the top; the origin when there is nothing. */
export function placeRightOfAll(boxes: readonly Rect[], _size: Size, gap = 48): { x: number; y: number } {
  if (boxes.length === 0) return { x: 0, y: 0 };
  return { x: snapUp(Math.max(...boxes.map((b) => b.x + b.w)) + gap), y: snapRound(Math.min(...boxes.map((b) => b.y))) };
}

function plainLength(text: string): number {
  return text
    .replace(/!\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/\*\*|__|~~|[*_`]/g, "").length;
}

function lines(len: number, width: number, px: number, indent: number): number {
  const perLine = Math.floor(Math.max(width - indent, 40) / (px * 0.58));
  return Math.max(1, Math.ceil(len / Math.max(1, perLine)));
}

const HEADINGS = [
  { px: 30, lh: 1.25, top: 32 },
  { px: 24, lh: 1.3, top: 24 },
  { px: 20, lh: 1.35, top: 16 },
  { px: 17, lh: 1.4, top: 16 },
];

/** The height a note of that width would take for the Markdown, without rendering it. */
export function estimateNoteHeight(markdown: string, width: number): number {
  const n = Math.max(40, width - 112);
  let total = 0;
  let blocks = 0;
  const add = (h: number, top = 0) => {
    total += h + 2 + (blocks > 0 ? top : 0);
    blocks++;
  };
  let inCode = false;
  let para = 0;
  const endPara = () => {
    if (para > 0) add(lines(para, n, 16, 0) * 25.6);
    para = 0;
  };
  for (const raw of markdown.replace(/\r\n?/g, "\n").split("\n")) {
    const line = raw.replace(/\t/g, "  ");
    if (/^\s*(```|~~~)/.test(line)) {
      endPara();
      if (!inCode) add(32);
      inCode = !inCode;
      continue;
    }
    if (inCode) {
      total += 22.4;
      continue;
    }
    if (line.trim() === "") {
      endPara();
      continue;
    }
    const heading = /^(#{1,6})\s+(.*)$/.exec(line);
    if (heading) {
      endPara();
      const h = HEADINGS[Math.min(3, heading[1].length - 1)];
      add(lines(plainLength(heading[2]), n, h.px, 0) * h.px * h.lh, h.top);
      continue;
    }
    const item = /^(\s*)(?:[-*+]|\d+[.)])\s+(?:\[[ xX]\]\s+)?(.*)$/.exec(line);
    if (item) {
      endPara();
      const indent = 24 * (Math.floor(item[1].length / 2) + 1);
      add(lines(plainLength(item[2]), n, 16, indent) * 25.6);
      continue;
    }
    if (/^\s*>/.test(line)) {
      endPara();
      add(lines(plainLength(line.replace(/^\s*>\s?/, "")), n, 16, 14) * 25.6);
      continue;
    }
    if (/^\s*\|?\s*:?-{3,}/.test(line) && line.includes("-") && /^[\s|:-]+$/.test(line)) continue;
    if (/^\s*\|/.test(line)) {
      endPara();
      add(lines(plainLength(line), n, 16, 0) * 25.6);
      continue;
    }
    para += plainLength(line.trim()) + (para > 0 ? 1 : 0);
  }
  endPara();
  if (blocks === 0 && total === 0) total = 25.6;
  return Math.ceil(66 + Math.max(192, total * 1.15));
}
