// Hands every file an uploaded workspace's documents refer to to the upload
// queue. The queue itself lives with the file uploads.
import type { OpenedStore } from "@/store";
import type { Store } from "@/store/store-api";

export async function queueWorkspaceFiles(_store: Store, _workspaceId: string, _ctx: OpenedStore | undefined): Promise<void> {
  // Filled in when the upload queue lands.
}
