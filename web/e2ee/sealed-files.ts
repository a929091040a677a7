// Files of encrypted pages: stored and uploaded as sealed records under the
// workspace's current key, opened again with the key of their epoch.
import { release } from "@/e2ee/bytes";
import { openFileRecord, sealedFileEpoch, sealFileRecord } from "@/e2ee/sealed-file";
import { mebibytes, SEALED_FILE_TYPE, sniffFileType } from "@/store/blob-ref";

/** The largest plain file that may be sealed: 50 MiB. */
export const MAX_SEALED_PLAIN_BYTES = 52428800;

export const SEALED_LOCKED_MESSAGE = "Encrypted files are locked on this device. Unlock them, then try again.";

export class SealedFileTooLargeError extends Error {
  constructor(size: number) {
    super(`File is too large (${mebibytes(size)} MB). The limit is 50 MB.`);
    this.name = "SealedFileTooLargeError";
  }
}

export class SealedFileLockedError extends Error {
  constructor() {
    super(SEALED_LOCKED_MESSAGE);
    this.name = "SealedFileLockedError";
  }
}

type Maybe<T> = T | Promise<T>;

/** The keys files are sealed with: the current one (null while locked) and those of earlier epochs. */
export interface FileKeys {
  current(): Maybe<{ key: CryptoKey; epoch: number } | null>;
  forEpoch(epoch: number): Maybe<CryptoKey | null>;
}

const quietly = async <T>(read: () => Maybe<T | null>): Promise<T | null> => {
  try {
    return await read();
  } catch {
    return null;
  }
};

/** Seals a file under the current key; the result has the sealed file type. */
export async function sealFile(file: Blob, keys: FileKeys | Pick<FileKeys, "current"> | null | undefined): Promise<Blob> {
  if (file.size > MAX_SEALED_PLAIN_BYTES) throw new SealedFileTooLargeError(file.size);
  const current = keys ? await quietly(() => keys.current()) : null;
  if (!current) throw new SealedFileLockedError();
  const plain = await file.arrayBuffer();
  const record = await sealFileRecord(current.key, current.epoch, new Uint8Array(plain));
  const sealed = new Blob([record as Uint8Array<ArrayBuffer>], { type: SEALED_FILE_TYPE });
  // The blob holds its own copy: the plain bytes and the record go now, not at the next collection.
  release(plain);
  release(record.buffer);
  return sealed;
}

/** Opens a sealed file with the key of its epoch; the plain file's type is sniffed from its first bytes. */
export async function openSealedFile(sealed: Blob, keys: FileKeys | Pick<FileKeys, "forEpoch"> | null | undefined): Promise<Blob> {
  const record = new Uint8Array(await sealed.arrayBuffer());
  const key = keys ? await quietly(() => keys.forEpoch(sealedFileEpoch(record))) : null;
  if (!key) throw new SealedFileLockedError();
  const plain = await openFileRecord(key, record);
  return new Blob([plain as Uint8Array<ArrayBuffer>], { type: sniffFileType(plain.subarray(0, 64)) });
}
