// Files placed on the canvas: pictures as images, sound and film as media elements, side by side from a point.
import { MEDIA_TYPES, type Point } from "../types";
import { insertCanvasElements } from "../writes/insert";
import type { NewCanvasElement } from "../writes/fields";
import { placeInRow } from "../layout";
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

const MAX_SIDE = 480;

async function naturalSize(file: Blob): Promise<{ w: number; h: number }> {
  try {
    const bmp = await createImageBitmap(file);
    const size = { w: bmp.width, h: bmp.height };
    bmp.close();
    return size;
  } catch {
    return { w: 640, h: 480 };
  }
}

/**
 * Stores the files and places what can be shown in a row from the point, as
 * one step, and selects it. A file that fails is left out with its reason
 * shown by the uploader; the rest still arrive. Answers the new ids.
 */
export async function insertCanvasFiles(rt: CanvasRuntime, files: readonly File[], at: Point): Promise<string[]> {
  if (rt.readOnly) return [];
  const { uploadImage, uploadFile } = rt.editorProps;
  const made: NewCanvasElement[] = [];
  for (const file of files) {
    try {
      const { kind, type } = await canvasFileKind(file);
      if (kind === "image" && uploadImage) {
        const [src, size] = await Promise.all([uploadImage(file), naturalSize(file)]);
        const s = Math.min(1, MAX_SIDE / Math.max(size.w, size.h));
        made.push({ type: "image", src, alt: file.name.replace(/\.[^.]+$/, ""), naturalW: size.w, naturalH: size.h, w: Math.max(8, Math.round(size.w * s)), h: Math.max(8, Math.round(size.h * s)) });
      } else if (kind === "media" && uploadFile) {
        const stored = await uploadFile(file);
        if (type.startsWith("video/")) made.push({ type: "video", src: stored.src, name: stored.name, mime: type, naturalW: 640, naturalH: 360 });
        else made.push({ type: "audio", src: stored.src, name: stored.name, mime: type });
      } else rt.notify(`${file.name} can't be placed on the canvas`);
    } catch {
      // The uploader has shown why; the other files still go in.
    }
  }
  if (made.length === 0) return [];
  const boxes = placeInRow(made.map((m) => ({ w: Number(m.w ?? 640), h: Number(m.h ?? 360) })), at);
  rt.undo?.cut();
  const ids = insertCanvasElements(rt.doc, made.map((m, i) => ({ ...m, x: boxes[i].x, y: boxes[i].y })), rt.userId, rt.observer.measured);
  rt.undo?.cut();
  rt.store.select(ids);
  return ids;
}
