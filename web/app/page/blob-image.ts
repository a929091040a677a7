// Storing pictures picked for icons and covers, and showing stored ones.
import { useContext, useEffect, useMemo, useState } from "react";
import { useStore } from "@/app/app-store";
import { WorkspaceFilesContext } from "@/app/page/file-source-context";
import { isWebAddress, type BlobReader } from "@/app/shell/image-viewer/image-source";
import { prepareImage } from "@/store/image-prep";
import { blobUrls, loadBlobForView, localBlobSource, retryBlob, type BlobSource } from "@/store/blob-view";
import { parseBlobRef } from "@/store/blob-ref";

interface BlobWriter {
  putBlob?(file: Blob): Promise<{ hash: string }>;
}

export type StoreFiles = BlobReader & BlobWriter;

/** The store's files; in a syncing workspace every stored file is also queued for upload. */
export function useStoreFiles(): StoreFiles {
  const store = useStore().store as unknown as StoreFiles;
  const workspace = useContext(WorkspaceFilesContext);
  return useMemo(() => {
    const put = store.putBlob?.bind(store);
    if (!workspace || !put) return store;
    return new Proxy(store, {
      get(target, key, receiver) {
        if (key !== "putBlob") return Reflect.get(target, key, receiver) as unknown;
        return async (file: Blob) => {
          const ref = await put(file);
          // The queue picks stored files up again on its own when this fails.
          await workspace.enqueue(ref.hash).catch(() => {});
          return ref;
        };
      },
    });
  }, [store, workspace]);
}

export const IMAGE_TYPES = ["image/png", "image/jpeg", "image/webp", "image/gif", "image/avif"];

/** Scales and re-encodes a picture in the image worker so its longer side is at most `maxSide` px. */
export function scaleImage(file: Blob, maxSide: number): Promise<Blob> {
  return prepareImage(file, { maxSide });
}

/** Stores a picture scaled to `maxSide` and returns its hash. */
export async function storePicture(files: StoreFiles, file: Blob, maxSide: number): Promise<string> {
  if (!files.putBlob) throw new Error("Could not save that image. Try again.");
  const scaled = await scaleImage(file, maxSide);
  const ref = await files.putBlob(scaled);
  return ref.hash;
}

export type Shown = { status: "loading" } | { status: "missing" } | { status: "ready"; url: string };

/** Where a store's files are read from for display when the workspace gives no source (this device only). */
function sourceOf(files: BlobReader): BlobSource {
  return localBlobSource({ getBlob: (hash) => (files.getBlob ? files.getBlob(hash) : Promise.resolve(null)) });
}

/** The address to draw an image value at ("blob:" references resolved through the page's URL cache). */
export function useShownImage(src: string | null | undefined, files: BlobReader): Shown {
  const [shown, setShown] = useState<Shown>({ status: "loading" });
  const source = useContext(WorkspaceFilesContext)?.source ?? null;
  useEffect(() => {
    if (!src) return;
    if (!parseBlobRef(src)) {
      setShown(isWebAddress(src) ? { status: "ready", url: src } : { status: "missing" });
      return;
    }
    const view = loadBlobForView(src, {
      source: source ?? sourceOf(files),
      onState: (state) => {
        if (state.status === "ready") setShown({ status: "ready", url: state.url });
        else if (state.status === "loading") setShown({ status: "loading" });
        else setShown({ status: "missing" });
      },
    });
    return () => view.stop();
  }, [src, files, source]);
  return shown;
}

export type WatchedImage = { status: "loading" } | { status: "ready"; url: string } | { status: "missing"; reason: "missing" | "error" };

/** Follows the address a stored file (or web address) shows at; returns the release of the view's hold. */
export function watchImageUrl(src: string, files: BlobReader, listener: (state: WatchedImage) => void, source?: BlobSource | null): () => void {
  if (!parseBlobRef(src)) {
    listener(isWebAddress(src) ? { status: "ready", url: src } : { status: "missing", reason: "missing" });
    return () => {};
  }
  const view = loadBlobForView(src, {
    source: source ?? sourceOf(files),
    onState: (state) => {
      if (state.status === "ready") listener({ status: "ready", url: state.url });
      else if (state.status === "loading") listener({ status: "loading" });
      else if (state.status === "error") listener({ status: "missing", reason: "error" });
      else listener({ status: "missing", reason: "missing" });
    },
  });
  return () => view.stop();
}

/** Tries a stored file again in every view waiting for it. */
export function refetchImage(src: string): void {
  const ref = parseBlobRef(src);
  if (ref) retryBlob(ref.hash);
}
