// Removing workspaces from this device: their documents, their two sync
// entries and the files that no remaining workspace refers to.

import type { Store } from "@/store/store-api";
import { removeWorkspaceChats } from "@/store/chat-meta";

const BLOB_REF = /blob:([0-9a-f]{64})/g;
const latin1 = new TextDecoder("latin1");

/** Hashes of every "blob:" (or sealed "eblob:") reference in the bytes. */
export function blobHashesIn(bytes: Uint8Array, into = new Set<string>()): Set<string> {
  for (const match of latin1.decode(bytes).matchAll(BLOB_REF)) into.add(match[1]);
  return into;
}

const workspacePrefix = (id: string) => `ws:${id}:`;

async function referencedBlobs(store: Store, workspaceIds: readonly string[]): Promise<Set<string>> {
  const hashes = new Set<string>();
  for (const id of workspaceIds) {
    for (const name of await store.listDocs(workspacePrefix(id))) {
      for (const part of (await store.loadDocParts(name)) ?? []) blobHashesIn(part, hashes);
    }
  }
  return hashes;
}

export interface RemoveFromDeviceOptions {
  /** Takes the workspaces out of the registry and returns the ids that remain. */
  removeFromRegistry(ids: readonly string[]): Promise<readonly string[]>;
}

export async function removeWorkspacesFromDevice(
  store: Store,
  ids: readonly string[],
  options: RemoveFromDeviceOptions,
): Promise<void> {
  const candidates = await referencedBlobs(store, ids);
  const remaining = (await options.removeFromRegistry(ids)).filter((id) => !ids.includes(id));
  for (const id of ids) {
    for (const name of await store.listDocs(workspacePrefix(id))) await store.deleteDoc(name);
    await store.setMeta(`sync.dirty:${id}`, null);
    await store.setMeta(`sync.cursor:${id}`, null);
    await removeWorkspaceChats(store, id);
  }
  for (const hash of await referencedBlobs(store, remaining)) candidates.delete(hash);
  for (const hash of candidates) await store.deleteBlob(hash);
}

const removedWorkspaces = new Set<string>();
const removedAccounts = new Set<string>();

/** Workspaces and accounts the user removed in this page's life (their access-lost notices stay hidden). */
export const removedByUser = {
  markWorkspace: (id: string) => void removedWorkspaces.add(id),
  /** A leave or delete that failed: the workspace stays, and so may its notices. */
  unmarkWorkspace: (id: string) => void removedWorkspaces.delete(id),
  markAccount: (id: string) => void removedAccounts.add(id),
  hasWorkspace: (id: string) => removedWorkspaces.has(id),
  hasAccount: (id: string) => removedAccounts.has(id),
};
