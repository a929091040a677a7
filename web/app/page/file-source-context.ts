// What the open workspace does with stored files beyond this device: null for
// a workspace that does not sync; a syncing one downloads missing files from
// its server and queues new ones for upload.
import { createContext } from "react";
import type { BlobSource } from "@/store/blob-view";

export interface WorkspaceFiles {
  source: BlobSource;
  enqueue(hash: string): Promise<void>;
}

export const WorkspaceFilesContext = createContext<WorkspaceFiles | null>(null);
