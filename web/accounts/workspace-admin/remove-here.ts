// Removing the open workspace from this device after it left the user
// (leaving, deleting, or lost access), and the mark that it is going away.
import { useNavigate } from "@tanstack/react-router";
import { useStore } from "@/app/app-store";
import { removeFromDevice } from "@/store/use-remove-from-device";
import { removedByUser } from "@/store/local-data";
import type { Store } from "@/store/store-api";

export const REMOVE_FAILED = "Couldn't remove this workspace from this browser.";

/** Removes a workspace from the device and goes to "/"; rejects when the removal failed. */
export function useRemoveHere() {
  const { ctx, store, registry } = useStore();
  const navigate = useNavigate();
  return (workspaceId: string) =>
    removeFromDevice(
      {
        store: (ctx?.store ?? store) as Store,
        navigateHome: () => void navigate({ to: "/", replace: true }),
        removeFromRegistry: async (ids) => {
          await registry.removeWorkspaces([...ids]);
          return (await registry.listWorkspaces()).map((w) => w.id);
        },
      },
      [workspaceId],
    ).catch((err: unknown) => {
      removedByUser.unmarkWorkspace(workspaceId);
      throw err;
    });
}

/**
 * Runs a request that makes the workspace go away (leave, delete) with the
 * going-away mark set, so the access-lost dialog stays hidden meanwhile; a
 * failed request clears the mark again.
 */
export async function whileGoingAway<T>(workspaceId: string, request: () => Promise<T>): Promise<T> {
  removedByUser.markWorkspace(workspaceId);
  try {
    return await request();
  } catch (err) {
    removedByUser.unmarkWorkspace(workspaceId);
    throw err;
  }
}
