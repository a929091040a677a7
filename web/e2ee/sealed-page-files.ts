// Files of an encrypted page: pictures and attachments are stored and uploaded
// sealed and referred to as "eblob:"; opening one decrypts it first.
import { toast } from "@/app/kit/toaster";
import type { StoreFiles } from "@/app/page/blob-image";
import { FileActionError, openFile, uploadFile, uploadImage, type StoredFile } from "@/app/page/page-files";
import { openSealedFile, sealFile, SealedFileLockedError, SealedFileTooLargeError } from "@/e2ee/sealed-files";
import type { SealKeyRing } from "@/e2ee/sealed-keys";
import { blobRefText, mebibytes, parseBlobRef } from "@/store/blob-ref";
import { LOCAL_FILE_LIMIT } from "@/store/blobs";
import type { BlobSource } from "@/store/blob-view";

const sealedRef = (src: string) => {
  const ref = parseBlobRef(src);
  return ref ? blobRefText(ref.hash, true) : src;
};

export function sealedPageFiles(files: StoreFiles, source: BlobSource | null, keys: SealKeyRing) {
  const put = files.putBlob?.bind(files);
  // Sealing adds a few bytes; a synced workspace's limit (below the local one)
  // holds for the sealed file its server receives.
  const sealing = (limit: number): StoreFiles => ({
    ...files,
    getBlob: files.getBlob?.bind(files),
    putBlob: put
      ? async (file: Blob) => {
          let sealed: Blob;
          try {
            sealed = await sealFile(file, keys);
          } catch (err) {
            if (err instanceof SealedFileTooLargeError || err instanceof SealedFileLockedError) {
              toast.error(err.message);
              throw new FileActionError(err.message);
            }
            throw err;
          }
          if (limit < LOCAL_FILE_LIMIT && sealed.size > limit) {
            const message = `File is too large (${mebibytes(sealed.size)} MB). The limit is ${Math.floor(limit / 1048576)} MB.`;
            toast.error(message);
            throw new FileActionError(message);
          }
          return put(sealed);
        }
      : undefined,
  });
  return {
    uploadImage: async (file: File, limit: number) => sealedRef(await uploadImage(sealing(limit), file, limit)),
    uploadFile: async (file: File, limit: number): Promise<StoredFile> => {
      const stored = await uploadFile(sealing(limit), file, limit);
      return { ...stored, src: sealedRef(stored.src), size: file.size, mime: file.type || "application/octet-stream" };
    },
    openFile: (src: string, name: string, mode?: string) => {
      if (!parseBlobRef(src)?.sealed) return openFile(files, src, name, mode, source);
      const load = async (hash: string) => {
        const blob = source ? await source.load(hash) : ((await files.getBlob?.(hash)) ?? null);
        return blob ? openSealedFile(blob, keys) : null;
      };
      return openFile(files, src, name, mode, { load, retries: false });
    },
  };
}
