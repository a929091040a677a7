// The registry reconcile against the signed-in account's server workspaces.
import { reconcile, type ServerWorkspace } from "@/accounts/server-workspaces";
import { serverFetch } from "@/accounts/server";
import type { RegistryStore, WorkspaceRegistry } from "@/app/workspace-registry";

export const START_RECONCILE_MS = 4000;

export async function fetchServerWorkspaces(): Promise<ServerWorkspace[]> {
  const reply = (await (await serverFetch("/api/v1/workspaces")).json()) as unknown;
  return Array.isArray(reply) ? (reply as ServerWorkspace[]) : [];
}

/** Reconciles the registry; failures leave it as it was. */
export async function reconcileNow(store: RegistryStore, registry: WorkspaceRegistry, userId: string) {
  try {
    return await reconcile(store, registry, userId, fetchServerWorkspaces);
  } catch {
    return null;
  }
}

/** Reconciles, waiting at most `limitMs`; the reconcile goes on in the background after that. */
export async function reconcileWithin(store: RegistryStore, registry: WorkspaceRegistry, userId: string, limitMs = START_RECONCILE_MS) {
  let timer: ReturnType<typeof setTimeout> | undefined;
  await Promise.race([
    reconcileNow(store, registry, userId),
    new Promise((resolve) => (timer = setTimeout(resolve, limitMs))),
  ]);
  clearTimeout(timer);
}
