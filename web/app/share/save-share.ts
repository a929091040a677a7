// Saving a share as a new page in a workspace's inbox, outside the workspace's screens.
import { createNode, inboxTarget } from "@/content/index-doc";
import { replacePageContent, type JsonNode } from "@/content/blocks";
import { pageDocName } from "@/content/names";
import { DocManager } from "@/sync/doc-manager";
import { workspaceUserId, type StartStore } from "@/app/start-workspace";
import type { WorkspaceRecord, WorkspaceRegistry } from "@/app/workspace-registry";

/** Workspaces that can take a new page: not removed and not as a viewer. */
export const canTakePages = (w: WorkspaceRecord): boolean => !w.removed && w.role !== "viewer";

export async function saveShare(
  store: StartStore & { flush?(): Promise<void> },
  registry: WorkspaceRegistry,
  record: WorkspaceRecord,
  page: { title: string; sourceUrl: string | null; body: JsonNode },
): Promise<string> {
  const userId = await workspaceUserId(registry, record);
  const manager = new DocManager({ store, workspaceId: record.id, followLifecycle: false });
  try {
    const index = await manager.openIndex();
    const node = createNode(index.doc, {
      kind: "page",
      parentId: inboxTarget(index.doc),
      title: page.title,
      userId,
      origin: { by: "user", reviewed: true, ...(page.sourceUrl ? { sourceUrl: page.sourceUrl } : {}) },
    });
    index.release();
    const body = await manager.open(pageDocName(record.id, node.id));
    replacePageContent(body.doc, page.body);
    body.release();
    await manager.flush();
    await store.flush?.();
    return node.id;
  } finally {
    manager.destroy();
  }
}
