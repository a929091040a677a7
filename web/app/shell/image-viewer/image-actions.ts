// Saving and copying a shown image.
import { saveFile } from "@/platform/save-file";
import { toast } from "@/app/kit/toaster";
import { getPlatform } from "@/platform/use-session";
import { imageFileName, isWebAddress, sniffImage, storedHash, type BlobReader } from "@/app/shell/image-viewer/image-source";

export class ImageActionError extends Error {
  constructor(message: string, readonly link?: string) {
    super(message);
    this.name = "ImageActionError";
  }
}

const LINK_MESSAGE = "This image is a link to another site and can't be saved from here.";

async function loadImage(src: string, store: BlobReader | null): Promise<Blob> {
  const hash = storedHash(src);
  if (hash) {
    const blob = store?.getBlob ? await store.getBlob(hash).catch(() => null) : null;
    if (!blob) throw new ImageActionError("Image unavailable");
    return blob;
  }
  if (isWebAddress(src)) {
    try {
      const res = await fetch(src, { credentials: "omit", referrerPolicy: "no-referrer" });
      if (!res.ok) throw new Error(String(res.status));
      return await res.blob();
    } catch {
      throw new ImageActionError(LINK_MESSAGE, src);
    }
  }
  throw new ImageActionError("Image unavailable");
}

function openLink(url: string) {
  const platform = getPlatform() as { openExternal?: (u: string) => Promise<void> } | null;
  if (platform?.openExternal) void platform.openExternal(url).catch(() => {});
  else window.open(url, "_blank", "noopener,noreferrer");
}

function report(err: unknown, fallback: string) {
  if (err instanceof ImageActionError) {
    const link = err.link;
    toast.error(err.message, { id: "image-error", ...(link ? { action: { label: "Open link", onClick: () => openLink(link) } } : {}) });
  } else toast.error(fallback, { id: "image-error" });
}

/** Saves the image through the save dialog under a name made from its alt text. */
export async function saveImage(src: string, alt: string, store: BlobReader | null): Promise<void> {
  let blob: Blob;
  let ext: string;
  try {
    blob = await loadImage(src, store);
    const kind = sniffImage(new Uint8Array(await blob.slice(0, 64).arrayBuffer()));
    if (!kind) throw new ImageActionError("This file isn't an image. Nothing was saved.");
    ext = kind.ext;
  } catch (err) {
    report(err, "Could not save the file. Try again.");
    return;
  }
  try {
    await saveFile(imageFileName(alt, ext), blob);
  } catch {
    toast.error("Could not save the file. Check the free space on this device.", { id: "image-error" });
  }
}

export function canCopyImages(): boolean {
  return typeof ClipboardItem !== "undefined" && typeof navigator !== "undefined" && typeof navigator.clipboard?.write === "function";
}

const MAX_COPY_SIDE = 8192;

/** Draws the image as a PNG, at most 8192 px on its longer side, and puts it on the clipboard. */
export async function copyImage(src: string, store: BlobReader | null): Promise<void> {
  try {
    const blob = await loadImage(src, store);
    const bitmap = await createImageBitmap(blob);
    const scale = Math.min(1, MAX_COPY_SIDE / Math.max(bitmap.width, bitmap.height));
    const canvas = document.createElement("canvas");
    canvas.width = Math.max(1, Math.round(bitmap.width * scale));
    canvas.height = Math.max(1, Math.round(bitmap.height * scale));
    canvas.getContext("2d")?.drawImage(bitmap, 0, 0, canvas.width, canvas.height);
    const png = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
    if (!png) throw new Error("encode");
    await navigator.clipboard.write([new ClipboardItem({ "image/png": png })]);
    toast.success("Image copied", { id: "image-error" });
  } catch (err) {
    if (err instanceof ImageActionError && err.link) report(err, "Couldn't copy the image.");
    else toast.error("Couldn't copy the image.", { id: "image-error" });
  }
}

export { openLink };
