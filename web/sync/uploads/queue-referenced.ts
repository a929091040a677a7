// Queueing every file a workspace's documents refer to (used when a local
// workspace goes onto a server), and waiting for a workspace's queue to empty.
import { BlobUploadQueue, pendingKey, type QueueStore } from "@/sync/uploads/blob-upload-queue";

export interface DocSource {
  listDocs(prefix: string): Promise<string[]>;
  loadDoc(name: string): Promise<Uint8Array | null>;
}

// Documents keep references as UTF-8 text; read as Latin-1 the ASCII of the
// reference stays intact. "eblob:<hash>" matches too.
const REFERENCE = /blob:([0-9a-f]{64})/g;

/** The hashes the workspace's stored documents refer to. */
export async function referencedHashes(store: DocSource, workspaceId: string): Promise<string[]> {
  const found = new Set<string>();
  const decoder = new TextDecoder("latin1");
  for (const name of await store.listDocs(`ws:${workspaceId}:`)) {
    const bytes = await store.loadDoc(name);
    if (!bytes) continue;
    for (const m of decoder.decode(bytes).matchAll(REFERENCE)) found.add(m[1]);
  }
  return [...found];
}

/**
 * Adds every referenced file to the workspace's upload queue under its lock and
 * tells the queue of the open workspace (in any tab) to start; returns how many were found.
 */
export async function queueReferencedFiles(store: DocSource & QueueStore, workspaceId: string, storeId?: string | null): Promise<number> {
  const found = await referencedHashes(store, workspaceId);
  if (found.length === 0) return 0;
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
    await writer.enqueueAll(found);
  } finally {
    writer.destroy();
  }
  return found.length;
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
