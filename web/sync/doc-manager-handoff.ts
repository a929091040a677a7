// The start route can park a ready document manager for a workspace; the
// workspace view takes it instead of making a new one.
import type { DocManager } from "@/sync/doc-manager";

const PARK_MS = 10000;
const parked = new Map<string, { manager: DocManager; timer: ReturnType<typeof setTimeout> }>();

export function parkDocManager(manager: DocManager): void {
  const ws = manager.workspaceId;
  const previous = parked.get(ws);
  if (previous) {
    clearTimeout(previous.timer);
    if (previous.manager !== manager) previous.manager.destroy();
  }
  const timer = setTimeout(() => {
    if (parked.get(ws)?.manager === manager) {
      parked.delete(ws);
      manager.destroy();
    }
  }, PARK_MS);
  parked.set(ws, { manager, timer });
}

export function takeParkedDocManager(workspaceId: string): DocManager | null {
  const p = parked.get(workspaceId);
  if (!p) return null;
  clearTimeout(p.timer);
  parked.delete(workspaceId);
  return p.manager;
}
