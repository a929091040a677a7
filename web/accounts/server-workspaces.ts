// Keeps the device's registry in step with the server's list of the signed-in
// account's workspaces.
import type { MemberRole, RegistryStore, WorkspaceRegistry } from "@/app/workspace-registry";

export const SIGNED_OUT_KEY = "account.signed_out";

export interface ServerWorkspace {
  id: string;
  name: string;
  createdAt?: string;
  role: MemberRole;
  [extra: string]: unknown;
}

export async function isSignedOut(store: RegistryStore): Promise<boolean> {
  return (await store.getMeta<boolean>(SIGNED_OUT_KEY)) === true;
}

export async function setSignedOut(store: RegistryStore, value: boolean): Promise<void> {
  await store.setMeta(SIGNED_OUT_KEY, value);
}

/** The registry's server workspaces of one account. */
export async function accountWorkspaces(registry: WorkspaceRegistry, accountId: string) {
  return (await registry.listWorkspaces()).filter((w) => w.server && w.accountId === accountId);
}

/**
 * Adds the server's workspaces that the device lacks, corrects the account
 * and role of known ones, and marks as removed those the server no longer
 * lists for this account. A local workspace is never turned into a server
 * one, even with the same id.
 */
export async function reconcile(
  store: RegistryStore,
  registry: WorkspaceRegistry,
  accountId: string,
  fetchWorkspaces: () => Promise<ServerWorkspace[]>,
  now: () => number = Date.now,
): Promise<{ added: string[]; removed: string[] }> {
  const remote = await fetchWorkspaces();
  const local = await registry.listWorkspaces();
  await setSignedOut(store, false);
  const added: string[] = [];
  const removed: string[] = [];
  const byId = new Map(local.map((w) => [w.id, w]));
  for (const ws of remote) {
    const record = byId.get(ws.id);
    if (record && !record.server) continue;
    if (record) {
      if (record.accountId !== accountId) await registry.addWorkspace({ id: ws.id, name: record.name, server: true, accountId });
      await registry.setAccess(ws.id, { role: ws.role, removed: false });
      continue;
    }
    const parsed = ws.createdAt ? Date.parse(ws.createdAt) : NaN;
    await registry.addWorkspace({
      id: ws.id,
      name: ws.name,
      createdAt: Number.isFinite(parsed) ? parsed : now(),
      server: true,
      accountId,
      role: ws.role,
    });
    added.push(ws.id);
  }
  const listed = new Set(remote.map((w) => w.id));
  for (const record of local)
    if (record.server && record.accountId === accountId && !record.removed && !listed.has(record.id)) {
      await registry.setAccess(record.id, { removed: true });
      removed.push(record.id);
    }
  return { added, removed };
}
