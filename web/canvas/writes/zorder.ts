// Bring to front, send to back, forward and backward: per layer, fresh keys only for the moved runs.
import type * as Y from "yjs";
import { keysBetween } from "@/content/order";
import { CANVAS } from "@/content/origins";
import { readCanvasElements, surfaceOf } from "../parse";
import type { CanvasElement } from "../types";

type Reorder = (layer: CanvasElement[], selected: ReadonlySet<string>) => CanvasElement[];

const toFront: Reorder = (layer, sel) => [...layer.filter((e) => !sel.has(e.id)), ...layer.filter((e) => sel.has(e.id))];
const toBack: Reorder = (layer, sel) => [...layer.filter((e) => sel.has(e.id)), ...layer.filter((e) => !sel.has(e.id))];

const forward: Reorder = (layer, sel) => {
  const out = [...layer];
  for (let i = out.length - 2; i >= 0; i--) {
    if (sel.has(out[i].id) && !sel.has(out[i + 1].id)) [out[i], out[i + 1]] = [out[i + 1], out[i]];
  }
  return out;
};

const backward: Reorder = (layer, sel) => {
  const out = [...layer];
  for (let i = 1; i < out.length; i++) {
    if (sel.has(out[i].id) && !sel.has(out[i - 1].id)) [out[i], out[i - 1]] = [out[i - 1], out[i]];
  }
  return out;
};

function reorder(doc: Y.Doc, ids: readonly string[], fn: Reorder): string[] {
  const selected = new Set(ids);
  const changed: string[] = [];
  doc.transact(() => {
    const all = readCanvasElements(doc);
    const surface = surfaceOf(doc);
    const now = Date.now();
    for (const layer of [all.filter((e) => e.type === "frame"), all.filter((e) => e.type !== "frame")]) {
      if (!layer.some((e) => selected.has(e.id))) continue;
      const next = fn(layer, selected);
      if (next.every((e, i) => e.id === layer[i].id)) continue;
      for (let i = 0; i < next.length; ) {
        if (!selected.has(next[i].id)) {
          i++;
          continue;
        }
        let j = i;
        while (j < next.length && selected.has(next[j].id)) j++;
        const keys = keysBetween(i > 0 ? next[i - 1].z : null, j < next.length ? next[j].z : null, j - i);
        for (let k = i; k < j; k++) {
          const entry = surface.get(next[k].id) as Y.Map<unknown>;
          entry.set("z", keys[k - i]);
          entry.set("updatedAt", now);
          changed.push(next[k].id);
        }
        i = j;
      }
    }
  }, CANVAS);
  return changed;
}

/** Each of these answers the ids that got new keys. */
export const bringToFront = (doc: Y.Doc, ids: readonly string[]): string[] => reorder(doc, ids, toFront);
export const sendToBack = (doc: Y.Doc, ids: readonly string[]): string[] => reorder(doc, ids, toBack);
export const bringForward = (doc: Y.Doc, ids: readonly string[]): string[] => reorder(doc, ids, forward);
export const sendBackward = (doc: Y.Doc, ids: readonly string[]): string[] => reorder(doc, ids, backward);
