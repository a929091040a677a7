// Files the page body stores and opens: inserted pictures, attachments and
// saving or playing them later.
import { cleanAttachmentName } from "@/content/blocks";
import { BLOB_LIMIT_BYTES } from "@/store/store-api";
import { UNREADABLE_IMAGE } from "@/store/image-prep";
import { saveFile } from "@/platform/save-file";
import { toast } from "@/app/kit/toaster";
import { storedHash } from "@/app/shell/image-viewer/image-source";
import { IMAGE_TYPES, scaleImage, type StoreFiles } from "@/app/page/blob-image";
import { HASH_MISMATCH, type BlobSource } from "@/store/blob-view";

/** Inserted pictures are stored at most this wide on their longer side. */
export const IMAGE_MAX_SIDE = 2400;

export class FileActionError extends Error {
  /** Set when the notice was already shown, so the caller shows nothing twice. */
  readonly code = "handled";
  constructor(message: string) {
    super(message);
    this.name = "FileActionError";
  }
}

/** The size limit in MB with one decimal, ".0" dropped. */
export function limitText(bytes: number): string {
  return (bytes / 1048576).toFixed(1).replace(/\.0$/, "");
}

/** Why a file may not be stored, or null. */
export function uploadProblem(file: { name: string; size: number }, limit: number = BLOB_LIMIT_BYTES): string | null {
  const name = cleanAttachmentName(file.name);
  if (file.size === 0) return `${name} is empty`;
  if (file.size > limit) return `${name} is larger than the ${limitText(limit)} MB limit`;
  return null;
}

function fail(message: string, id?: string): never {
  toast.error(message, id ? { id } : undefined);
  throw new FileActionError(message);
}

/** Stores a picture; `limit` is the workspace's file limit, which the prepared picture must meet. */
export async function uploadImage(files: StoreFiles, file: File, limit: number = BLOB_LIMIT_BYTES): Promise<string> {
  if (!IMAGE_TYPES.includes(file.type)) fail("Choose a JPEG, PNG, WebP, GIF or AVIF image.", "image-error");
  const problem = uploadProblem(file);
  if (problem) fail(problem, "image-error");
  try {
    const scaled = await scaleImage(file, IMAGE_MAX_SIDE);
    if (!files.putBlob) throw new Error("no store");
    // The prepared picture is what the server receives.
    const tooLarge = uploadProblem({ name: file.name, size: Math.max(1, scaled.size) }, limit);
    if (tooLarge) fail(tooLarge, "image-error");
    const ref = await files.putBlob(scaled);
    return `blob:${ref.hash}`;
  } catch (err) {
    if (err instanceof FileActionError) throw err;
    // A picture the decoder refuses keeps its own message, so a drop can attach it as a file instead.
    if (err instanceof Error && err.message === UNREADABLE_IMAGE) fail(UNREADABLE_IMAGE, "image-error");
    fail("Could not save that image. Try again.", "image-error");
  }
}

export interface StoredFile {
  src: string;
  name: string;
  size: number;
  mime: string;
}

export async function uploadFile(files: StoreFiles, file: File, limit: number = BLOB_LIMIT_BYTES): Promise<StoredFile> {
  const problem = uploadProblem(file, limit);
  if (problem) fail(problem);
  const name = cleanAttachmentName(file.name);
  try {
    if (!files.putBlob) throw new Error("no store");
    const ref = (await files.putBlob(file)) as { hash: string; mime?: string; size?: number };
    return { src: `blob:${ref.hash}`, name, size: ref.size ?? file.size, mime: ref.mime ?? (file.type || "application/octet-stream") };
  } catch (err) {
    // A failure that showed its own notice is passed on as it is.
    if (err instanceof FileActionError) throw err;
    fail(`Could not save ${name}. Try again.`);
  }
}

const PLAYABLE = /^(audio|video)\//;

/** Saves a stored file through the save dialog, or gives a playable one as a temporary address. */
export async function openFile(
  files: StoreFiles,
  src: string,
  name: string,
  mode?: string,
  source?: BlobSource | null,
): Promise<{ url: string; mime: string } | void> {
  const hash = storedHash(src);
  let blob: Blob | null = null;
  if (hash && source) {
    // A syncing workspace downloads a file this device lacks.
    try {
      blob = await source.load(hash);
    } catch (err) {
      fail(err instanceof Error && err.message === HASH_MISMATCH ? "The downloaded file is damaged. Nothing was saved." : "Could not download the file. Check your connection and try again.");
    }
  } else if (hash && files.getBlob) blob = await files.getBlob(hash).catch(() => null);
  if (!blob) fail("File missing");
  if (mode === "play" && PLAYABLE.test(blob.type)) return { url: URL.createObjectURL(blob), mime: blob.type };
  try {
    await saveFile(cleanAttachmentName(name), blob);
  } catch {
    fail("Could not save the file. Check the free space on this device.");
  }
}

export interface FileState {
  local: boolean;
  upload: "none";
  onServer: "unknown";
  canRemoveLocal: false;
}

/** Reports whether a stored file is on this device (a workspace that does not sync has nothing more to say). */
export function watchFileState(files: StoreFiles & { hasBlob?(hash: string): Promise<boolean> }, src: string, listener: (state: FileState) => void): () => void {
  let live = true;
  const hash = storedHash(src);
  const check = hash && files.hasBlob ? files.hasBlob(hash).catch(() => false) : Promise.resolve(false);
  void check.then((local) => live && listener({ local, upload: "none", onServer: "unknown", canRemoveLocal: false }));
  return () => {
    live = false;
  };
}
