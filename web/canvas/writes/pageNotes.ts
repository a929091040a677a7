// Notes shown in the page body, and their page order.
import type * as Y from "yjs";
import { keyBetween, keysBetween } from "@/content/order";
import { CANVAS } from "@/content/origins";
import { readCanvasElements, surfaceOf } from "../parse";
import { PAGE_NOTE_ID, type CanvasElement, type NoteElement } from "../types";

/** Notes (never the page note) with `showInPage`, ordered by `pageOrder` (missing counts as ""), ties by id. */
export function notesShownInPage(elements: Iterable<CanvasElement>): NoteElement[] {
  const out: NoteElement[] = [];
  for (const el of elements) if (el.type === "note" && el.showInPage && el.id !== PAGE_NOTE_ID) out.push(el);
  return out.sort((a, b) => {
    const ka = a.pageOrder ?? "";
    const kb = b.pageOrder ?? "";
    if (ka !== kb) return ka < kb ? -1 : 1;
    return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
  });
}

/** Shows a note (never the page note) in the page body or takes it out; answers whether it changed. */
export function setNoteShownInPage(doc: Y.Doc, id: string, shown: boolean): boolean {
  if (id === PAGE_NOTE_ID) return false;
  let done = false;
  doc.transact(() => {
    const all = readCanvasElements(doc);
    const note = all.find((el) => el.id === id);
    if (note?.type !== "note") return;
    const entry = surfaceOf(doc).get(id) as Y.Map<unknown>;
    if (shown) {
      if (note.showInPage && note.pageOrder !== undefined) return;
      entry.set("showInPage", true);
      if (note.pageOrder === undefined) {
        let top: string | null = null;
        for (const el of all) if (el.type === "note" && el.pageOrder !== undefined && (top === null || el.pageOrder > top)) top = el.pageOrder;
        entry.set("pageOrder", keyBetween(top, null));
      }
    } else {
      if (!entry.has("showInPage") && !entry.has("pageOrder")) return;
      entry.delete("showInPage");
      entry.delete("pageOrder");
    }
    entry.set("updatedAt", Date.now());
    done = true;
  }, CANVAS);
  return done;
}

/** Swaps a shown note with its neighbour in the page order; answers whether it moved. */
export function movePageNote(doc: Y.Doc, id: string, direction: "up" | "down"): boolean {
  let done = false;
  doc.transact(() => {
    const list = notesShownInPage(readCanvasElements(doc));
    const i = list.findIndex((n) => n.id === id);
    if (i < 0) return;
    const j = direction === "up" ? i - 1 : i + 1;
    if (j < 0 || j >= list.length) return;
    const lo = Math.min(i, j);
    const hi = Math.max(i, j);
    const below = lo > 0 ? (list[lo - 1].pageOrder ?? null) : null;
    const above = hi + 1 < list.length ? (list[hi + 1].pageOrder ?? null) : null;
    const [k1, k2] = keysBetween(below, above, 2);
    const surface = surfaceOf(doc);
    const now = Date.now();
    // The one that was lower goes second.
    const first = surface.get(list[hi].id) as Y.Map<unknown>;
    const second = surface.get(list[lo].id) as Y.Map<unknown>;
    first.set("pageOrder", k1);
    second.set("pageOrder", k2);
    first.set("updatedAt", now);
    second.set("updatedAt", now);
    done = true;
  }, CANVAS);
  return done;
}
