// Storing pictures picked for icons and covers, and showing stored ones.
import { useEffect, useState } from "react";
import { useStore } from "@/app/app-store";
import { resolveImageSource, type BlobReader } from "@/app/shell/image-viewer/image-source";

interface BlobWriter {
  putBlob?(file: Blob): Promise<{ hash: string }>;
}

export type StoreFiles = BlobReader & BlobWriter;

export function useStoreFiles(): StoreFiles {
  return useStore().store as unknown as StoreFiles;
}

export const IMAGE_TYPES = ["image/png", "image/jpeg", "image/webp", "image/gif", "image/avif"];

/** Scales a picture down to `maxSide` px on its longer side; pictures the page can't decode stay as they are. */
export async function scaleImage(file: Blob, maxSide: number): Promise<Blob> {
  if (typeof createImageBitmap !== "function") return file;
  let bitmap: ImageBitmap;
  try {
    bitmap = await createImageBitmap(file);
  } catch {
    throw new Error("That file isn't an image this app can read.");
  }
  const scale = Math.min(1, maxSide / Math.max(bitmap.width, bitmap.height));
  if (scale >= 1 || file.type === "image/gif") return file;
  const canvas = document.createElement("canvas");
  canvas.width = Math.max(1, Math.round(bitmap.width * scale));
  canvas.height = Math.max(1, Math.round(bitmap.height * scale));
  canvas.getContext("2d")?.drawImage(bitmap, 0, 0, canvas.width, canvas.height);
  const out = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/webp", 0.9));
  return out ?? file;
}

/** Stores a picture scaled to `maxSide` and returns its hash. */
export async function storePicture(files: StoreFiles, file: Blob, maxSide: number): Promise<string> {
  if (!files.putBlob) throw new Error("Could not save that image. Try again.");
  const scaled = await scaleImage(file, maxSide);
  const ref = await files.putBlob(scaled);
  return ref.hash;
}

export type Shown = { status: "loading" } | { status: "missing" } | { status: "ready"; url: string };

/** The address to draw an image value at ("blob:" references resolved from the store). */
export function useShownImage(src: string | null | undefined, files: BlobReader): Shown {
  const [shown, setShown] = useState<Shown>({ status: "loading" });
  useEffect(() => {
    if (!src) return;
    let live = true;
    let release = () => {};
    setShown({ status: "loading" });
    resolveImageSource(src, files).then(
      (r) => {
        if (!live) return r?.release();
        if (!r) return setShown({ status: "missing" });
        release = r.release;
        setShown({ status: "ready", url: r.url });
      },
      () => live && setShown({ status: "missing" }),
    );
    return () => {
      live = false;
      release();
    };
  }, [src, files]);
  return shown;
}

const cached = new WeakMap<object, Map<string, Promise<string | null>>>();

/** The local address of an image, made once per store and source for the application's lifetime. */
export function cachedImageUrl(src: string, files: BlobReader): Promise<string | null> {
  let map = cached.get(files);
  if (!map) cached.set(files, (map = new Map()));
  let hit = map.get(src);
  if (!hit) {
    hit = resolveImageSource(src, files).then((r) => r?.url ?? null);
    hit.then((url) => url === null && map.delete(src), () => map.delete(src));
    map.set(src, hit);
  }
  return hit;
}
