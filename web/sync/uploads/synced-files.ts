// What the editor's image and attachment views learn of a stored file in a
// syncing workspace (on this device, on the server, its upload state), and
// the two things they can ask: upload it again now, or free this device's copy.
import { parseBlobRef } from "@/store/blob-ref";
import { syncedBlobSource, type BlobSource, type FileStore } from "@/store/blob-view";
import type { FileStateInfo } from "@/editor/hostCallbacks";
import type { BlobUploadQueue, UploadState } from "@/sync/uploads/blob-upload-queue";
import { pauseText, refusalText } from "@/sync/uploads/blob-failures-logic";

export const NOT_STORED = "Not a stored file";
export const NOT_UPLOADED = "This file has not been uploaded yet";
export const NOT_ON_SERVER = "The server does not have this file";

// ---- files announced as changed (downloaded, freed) ----

const announced = new Set<(hash: string) => void>();

export function announceFile(hash: string): void {
  for (const l of [...announced]) l(hash);
}

function onAnnounced(listener: (hash: string) => void): () => void {
  announced.add(listener);
  return () => announced.delete(listener);
}

/** A syncing workspace's file source: downloads are announced, so views recompute their state. */
export function workspaceFileSource(store: FileStore, workspaceId: string): BlobSource {
  const inner = syncedBlobSource(store, workspaceId);
  return {
    retries: true,
    async load(hash) {
      const hadIt = await store.getBlob(hash).then(Boolean, () => false);
      const file = await inner.load(hash);
      if (file && !hadIt) announceFile(hash);
      return file;
    },
  };
}

// ---- whether the server has a file: asked once per workspace and hash ----

const onServer = new Map<string, boolean>();
const asking = new Map<string, Promise<boolean | null>>();

function serverHas(workspaceId: string, hash: string, exists: (hash: string) => Promise<boolean>): Promise<boolean | null> {
  const key = `${workspaceId}:${hash}`;
  const known = onServer.get(key);
  if (known !== undefined) return Promise.resolve(known);
  let ask = asking.get(key);
  if (!ask) {
    ask = exists(hash).then(
      (has) => {
        onServer.set(key, has);
        return has;
      },
      () => null,
    );
    void ask.finally(() => asking.delete(key));
    asking.set(key, ask);
  }
  return ask;
}

function rememberOnServer(workspaceId: string, hash: string): void {
  onServer.set(`${workspaceId}:${hash}`, true);
}

/** Forgets what the servers were found to hold (tests). */
export function forgetServerFiles(): void {
  onServer.clear();
  asking.clear();
  queuedOnce.clear();
}

const queuedOnce = new Set<string>();

// ---- the views' state ----

export function uploadInfo(state: UploadState, fileLimit: number): FileStateInfo["upload"] {
  switch (state.kind) {
    case "none":
      return "none";
    case "queued":
    case "uploading":
    case "offline":
      return { state: state.kind };
    case "retrying":
      return { state: "retrying", retryAt: state.nextAt };
    case "paused":
      return { state: "paused", message: pauseText(state) };
    case "failed":
      return { state: "failed", message: refusalText(state, fileLimit) };
  }
}

export interface SyncedFilesOptions {
  workspaceId: string;
  store: { hasBlob(hash: string): Promise<boolean>; deleteBlob(hash: string): Promise<void> };
  queue: BlobUploadQueue;
  /** Whether the server holds the file (HEAD). */
  exists(hash: string): Promise<boolean>;
  /** The workspace's file limit, for the refusal text. */
  fileLimit: number;
}

export interface SyncedFiles {
  fileState(src: string, listener: (state: FileStateInfo) => void): () => void;
  retryUpload(src: string): void;
  removeLocalFile(src: string): Promise<void>;
}

export function syncedFiles(o: SyncedFilesOptions): SyncedFiles {
  const { workspaceId, queue } = o;
  return {
    fileState(src, listener) {
      const ref = parseBlobRef(src);
      if (!ref) return () => {};
      const { hash } = ref;
      let live = true;
      let upload: UploadState = queue.uploadState(hash);
      let last = "";
      let run = 0;
      const compute = async () => {
        const mine = ++run;
        const local = await o.store.hasBlob(hash).catch(() => false);
        let server: boolean | null = null;
        if (upload.kind === "none") server = await serverHas(workspaceId, hash, o.exists);
        if (!live || mine !== run) return;
        // A file here that the server lacks and nothing queues goes onto the queue, once.
        const key = `${workspaceId}:${hash}`;
        if (local && server === false && upload.kind === "none" && !queuedOnce.has(key)) {
          queuedOnce.add(key);
          onServer.delete(key);
          void queue.enqueue(hash).catch(() => {});
        }
        const state: FileStateInfo = {
          local,
          upload: uploadInfo(upload, o.fileLimit),
          onServer: server === null ? "unknown" : server ? "yes" : "no",
          canRemoveLocal: local && server === true && upload.kind === "none",
        };
        const text = JSON.stringify(state);
        if (text === last) return;
        last = text;
        listener(state);
      };
      const offUpload = queue.watchUpload(hash, (next) => {
        // A file that left the queue without a refusal is on the server now.
        if (next.kind === "none" && upload.kind !== "none" && upload.kind !== "failed") rememberOnServer(workspaceId, hash);
        upload = next;
        void compute();
      });
      const offAnnounced = onAnnounced((h) => h === hash && void compute());
      return () => {
        live = false;
        offUpload();
        offAnnounced();
      };
    },
    retryUpload(src) {
      const ref = parseBlobRef(src);
      if (ref) void queue.retryNow(ref.hash);
    },
    async removeLocalFile(src) {
      const ref = parseBlobRef(src);
      if (!ref) throw new Error(NOT_STORED);
      if (queue.uploadState(ref.hash).kind !== "none") throw new Error(NOT_UPLOADED);
      const has = await o.exists(ref.hash);
      if (!has) throw new Error(NOT_ON_SERVER);
      rememberOnServer(workspaceId, ref.hash);
      await o.store.deleteBlob(ref.hash);
      announceFile(ref.hash);
    },
  };
}
