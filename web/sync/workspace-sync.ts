// Builds the sync engine of an open server workspace from the chosen server,
// the store and the platform.
import { seg, serverFetch, syncSocketUrl } from "@/accounts/server";
import { getPlatform } from "@/platform/use-session";
import { WorkspaceKeyRing } from "@/e2ee/key-ring";
import type { ServerDocPage } from "@/sync/background-pass";
import type { DocManager } from "@/sync/doc-manager";
import { SyncEngine, type NetworkSource } from "@/sync/sync-engine";
import { TicketCache } from "@/sync/ticket-cache";

export async function listServerDocs(workspaceId: string, since: string | null, cursor: string | null): Promise<ServerDocPage> {
  const q = new URLSearchParams();
  if (since) q.set("since", since);
  if (cursor) q.set("cursor", cursor);
  const query = q.size ? `?${q}` : "";
  return (await (await serverFetch(`/api/v1/workspaces/${seg(workspaceId)}/docs${query}`)).json()) as ServerDocPage;
}

function platformNetwork(): NetworkSource {
  const platform = getPlatform();
  return {
    isOnline: () => platform?.isOnline?.() ?? (typeof navigator === "undefined" || navigator.onLine !== false),
    onNetworkChange: (cb) => platform?.onNetworkChange?.(cb) ?? (() => {}),
  };
}

export interface WorkspaceSyncOptions {
  docs: DocManager;
  store: ConstructorParameters<typeof SyncEngine>[0]["store"];
  workspaceId: string;
  userId: string;
  viewer: boolean;
  role: { get(): "owner" | "client"; subscribe(listener: () => void): () => void };
  onAccessChange(): void;
}

export function startWorkspaceSync(o: WorkspaceSyncOptions): SyncEngine {
  return new SyncEngine({
    docs: o.docs,
    store: o.store,
    workspaceId: o.workspaceId,
    socketUrl: syncSocketUrl(),
    tickets: new TicketCache(),
    listServerDocs: (since, cursor) => listServerDocs(o.workspaceId, since, cursor),
    isOwner: () => o.role.get() === "owner",
    onOwnerChange: (listener) => o.role.subscribe(listener),
    viewer: o.viewer,
    userId: o.userId,
    onMembershipChanged: o.onAccessChange,
    onAccessDenied: o.onAccessChange,
    network: platformNetwork(),
    keyRing: new WorkspaceKeyRing(o.userId, o.workspaceId),
  });
}
