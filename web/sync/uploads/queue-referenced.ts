// Queueing every file a workspace's documents refer to (used when a local
// workspace goes onto a server), and waiting for a workspace's queue to empty.
import { BlobUploadQueue, pendingKey, type QueueStore } from "@/sync/uploads/blob-upload-queue";

export interface DocSource {
  /** The store operation "blobRefs": every hash the documents under a prefix refer to. */
  call<T = unknown>(op: "blobRefs", prefix: string): Promise<T>;
}

/** The hashes the workspace's stored documents refer to ("blob:" and "eblob:"), read in the store in one pass. */
export function referencedHashes(store: DocSource, workspaceId: string): Promise<string[]> {
  return store.call<string[]>("blobRefs", `ws:${workspaceId}:`);
}

/**
 * Adds every referenced file to the workspace's upload queue under its lock and
 * tells the queue of the open workspace (in any tab) to start; returns how many were found.
 */
export async function queueReferencedFiles(store: DocSource & QueueStore, workspaceId: string, storeId?: string | null): Promise<number> {
  const found = await referencedHashes(store, workspaceId);
  if (found.length === 0) return 0;
  await queueFiles(store, workspaceId, found, storeId);
  return found.length;
}

/**
 * Adds stored files to a workspace's upload queue from outside the open
 * workspace (the queue of the open workspace, in any tab, is told to start).
 */
export async function queueFiles(store: QueueStore, workspaceId: string, hashes: readonly string[], storeId?: string | null): Promise<void> {
  if (hashes.length === 0) return;
  // A queue that never uploads itself: it writes under the lock and pokes the leader's queue.
  const writer = new BlobUploadQueue({
    store,
    workspaceId,
    storeId,
    upload: async () => {},
    exists: async () => false,
    isOwner: () => false,
  });
  try {
    await writer.enqueueAll(hashes);
  } finally {
    writer.destroy();
  }
}

/** Waits until the workspace's stored queue is empty (polled; refused files do not count). */
export async function whenUploadsDrained(
  store: Pick<QueueStore, "getMeta">,
  workspaceId: string,
  options: { signal?: AbortSignal; intervalMs?: number } = {},
): Promise<void> {
  for (;;) {
    options.signal?.throwIfAborted();
    const pending = await store.getMeta<unknown>(pendingKey(workspaceId));
    if (!Array.isArray(pending) || pending.length === 0) return;
    await new Promise((resolve) => setTimeout(resolve, options.intervalMs ?? 500));
  }
}
