// The upload queue of an open server workspace, built beside its sync
// engine: the server's upload and existence calls, the store leader as the
// one tab that uploads, and the moments to try again (back online, or the
// engine reaching the server), which also wake waiting file downloads.
import { blobExistsOnServer, uploadBlobToServer } from "@/store/blob-server";
import { retryWaitingLoads } from "@/store/blob-view";
import { BlobUploadQueue, type QueueStore } from "@/sync/uploads/blob-upload-queue";

export interface WorkspaceUploadsOptions {
  store: QueueStore;
  storeId: string | null | undefined;
  workspaceId: string;
  role: { get(): "owner" | "client"; subscribe(listener: () => void): () => void };
  /** The engine's status, to try again when it moves into "syncing" or "synced". */
  status?: { get(): string; subscribe(listener: (status: string) => void): () => void } | null;
  network?: { onNetworkChange?(listener: (online: boolean) => void): () => void } | null;
}

export function startWorkspaceUploads(o: WorkspaceUploadsOptions): BlobUploadQueue {
  const queue = new BlobUploadQueue({
    store: o.store,
    workspaceId: o.workspaceId,
    storeId: o.storeId,
    upload: (hash, file) => uploadBlobToServer(o.workspaceId, hash, file),
    exists: (hash) => blobExistsOnServer(o.workspaceId, hash),
    isOwner: () => o.role.get() === "owner",
    onOwnerChange: (listener) => o.role.subscribe(listener),
  });
  const again = () => {
    queue.poke();
    retryWaitingLoads();
  };
  const offs: (() => void)[] = [];
  let last = o.status?.get() ?? "";
  if (o.status) {
    offs.push(
      o.status.subscribe((status) => {
        const before = last;
        last = status;
        if ((status === "syncing" || status === "synced") && before !== "syncing" && before !== "synced") again();
      }),
    );
  }
  const offNetwork = o.network?.onNetworkChange?.((online) => online && again());
  if (offNetwork) offs.push(offNetwork);
  else if (typeof window !== "undefined") {
    const onOnline = () => again();
    window.addEventListener("online", onOnline);
    offs.push(() => window.removeEventListener("online", onOnline));
  }
  const destroy = queue.destroy.bind(queue);
  queue.destroy = () => {
    for (const off of offs.splice(0)) off();
    destroy();
  };
  return queue;
}
