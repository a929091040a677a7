// Storing a file a user adds (editor, covers, icons, canvas): sealed first
// when the workspace encrypts its files, stored on the device, queued for
// upload, and returned with the reference text documents keep.

import { sealFile, type FileKeys } from "@/e2ee/sealed-files";
import { blobRefText, mebibytes, type BlobRefRecord } from "@/store/blob-ref";
import { LOCAL_FILE_LIMIT, SEALED_FILE_LIMIT } from "@/store/blobs";

export { SEALED_LOCKED_MESSAGE, SealedFileLockedError, SealedFileTooLargeError, openSealedFile, sealFile, type FileKeys } from "@/e2ee/sealed-files";

export interface UploadOptions {
  store: { putBlob(file: Blob): Promise<BlobRefRecord> };
  sealed?: boolean;
  keys?: FileKeys | null;
  /** The workspace's file limit in bytes (a synced workspace's may be smaller than 50 MiB). */
  limit?: number;
  /** Queues the hash for upload to the server; its failures are ignored. */
  queue?(hash: string): Promise<unknown> | unknown;
}

export async function storeUserFile(file: Blob, options: UploadOptions): Promise<Required<BlobRefRecord>> {
  const sealed = options.sealed === true;
  const limit = options.limit ?? LOCAL_FILE_LIMIT;
  const tooLarge = (size: number) => new Error(`File is too large (${mebibytes(size)} MB). The limit is ${Math.floor(limit / 1048576)} MB.`);
  if (file.size > limit) throw tooLarge(file.size);
  const toStore = sealed ? await sealFile(file, options.keys) : file;
  // Sealing adds a few bytes. On this device the sealed limit allows for them; a
  // synced workspace's smaller limit holds for what its server receives.
  if (toStore.size > (limit < LOCAL_FILE_LIMIT ? limit : SEALED_FILE_LIMIT)) throw tooLarge(toStore.size);
  const record = await options.store.putBlob(toStore);
  try {
    await options.queue?.(record.hash);
  } catch {
    // The upload queue picks stored files up again on its own.
  }
  return { hash: record.hash, mime: record.mime, size: record.size, src: blobRefText(record.hash, sealed) };
}
