// The interface's "remove from this device" action.

import { useCallback } from "react";
import { removeWorkspacesFromDevice, removedByUser, type RemoveFromDeviceOptions } from "@/store/local-data";
import type { Store } from "@/store/store-api";

/** Documents written while the first pass ran are caught by a second one this much later. */
export const SECOND_PASS_MS = 500;

export interface RemoveFromDeviceDeps extends RemoveFromDeviceOptions {
  store: Store;
  /** Goes to "/" replacing the history entry. */
  navigateHome(): void;
}

export async function removeFromDevice(deps: RemoveFromDeviceDeps, ids: readonly string[]): Promise<void> {
  for (const id of ids) removedByUser.markWorkspace(id);
  await removeWorkspacesFromDevice(deps.store, ids, deps);
  deps.navigateHome();
  setTimeout(() => {
    removeWorkspacesFromDevice(deps.store, ids, deps).catch(() => {});
  }, SECOND_PASS_MS);
}

export function useRemoveFromDevice(deps: RemoveFromDeviceDeps): (ids: readonly string[]) => Promise<void> {
  const { store, navigateHome, removeFromRegistry } = deps;
  return useCallback(
    (ids: readonly string[]) => removeFromDevice({ store, navigateHome, removeFromRegistry }, ids),
    [store, navigateHome, removeFromRegistry],
  );
}
