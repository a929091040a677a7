// Storing a file a user adds (editor, covers, icons, canvas): sealed first
// when the workspace encrypts its files, stored on the device, queued for
// upload, and returned with the reference text documents keep.

import { openFileRecord, sealFileRecord, sealedFileEpoch } from "@/e2ee";
import { blobRefText, mebibytes, SEALED_FILE_TYPE, sniffFileType, type BlobRefRecord } from "@/store/blob-ref";
import { LOCAL_FILE_LIMIT, SEALED_FILE_LIMIT } from "@/store/blobs";

export const SEALED_LOCKED_MESSAGE = "Encrypted files are locked on this device. Unlock them, then try again.";

export class SealedFileTooLargeError extends Error {
  override readonly name = "SealedFileTooLargeError";
  constructor(size: number) {
    super(`File is too large (${mebibytes(size)} MB). The limit is 50 MB.`);
  }
}

export class SealedFileLockedError extends Error {
  override readonly name = "SealedFileLockedError";
  constructor() {
    super(SEALED_LOCKED_MESSAGE);
  }
}

/** The open workspace's file keys, as far as this device holds them. */
export interface FileKeys {
  /** The key new files are sealed with, or null while locked. */
  current(): { key: CryptoKey; epoch: number } | null;
  /** The key of an earlier or current epoch, or null. */
  forEpoch(epoch: number): CryptoKey | null;
}

export async function sealFile(file: Blob, keys: FileKeys | null | undefined): Promise<Blob> {
  if (file.size > LOCAL_FILE_LIMIT) throw new SealedFileTooLargeError(file.size);
  const current = keys?.current();
  if (!current) throw new SealedFileLockedError();
  const plain = new Uint8Array(await file.arrayBuffer());
  const sealed = await sealFileRecord(current.key, current.epoch, plain);
  return new Blob([sealed as Uint8Array<ArrayBuffer>], { type: SEALED_FILE_TYPE });
}

/** The plain file of a sealed one, typed by its first bytes. */
export async function openSealedFile(sealed: Blob, keys: FileKeys | null | undefined): Promise<Blob> {
  const record = new Uint8Array(await sealed.arrayBuffer());
  const key = keys?.forEpoch(sealedFileEpoch(record));
  if (!key) throw new SealedFileLockedError();
  const plain = await openFileRecord(key, record);
  return new Blob([plain as Uint8Array<ArrayBuffer>], { type: sniffFileType(plain.subarray(0, 64)) });
}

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
