// Opening the stored file of a media element: download it, or get an address to play it.
import { MEDIA_BLOB_REF, type AudioElement, type ImageElement, type VideoElement } from "../types";
import type { CanvasRuntime } from "./runtime";

export const FILE_NOWHERE = "This file isn't on this device or the server";
export const FILE_NOT_OPENED = "The file could not be opened.";

const isHandled = (error: unknown) => (error as { code?: unknown } | null)?.code === "handled";
const isMissing = (error: unknown) => error instanceof Error && /missing/i.test(error.message);

/** Why opening a file failed, as shown to the user; null when the opener already said so. */
export function openFailureText(error: unknown): string | null {
  if (isMissing(error)) return FILE_NOWHERE;
  return isHandled(error) ? null : FILE_NOT_OPENED;
}

/** Saves the element's file through the file store; failures are shown. */
export async function downloadCanvasMedia(rt: CanvasRuntime, el: VideoElement | AudioElement): Promise<void> {
  const open = rt.editorProps.openFile;
  if (!open) return rt.notify(FILE_NOT_OPENED);
  try {
    await open(el.src, el.name, "download");
  } catch (error) {
    const text = openFailureText(error);
    if (text) rt.notify(text);
  }
}

/** The 64-digit hash of a stored file's reference, or null for other sources. */
export function fileIdOf(el: ImageElement | VideoElement | AudioElement): string | null {
  return MEDIA_BLOB_REF.test(el.src) ? el.src.slice(el.src.indexOf(":") + 1) : null;
}

export async function copyFileId(rt: CanvasRuntime, el: ImageElement | VideoElement | AudioElement): Promise<void> {
  const id = fileIdOf(el);
  try {
    if (!id) throw new Error("no id");
    await navigator.clipboard.writeText(id);
    rt.notify("Copied");
  } catch {
    rt.notify("Couldn't copy the file ID");
  }
}
