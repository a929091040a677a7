// The frames of a page's canvas, for the page editor's "/" menu.
import * as Y from "yjs";
import { readingOrder } from "./geometry";
import { parseCanvasElement, surfaceOf } from "./parse";
import type { FrameElement } from "./types";

/** The canvas's frames with their titles, in reading order. */
export function canvasFrameList(doc: Y.Doc): { id: string; title: string }[] {
  const frames: FrameElement[] = [];
  surfaceOf(doc).forEach((entry, id) => {
    // Only frames are parsed: the menu asks on every key.
    if (!(entry instanceof Y.Map) || entry.get("type") !== "frame") return;
    const el = parseCanvasElement(id, entry);
    if (el?.type === "frame") frames.push(el);
  });
  const byId = new Map(frames.map((f) => [f.id, f]));
  return readingOrder(frames).map((id) => ({ id, title: byId.get(id)!.title }));
}
