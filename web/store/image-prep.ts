// Preparing an inserted picture before it is stored: the accepted types and
// size limit, then scaling and re-encoding in a worker of its own. GIFs are
// kept as they are, and so is any picture whose re-encoding is not smaller.

import { INSERTABLE_IMAGE_TYPES, mebibytes } from "@/store/blob-ref";
import type { EncodeAnswer, EncodeRequest } from "@/store/image-encode";

export const IMAGE_SOURCE_LIMIT = 52428800;
export const IMAGE_MAX_SIDE = 2400;
export const IMAGE_QUALITY = 0.85;

export const UNSUPPORTED_IMAGE = "Unsupported file type. Use a JPEG, PNG, WebP, GIF or AVIF image.";
export const UNREADABLE_IMAGE = "This image could not be read. Try another file.";

export class ImageRejectedError extends Error {
  override readonly name = "ImageRejectedError";
}

export interface ImageWorkerLike {
  postMessage(message: EncodeRequest): void;
  onmessage: ((event: { data: EncodeAnswer }) => void) | null;
  onerror: ((event: unknown) => void) | null;
  terminate(): void;
}

export interface PrepareOptions {
  /** The size limit in bytes (a synced workspace may have a smaller one). */
  limit?: number;
  /** The longest side in pixels (inserted pictures: 2400; icons are smaller). */
  maxSide?: number;
  startWorker?: () => ImageWorkerLike;
}

const startImageWorker = (): ImageWorkerLike =>
  new Worker(new URL("./image-worker.ts", import.meta.url), { type: "module", name: "norvane-image" }) as unknown as ImageWorkerLike;

let nextId = 1;

function encodeInWorker(start: () => ImageWorkerLike, file: Blob, maxSide: number): Promise<Blob> {
  return new Promise<Blob>((resolve, reject) => {
    let worker: ImageWorkerLike;
    try {
      worker = start();
    } catch {
      reject(new ImageRejectedError(UNREADABLE_IMAGE));
      return;
    }
    const id = nextId++;
    const finish = (result: Blob | null) => {
      worker.onmessage = null;
      worker.onerror = null;
      worker.terminate();
      if (result) resolve(result);
      else reject(new ImageRejectedError(UNREADABLE_IMAGE));
    };
    worker.onmessage = ({ data }) => {
      if (data?.id !== id) return;
      finish("blob" in data && data.blob instanceof Blob ? data.blob : null);
    };
    worker.onerror = () => finish(null);
    worker.postMessage({ id, file, maxSide, quality: IMAGE_QUALITY });
  });
}

/** The file to store for an inserted picture. */
export async function prepareImage(file: Blob, options: PrepareOptions = {}): Promise<Blob> {
  if (!(INSERTABLE_IMAGE_TYPES as readonly string[]).includes(file.type)) throw new ImageRejectedError(UNSUPPORTED_IMAGE);
  const limit = options.limit ?? IMAGE_SOURCE_LIMIT;
  if (file.size > limit) {
    throw new ImageRejectedError(`That image is too large (${mebibytes(file.size)} MB). The limit is ${Math.floor(limit / 1048576)} MB.`);
  }
  if (file.type === "image/gif") return file;
  const encoded = await encodeInWorker(options.startWorker ?? startImageWorker, file, options.maxSide ?? IMAGE_MAX_SIDE);
  return encoded.size < file.size ? encoded : file;
}
