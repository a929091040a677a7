// A whole page body copied into another page under new ids: blocks, canvas
// elements and canvas notes, with the references between them following.
import * as Y from "yjs";
import { newId } from "@/content/ids";
import { NOTE_FIELD_PREFIX, PAGE_NOTE_FIELD, PAGE_NOTE_ID, SURFACE } from "../types";
import { cloneBlocks } from "./duplicate";
import { entryFields, newEntry } from "./fields";

/** Points the frame blocks of a fragment that show the source page's frames at the copies. */
function remapFrameBlocks(fragment: Y.XmlFragment, sourceId: string, copyId: string, ids: ReadonlyMap<string, string>): void {
  const walk = (node: Y.XmlElement | Y.XmlFragment) => {
    for (const child of node.toArray()) {
      if (!(child instanceof Y.XmlElement)) continue;
      if (child.nodeName === "canvasFrame") {
        const pageId = child.getAttribute("pageId") ?? "";
        const frameId = child.getAttribute("frameId") ?? "";
        if ((pageId === "" || pageId === sourceId) && ids.has(frameId)) {
          child.setAttribute("frameId", ids.get(frameId)!);
          if (pageId === sourceId) child.setAttribute("pageId", copyId);
        }
      }
      walk(child);
    }
  };
  walk(fragment);
}

const remapEnd = (end: unknown, ids: ReadonlyMap<string, string>): unknown => {
  if (!end || typeof end !== "object" || !("id" in end)) return end;
  const id = (end as { id: unknown }).id;
  return typeof id === "string" && ids.has(id) ? { ...end, id: ids.get(id) } : end;
};

/**
 * Copies the source page's body into the (empty) copy in one transaction with
 * the given origin. Every block and element gets a new id, except the note
 * that shows the page body itself.
 */
export function copyPageBody(from: Y.Doc, to: Y.Doc, sourceId: string, copyId: string, origin: unknown): void {
  const surface = from.getMap<unknown>(SURFACE);
  const ids = new Map<string, string>();
  surface.forEach((_v, id) => ids.set(id, id === PAGE_NOTE_ID ? id : newId()));
  to.transact(() => {
    const target = to.getMap<unknown>(SURFACE);
    cloneBlocks(from.getXmlFragment(PAGE_NOTE_FIELD), to.getXmlFragment(PAGE_NOTE_FIELD));
    remapFrameBlocks(to.getXmlFragment(PAGE_NOTE_FIELD), sourceId, copyId, ids);
    surface.forEach((entry, id) => {
      if (!(entry instanceof Y.Map)) return;
      const fields = entryFields(entry as Y.Map<unknown>);
      const newIdOf = ids.get(id)!;
      if ("id" in fields) fields.id = newIdOf;
      if ("from" in fields) fields.from = remapEnd(fields.from, ids);
      if ("to" in fields) fields.to = remapEnd(fields.to, ids);
      if (fields.type === "note" && id !== PAGE_NOTE_ID && typeof fields.field === "string") {
        const field = `${NOTE_FIELD_PREFIX}${newIdOf}`;
        cloneBlocks(from.getXmlFragment(fields.field), to.getXmlFragment(field));
        remapFrameBlocks(to.getXmlFragment(field), sourceId, copyId, ids);
        fields.field = field;
      }
      target.set(newIdOf, newEntry(fields));
    });
  }, origin);
}
