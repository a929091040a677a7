// Reopening the open workspace in place: its documents, sync and screens are
// made again from the store and the device's list, as after a reload, while
// the store, its worker and the rest of the page stay as they are (used when
// the open workspace has just become a server workspace).
import { createObservable, useObservable } from "@/app/kit/observable";

const opened = createObservable<ReadonlyMap<string, number>>(new Map());

/** Makes the workspace's view open again from what is stored. */
export function reopenWorkspace(workspaceId: string): void {
  const next = new Map(opened.get());
  next.set(workspaceId, (next.get(workspaceId) ?? 0) + 1);
  opened.set(next);
}

/** How often the workspace was reopened: a new value asks for a fresh view. */
export function useWorkspaceOpening(workspaceId: string): number {
  return useObservable(opened, (m) => m.get(workspaceId) ?? 0);
}
