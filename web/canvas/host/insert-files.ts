// Files placed on the canvas: pictures as images, sound and film as media
// elements, anything else as a note with an attachment.
import { writeTreeToFragment, type JsonNode } from "@/content/blocks";
import { newId } from "@/content/ids";
import { CANVAS } from "@/content/origins";
import type { StoredFileRef } from "@/editor/hostCallbacks";
import { AUDIO_HEIGHT, MEDIA_TYPES, type Point } from "../types";
import { attachmentNoteTree } from "../writes/convert";
import { insertCanvasElements } from "../writes/insert";
import { noteField, type NewCanvasElement } from "../writes/fields";
import type { CanvasRuntime } from "./runtime";
import { sniffFileType } from "@/store/blob-ref";

const SHOWN_IMAGES = new Set(["image/jpeg", "image/png", "image/webp", "image/gif", "image/avif"]);

/** A file's kind from its first bytes, falling back on its declared type for pictures. */
export async function canvasFileKind(file: Blob): Promise<{ kind: "image" | "media" | "other"; type: string }> {
  let sniffed = "";
  try {
    sniffed = sniffFileType(new Uint8Array(await file.slice(0, 64).arrayBuffer()));
  } catch {
    // Unreadable: judged by its declared type.
  }
  if (SHOWN_IMAGES.has(sniffed)) return { kind: "image", type: sniffed };
  if ((MEDIA_TYPES as readonly string[]).includes(sniffed)) return { kind: "media", type: sniffed };
  if (file.type.startsWith("image/")) return { kind: "image", type: file.type };
  return { kind: "other", type: file.type };
}

/** Pictures arrive scaled to fit this square, never enlarged. */
const FIT_SIDE = 640;
/** Each next file lands this much further right and down. */
const STEP = 24;

async function naturalSize(file: Blob): Promise<{ w: number; h: number } | null> {
  try {
    const bmp = await createImageBitmap(file);
    const size = { w: bmp.width, h: bmp.height };
    bmp.close();
    return size.w > 0 && size.h > 0 ? size : null;
  } catch {
    return null;
  }
}

const centred = (p: Point, w: number, h: number) => ({ x: Math.round(p.x - w / 2), y: Math.round(p.y - h / 2) });

/** A note holding one attachment block for a stored file. */
function attachmentNote(stored: StoredFileRef, at: Point): { element: NewCanvasElement; tree: JsonNode } {
  return { element: { id: newId(), type: "note", x: Math.round(at.x), y: Math.round(at.y), w: 360 }, tree: attachmentNoteTree(stored) };
}

/**
 * Stores each file and places it from the point: pictures as images and
 * sound or film as media elements centred there, other files as a note with
 * an attachment; the n-th one shifted by 24 × n both ways. Each insertion is
 * its own undo step; at the end the new elements are selected. A file that
 * fails to store is left out (the uploader has said why); the rest still
 * arrive. Answers the new ids.
 */
export async function insertCanvasFiles(rt: CanvasRuntime, files: readonly File[], at: Point): Promise<string[]> {
  if (rt.readOnly) return [];
  const { uploadImage, uploadFile } = rt.editorProps;
  const ids: string[] = [];
  let onlyImages = false;
  for (const file of files) {
    const point = { x: at.x + STEP * ids.length, y: at.y + STEP * ids.length };
    let element: NewCanvasElement;
    let tree: JsonNode | null = null;
    try {
      const { kind, type } = await canvasFileKind(file);
      if (kind === "image") {
        if (!uploadImage) continue;
        const src = await uploadImage(file);
        const size = await naturalSize(file);
        if (!size) {
          rt.notify("This image could not be read. Try another file.");
          continue;
        }
        const s = Math.min(1, FIT_SIDE / Math.max(size.w, size.h));
        const w = Math.max(8, Math.round(size.w * s));
        const h = Math.max(8, Math.round(size.h * s));
        element = { type: "image", src, alt: file.name.replace(/\.[^.]+$/, ""), naturalW: size.w, naturalH: size.h, w, h, ...centred(point, w, h) };
      } else if (!uploadFile) {
        onlyImages = true;
        continue;
      } else if (kind === "media") {
        const stored = await uploadFile(file);
        element = type.startsWith("video/")
          ? { type: "video", src: stored.src, name: stored.name, mime: type, naturalW: 640, naturalH: 360, ...centred(point, 640, 360) }
          : { type: "audio", src: stored.src, name: stored.name, mime: type, ...centred(point, 360, AUDIO_HEIGHT) };
      } else {
        ({ element, tree } = attachmentNote(await uploadFile(file), point));
      }
    } catch {
      continue;
    }
    rt.undo?.cut();
    rt.doc.transact(() => {
      const [id] = insertCanvasElements(rt.doc, [element], rt.userId, rt.observer.measured);
      if (tree) writeTreeToFragment(rt.doc.getXmlFragment(noteField(id)), tree);
      ids.push(id);
    }, CANVAS);
    rt.undo?.cut();
  }
  if (onlyImages) rt.notify("This server only takes images on the canvas");
  if (ids.length > 0) rt.store.select(ids);
  return ids;
}
