// What the open workspace does with stored files beyond this device: null for
// a workspace that does not sync; a syncing one downloads missing files from
// its server and queues new ones for upload.
import { createContext } from "react";
import type { BlobSource } from "@/store/blob-view";
import type { BlobUploadQueue } from "@/sync/uploads/blob-upload-queue";

export interface WorkspaceFiles {
  source: BlobSource;
  enqueue(hash: string): Promise<void>;
  /** The workspace's upload queue, for the upload state of stored covers and icons. */
  uploads: BlobUploadQueue;
}

export const WorkspaceFilesContext = createContext<WorkspaceFiles | null>(null);
