// Hands every file an uploaded workspace's documents refer to to the upload
// queue. The queue itself lives with the file uploads.
import type { OpenedStore } from "@/store";
import type { Store } from "@/store/store-api";
import { queueReferencedFiles } from "@/sync/uploads/queue-referenced";

export async function queueWorkspaceFiles(store: Store, workspaceId: string, ctx: OpenedStore | undefined): Promise<void> {
  await queueReferencedFiles(store, workspaceId, ctx?.storeId);
}
