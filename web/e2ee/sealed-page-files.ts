// Files of an encrypted page: pictures and attachments are stored and uploaded
// sealed and referred to as "eblob:"; opening one decrypts it first.
import { toast } from "@/app/kit/toaster";
import type { StoreFiles } from "@/app/page/blob-image";
import { FileActionError, openFile, uploadFile, uploadImage, type StoredFile } from "@/app/page/page-files";
import { openSealedFile, sealFile, SealedFileLockedError, SealedFileTooLargeError } from "@/e2ee/sealed-files";
import type { SealKeyRing } from "@/e2ee/sealed-keys";
import { blobRefText, parseBlobRef } from "@/store/blob-ref";
import type { BlobSource } from "@/store/blob-view";

const sealedRef = (src: string) => {
  const ref = parseBlobRef(src);
  return ref ? blobRefText(ref.hash, true) : src;
};

export function sealedPageFiles(files: StoreFiles, source: BlobSource | null, keys: SealKeyRing) {
  const put = files.putBlob?.bind(files);
  const sealing: StoreFiles = {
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
          return put(sealed);
        }
      : undefined,
  };
  return {
    uploadImage: async (file: File, limit: number) => sealedRef(await uploadImage(sealing, file, limit)),
    uploadFile: async (file: File, limit: number): Promise<StoredFile> => {
      const stored = await uploadFile(sealing, file, limit);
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
